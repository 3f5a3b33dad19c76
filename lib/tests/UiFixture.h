#pragma once
// A launcher-style installation in a temporary folder: drive C: mapped to
// it, the program Tavrel installed in C:\Apps\Tavrel, its layout folder
// C:\Users\Public\Documents\Tavrel\Layout\, resource texts loaded from a
// temporary file, and a scripted prompter.
#include <gtest/gtest.h>

#include "lib/clsResStrs.h"
#include "lib/mdlProperties.h"
#include "platform/fs/HostPath.h"
#include "platform/testkit/TestKit.h"

class UiFixture : public ::testing::Test {
protected:
    testkit::TempDir dir;
    QString c = dir.Mkdir("c");
    testkit::PlatformSettings settings{dir, "[Drives]\nC=" + c + "\n[Folders]\nCommonDocuments=C:\\Users\\Public\\Documents\n"};
    testkit::ScriptedPrompterScope prompter;
    const QString layoutDir = "C:\\Users\\Public\\Documents\\Tavrel\\Layout\\";
    const QString userIni = layoutDir + "Tavrel.ini";

    void SetUp() override {
        mdlProperties::SetExeNameOverride("Tavrel");
        mdlProperties::SetAddInPathOverride("C:\\Apps\\Tavrel");
        mdlProperties::GetOptions() = mdlProperties::Options();
        mdlProperties::GetOptions().layoutUserPrefix = false;
        dir.Mkdir("c/Apps/Tavrel");
        dir.Mkdir("c/Users/Public/Documents/Tavrel/Layout");
        LoadTexts({});
    }
    void TearDown() override {
        mdlProperties::SetExeNameOverride({});
        mdlProperties::SetAddInPathOverride({});
        mdlProperties::GetOptions() = mdlProperties::Options();
    }
    void LoadTexts(const QString& lines) {
        QString f = dir.WriteAnsi("Tavrel.044", lines);
        clsResStrs::Shared().Load(f);
    }
    QString Host(const QString& suitePath) const { return fs::HostPath(suitePath); }
    QString ReadLayout() const { return testkit::ReadAnsi(Host(userIni)); }
    // Texts of the error boxes shown so far.
    QStringList Boxes() {
        QStringList out;
        for (const auto& s : prompter->shown) out << s.title + " | " + s.text;
        return out;
    }
};
