/*
 * Base fixture for launcher tests. Each test gets a temporary folder whose c and d subfolders
 * serve as drives C and D, so Windows-style paths such as install and settingsFolder map to
 * installHost and settingsHost on the host. SetUp points the add-in path and exe name at the
 * install folder and resets program types and start-up checks. It also copies the shipped build
 * files into the install folder and writes a default Tavrel.ini. TearDown undoes each override,
 * and helpers write Progams.xml rows and collect the prompter's boxes.
 */
#pragma once
// A Tavrel installation for in-process tests: program folder
// D:\Programs\Marbrin\AddIns\Tavrel with the shipped ResStr/ResPic/ResHelp
// files, common documents C:\Docs, so the settings folder is
// C:\Docs\Marbrin\AddIns\Tavrel and the manager documents folder
// C:\Docs\Marbrin. Main runs with the scripted prompter.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include "launcher/ProgramTypes.h"
#include "launcher/mdlMain.h"
#include "lib/mdlProperties.h"
#include "platform/testkit/TestKit.h"
#include "platform/testkit/BuildPaths.h"

class LauncherTest : public ::testing::Test {
protected:
    testkit::TempDir dir;
    // Member initialisers run in declaration order, so dir exists before these folders are made
    // and before settings uses them.
    QString c = dir.Mkdir("c");
    QString d = dir.Mkdir("d");
    testkit::PlatformSettings settings{dir, "[Drives]\nC=" + c + "\nD=" + d + "\n[Folders]\nCommonDocuments=C:\\Docs\n"};
    testkit::ScriptedPrompterScope prompter;
    const QString install = "D:\\Programs\\Marbrin\\AddIns\\Tavrel";
    const QString settingsFolder = "C:\\Docs\\Marbrin\\AddIns\\Tavrel";
    QString installHost = d + "/Programs/Marbrin/AddIns/Tavrel";
    QString settingsHost = c + "/Docs/Marbrin/AddIns/Tavrel";

    void SetUp() override {
        mdlProperties::SetAddInPathOverride(install);
        mdlProperties::SetExeNameOverride("Tavrel");
        mdlProperties::ResetStartUpChecks();
        launcher::ResetProgramTypes();
        // the files the build lays beside the program
        const QString shipped = testkit::BuildDir() + "/bin/AddIns/Tavrel";
        QDirIterator it(shipped, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            // A file named Tavrel is skipped; every other shipped file is copied.
            if (QFileInfo(f).fileName() == "Tavrel") continue;
            // The part after the shipped folder is kept, so shipped + "/a/b.txt" becomes
            // installHost + "/a/b.txt".
            const QString to = installHost + f.mid(shipped.size());
            QDir().mkpath(QFileInfo(to).absolutePath());
            QFile::copy(f, to);
        }
        settingsIni("[Tavrel]\nCountry=044\nAutoConfig=1\n[FSO]\nActive=1\nFoldersActive=1\n");
    }
    void TearDown() override {
        launcher::EndConfigurationRun();
        launcher::ConfigurationWindow() = nullptr;
        launcher::ResetProgramTypes();
        mdlProperties::ResetStartUpChecks();
        mdlProperties::SetAddInPathOverride({});
        mdlProperties::SetExeNameOverride({});
        mdlProperties::GetOptions() = mdlProperties::Options();
    }
    void settingsIni(const QString& text) { dir.WriteAnsi("c/Docs/Marbrin/AddIns/Tavrel/Tavrel.ini", text); }
    void programsXml(const QString& rows, const QString& extraTables = {}) {
        // extraTables go before the Programs table, and rows go inside it as given; the text is
        // written as UTF-8 bytes.
        dir.Write("c/Docs/Marbrin/AddIns/Tavrel/Progams.xml", ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Tables>Tables" +
                                                               extraTables + "<Table>Programs" + rows + "</Table></Tables>\n")
                                                                  .toUtf8());
    }
    static QString row(const QString& key, const QString& type, const QString& path = {}, int winStyle = 1,
                       const QString& title = {}, const QString& cls = {}) {
        // Only the path is HTML-escaped, so a path holding quotes or <<...>> stays valid XML; the
        // other fields are inserted as given.
        return "<Row><Key>" + key + "</Key><ProgramType>" + type + "</ProgramType><Path>" + path.toHtmlEscaped() +
               "</Path><WinStyle>" + QString::number(winStyle) + "</WinStyle><Title>" + title + "</Title><ClassName>" + cls +
               "</ClassName></Row>";
    }
    // The boxes shown, as "title|text"; the list is emptied.
    QStringList boxes() {
        QStringList out;
        for (const auto& s : prompter->shown) out << s.title + "|" + s.text;
        prompter->shown.clear();
        // The unexpected list is cleared too, so each call starts again from no recorded prompts.
        prompter->unexpected.clear();
        return out;
    }
};
