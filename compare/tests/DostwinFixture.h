#pragma once
// A private installation for Dostwin's tests: platform settings with a
// temporary documents folder, the program's install folder in the build tree
// (for its ResStr files) and a fresh session.
#include <gtest/gtest.h>

#include "compare/Session.h"
#include "lib/mdlProperties.h"
#include "platform/testkit/TestKit.h"
#include "platform/testkit/BuildPaths.h"

class DostwinTest : public ::testing::Test {
protected:
    DostwinTest() : settings(dir, QStringLiteral("[Folders]\nCommonDocuments=") + dir.Path() + QStringLiteral("/Docs\n")) {
        dir.Mkdir(QStringLiteral("Docs"));
        mdlProperties::SetAddInPathOverride(testkit::BuildDir() + QStringLiteral("/bin/AddIns/Dostwin"));
        dostwin::TheSession() = dostwin::Session();
    }
    ~DostwinTest() override { mdlProperties::SetAddInPathOverride({}); }
    // Writes lines (CR LF) as Windows-1252 and returns the host path.
    QString File(const QString& name, const QStringList& lines) const {
        return dir.WriteAnsi(name, lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    }
    testkit::TempDir dir;
    testkit::PlatformSettings settings;
};
