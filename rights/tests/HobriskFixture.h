/*
 * Builds, for each test, a fresh installation under a temporary folder that the platform settings
 * map to drive C. SetUp installs the shipped resource files, writes the ini file, creates the
 * database from the SQL script and then loads the resource strings, which needs the files that
 * were copied before it. TearDown resets the path overrides, the options and the help file, so
 * that no test leaks state into the next. Exec and Rows open and close their own connection on
 * every call, so they can be used while a main window is open.
 */
#pragma once
// An installation in a temporary folder: drive C: mapped to it, Hobrisk in
// C:\Program Files\Marbrin\AddIns\Hobrisk with its shipped files, its
// settings folder C:\Users\Public\Documents\Marbrin\AddIns\Hobrisk
// (Hobrisk.ini), the rights database C:\Data\Rights.mdb made from
// rights/rights.sql, and a scripted prompter.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "lib/clsFso.h"
#include "lib/clsResStrs.h"
#include "lib/mdlProperties.h"
#include "platform/dao/Dao.h"
#include "platform/fs/HostPath.h"
#include "platform/rt/App.h"
#include "platform/testkit/TestKit.h"
#include "platform/ui/PropertyTree.h"
#include "rights/Hobrisk.h"
#include "rights/frmMain.h"
#include "platform/testkit/BuildPaths.h"

class HobriskFixture : public ::testing::Test {
protected:
    testkit::TempDir dir;
    // The host folder "c" stands in for drive C, so the suite paths below reach the host through
    // Host().
    QString c = dir.Mkdir("c");
    testkit::PlatformSettings settings{dir, "[Drives]\nC=" + c + "\n[Folders]\nCommonDocuments=C:\\Users\\Public\\Documents\n"};
    testkit::ScriptedPrompterScope prompter;
    const QString install = "C:\\Program Files\\Marbrin\\AddIns\\Hobrisk";
    const QString settingsDir = "C:\\Users\\Public\\Documents\\Marbrin\\AddIns\\Hobrisk";
    const QString layoutDir = settingsDir + "\\Layout";
    const QString iniFile = settingsDir + "\\Hobrisk.ini";
    const QString dbName = "C:\\Data\\Rights.mdb";

    void SetUp() override {
        mdlProperties::SetExeNameOverride("Hobrisk");
        mdlProperties::SetAddInPathOverride(install);
        rights::UseProgramOptions();
        InstallResources();
        // EditMode=1 and Country=044 are written as given; tests can call Ini again with other
        // lines.
        Ini("DbName=" + dbName + "\nEditMode=1\nCountry=044\n");
        MakeDatabase(dbName);
        clsResStrs::Shared().Load(rights::GetResourceFile());
    }
    void TearDown() override {
        // TearDown runs before the members are destroyed, so the pooled connections close while
        // the temporary folder still exists.
        dao::CloseIdleConnections();
        mdlProperties::SetExeNameOverride({});
        mdlProperties::SetAddInPathOverride({});
        // Default options, so that the next test's UseProgramOptions starts from scratch.
        mdlProperties::GetOptions() = mdlProperties::Options();
        rt::App().helpFile.clear();
    }

    QString Host(const QString& suitePath) const { return fs::HostPath(suitePath); }

    void InstallResources() {
        const QString src = testkit::SourceDir() + "/resources/Hobrisk";
        // The host counterpart of install: the same folder, reached through the mapped drive.
        const QString dst = dir.Mkdir("c/Program Files/Marbrin/AddIns/Hobrisk");
        QDirIterator it(src, QDir::Files);
        while (it.hasNext()) {
            const QString f = it.next();
            // QDir::Files without recursion copies only the top-level files.
            QFile::copy(f, dst + "/" + QFileInfo(f).fileName());
        }
    }
    // [Configuration] of Hobrisk.ini.
    void Ini(const QString& lines) {
        dir.WriteAnsi("c/Users/Public/Documents/Marbrin/AddIns/Hobrisk/Hobrisk.ini", "[Configuration]\n" + lines);
    }
    void MakeDatabase(const QString& name) {
        // The database's folder, C:\Data on the host side, is created first.
        QDir().mkpath(QFileInfo(Host(name)).path());
        QFile f(testkit::SourceDir() + "/rights/rights.sql");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        auto db = dao::DBEngine().CreateDatabase(name);
        // The whole script runs in one sqlite3_exec on the raw handle; readAll's buffer ends in a
        // null byte, and any failing statement fails the test.
        ASSERT_EQ(sqlite3_exec(db->Handle(), f.readAll().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        db->Close();
    }
    void Exec(const QString& sql, const QList<rt::Variant>& params = {}) {
        auto db = dao::DBEngine().OpenDatabase(dbName);
        db->Execute(sql, params);
        db->Close();
    }
    // Rows of a query, fields "|"-joined.
    QStringList Rows(const QString& sql) {
        QStringList out;
        auto db = dao::DBEngine().OpenDatabase(dbName);
        // A null field reads "<null>", so the row ('Shop', 'a', NULL) gives "Shop|a|<null>".
        auto rs = db->OpenRecordset(sql, dao::dbOpenSnapshot);
        while (!rs->EOF_()) {
            QStringList cells;
            for (int i = 0; i < rs->GetFields().Count(); ++i) {
                rt::Variant v = rs->Fields(i).Value();
                cells << (v.IsNull() ? QString("<null>") : v.ToString());
            }
            out << cells.join('|');
            rs->MoveNext();
        }
        rs->Close();
        db->Close();
        return out;
    }
    // Categories, actions (name, right type, category, sort), groups, users.
    void Sample() {
        // Category rows are a name and a sort order.
        Exec("INSERT INTO Category VALUES ('Jobs', 1), ('AddIns', 2)");
        Exec(
            "INSERT INTO Action VALUES ('Open', 1, 'Jobs', 3), ('Delete', 9, 'Jobs', 1), ('Print', 6, 'Jobs', 2), "
            "('Export', 15, 'AddIns', 1)");
        // Gast gets no users, and the right of Admin on Delete carries the relation item Shop.
        Exec("INSERT INTO [Group] VALUES ('Admin'), ('Gast'), ('Shop')");
        Exec("INSERT INTO GroupUsers VALUES ('Shop', 'b', 'pb'), ('Shop', 'a', NULL), ('Admin', 'root', 'secret')");
        Exec("INSERT INTO GroupRights VALUES ('Admin', 'Delete', 8), ('Shop', 'Open', 1), ('Gast', 'Print', 2)");
        Exec("INSERT INTO GroupRightsRelations VALUES ('Admin', 'Delete', 'Shop')");
    }
    // Captions of a list in display order, children indented by "  ".
    static QStringList Captions(ui::PropertyTreeModel& l) {
        QStringList out;
        // The list's items are counted from 1.
        for (int i = 1; i <= l.Count(); ++i) {
            ui::PropertyNode& n = l.Item(i);
            int depth = 0;
            // The depth counts the parents, so a top-level item has no indent and its children
            // have two spaces.
            for (auto* p = n.Parent(); p; p = p->Parent()) ++depth;
            out << QString(depth * 2, ' ') + n.Caption();
        }
        return out;
    }
    // The main window, loaded and shown offscreen.
    std::unique_ptr<rights::frmMain> Open() {
        auto f = std::make_unique<rights::frmMain>();
        f->ShowModeless();
        return f;
    }
    QStringList MessageTexts() const {
        QStringList out;
        // The scripted prompter records every message shown, in order; only their texts are
        // returned.
        for (const auto& s : const_cast<HobriskFixture*>(this)->prompter->shown) out << s.text;
        return out;
    }
};
