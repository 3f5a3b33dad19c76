// Mobrelle's window against a real SQLite target and a real SQLite source
// reached through the SQLite ODBC driver, rendered offscreen.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "lib/mdlIniFile.h"
#include "lib/mdlProperties.h"
#include "platform/dao/Dao.h"
#include "platform/dao/Links.h"
#include "platform/odbc/PrivateConfig.h"
#include "platform/odbc/tests/PrivateConfigEnv.h"
#include "platform/rt/Error.h"
#include "platform/testkit/TestKit.h"
#include "utilities/mobrelle/Mobrelle.h"

namespace {

using odbctest::ConfigDir;
using odbctest::Sql;

const char* const kTexts =
    "[044]\n1=Link ODBC tables\n2=Source table\n3=Link\n4=Source\n5=Destination\n6=DSN\n7=UID\n"
    "8=PWD\n9=DATABASE\n10=MDB\n11=...\n12=OK\n13=Cancel\n14=Key fields\n15=Help\n"
    "20=Removing %1\n21=Linking %1\n30=Databases (*.mdb)|*.mdb\n";

class Mobrelle : public ::testing::Test {
protected:
    Mobrelle() : settings(dir, QStringLiteral("[Folders]\nCommonDocuments=") + dir.Path() + QStringLiteral("/Docs\n")) {
        mdlProperties::GetOptions().createSettingsFolder = false;
        mdlProperties::SetAddInPathOverride(dir.Path() + QStringLiteral("/opt/Marbrin/AddIns/Mobrelle"));
        mdlProperties::SetExeNameOverride(QStringLiteral("Mobrelle"));
        dao::SetSavedLoginsFile(dir.File(QStringLiteral("home/logins")));
        source = dir.File(QStringLiteral("parts.db"));
        Sql(source,
            "CREATE TABLE T1 (ID INTEGER, Name VARCHAR(40));"
            "INSERT INTO T1 VALUES (1, 'Flange'), (2, 'Shaft');");
        odbc::AddDataSource(QStringLiteral("PartsSrc"), {QStringLiteral("Driver=SQLite3"), QStringLiteral("Database=") + source});
        target = dir.File(QStringLiteral("Docs/Marbrin/target.mdb"));
        dir.Mkdir(QStringLiteral("Docs/Marbrin"));
        dao::DBEngine().CreateDatabase(target)->Close();
        Sql(target,
            "CREATE TABLE Local (K INTEGER PRIMARY KEY, V TEXT);"
            "CREATE TABLE Child (C INTEGER, K INTEGER REFERENCES Local (K));"
            "INSERT INTO Local VALUES (1, 'kept');");
        prompter->AllowUnexpected(false);
    }
    ~Mobrelle() override {
        dao::CloseIdleConnections();
        dao::SetSavedLoginsFile({});
        mdlProperties::SetAddInPathOverride({});
        mdlProperties::SetExeNameOverride({});
        mdlProperties::GetOptions().createSettingsFolder = true;
    }
    QString Ini() const { return dir.File(QStringLiteral("Docs/Marbrin/AddIns/Mobrelle/Mobrelle.ini")); }
    void WriteIni(const QString& body) const {
        dir.Write(QStringLiteral("Docs/Marbrin/AddIns/Mobrelle/Mobrelle.ini"), body.toUtf8());
    }
    QString Config(const QString& rows, const QString& listIndex = QStringLiteral("0"), bool texts = true) const {
        return QStringLiteral("[CONFIG]\nODBC=ODBC;dsn=%dsn;uid=%Uid;Pwd=%PWD;\nListIndex=") + listIndex +
               QStringLiteral(
                   "\n[List]\n0=Parts\n1=Other\n[Parts]\nDSN=PartsSrc\nUID=bob\nDATABASE=\n"
                   "MDB=$(ComDocsAppPath)/target.mdb\n") +
               rows + QStringLiteral("[Other]\nDSN=OtherSrc\n") + (texts ? QString::fromLatin1(kTexts) : QString());
    }
    testkit::TempDir dir;
    testkit::PlatformSettings settings;
    testkit::ScriptedPrompterScope prompter;
    QString source, target;
};

TEST_F(Mobrelle, StartChoosesTheStoredConfigurationOrTheFirst) {
    struct Case {
        const char* listIndex;
        int selected;
    };
    for (const Case c : {Case{"1", 1}, Case{"2", 0}, Case{"7", 0}, Case{"", 0}}) {
        SCOPED_TRACE(c.listIndex);
        WriteIni(Config(QStringLiteral("0=T1;L1;ID\n"), QString::fromLatin1(c.listIndex)));
        mobrelle::frmMobrelle f;
        f.Load();
        EXPECT_EQ(f.Combo1->ListIndex(), c.selected);
        EXPECT_EQ(f.Caption(), "Link ODBC tables");
    }
    mobrelle::frmMobrelle f;
    f.Load();
    ASSERT_EQ(f.ListView1->topLevelItemCount(), 1);
    EXPECT_EQ(f.ListView1->topLevelItem(0)->text(2), "ID");
    EXPECT_EQ(f.Text1[0]->Text(), "PartsSrc");
    f.Text1[2]->SetText(QStringLiteral("secret"));
    f.Combo1->SetListIndex(1);
    f.Combo1_Click();
    EXPECT_EQ(f.Text1[2]->Text(), "");
    EXPECT_EQ(f.Text1[0]->Text(), "OtherSrc");
    EXPECT_EQ(f.ListView1->topLevelItemCount(), 0);
}

TEST_F(Mobrelle, NoLanguageSectionGivesEmptyCaptions) {
    WriteIni(Config(QStringLiteral("0=T1;L1;ID\n"), QStringLiteral("0"), false));
    mobrelle::frmMobrelle f;
    f.Load();
    EXPECT_EQ(f.Caption(), "");
    EXPECT_EQ(f.Command1[1]->text(), "");
    EXPECT_EQ(f.Frame1[0]->title(), "");
}

TEST_F(Mobrelle, OkLinksTheRowsAndWritesTheSettings) {
    WriteIni(Config(QStringLiteral("0=T1;L1;ID\n")));
    mobrelle::frmMobrelle f;
    f.Load();
    f.show();
    f.Text1[2]->SetText(QStringLiteral("pw;{x}"));
    f.Command1_Click(1);
    EXPECT_TRUE(f.NotMade().isEmpty()) << f.NotMade().join(u'\n').toStdString();
    testkit::SaveScreenshot(&f, QStringLiteral("Mobrelle_frmMobrelle"));
    {
        auto db = dao::DBEngine().OpenDatabase(target);
        auto links = dao::Links(*db);
        ASSERT_EQ(links.size(), 1);
        EXPECT_EQ(links[0].name, "L1");
        EXPECT_EQ(links[0].sourceTable, "T1");
        EXPECT_EQ(links[0].keyFields, QStringList({"ID"}));
        EXPECT_EQ(links[0].connect, "ODBC;dsn=PartsSrc;uid=bob");
        auto rs = db->OpenRecordset(QStringLiteral("SELECT Name FROM L1 ORDER BY ID"), dao::dbOpenSnapshot);
        QStringList names;
        for (; !rs->EOF_(); rs->MoveNext()) names << rs->Fields(0).Value().ToString();
        EXPECT_EQ(names, QStringList({"Flange", "Shaft"}));
        // the file's own foreign key stays
        EXPECT_EQ(db->Relations().size(), 1);
        db->Close();
    }
    EXPECT_EQ(mdlIniFile::ReadIni(Ini(), "Config", "ListIndex"), "0");
    EXPECT_EQ(mdlIniFile::ReadIni(Ini(), "Parts", "DSN"), "PartsSrc");
    EXPECT_EQ(mdlIniFile::ReadIni(Ini(), "Parts", "UID"), "bob");
    EXPECT_EQ(mdlIniFile::ReadIni(Ini(), "Parts", "MDB"), mdlProperties::ExpandPathMacros("$(ComDocsAppPath)/target.mdb"));
    EXPECT_FALSE(testkit::ReadAll(Ini()).contains("pw;"));
    // a second OK replaces the link
    f.Command1_Click(1);
    EXPECT_TRUE(f.NotMade().isEmpty());
    EXPECT_TRUE(f.Command1[1]->isEnabled());
}

TEST_F(Mobrelle, BadInputShowsTheBoxAndChangesNothing) {
    struct Case {
        const char* what;
        QString rows;
        QString dsn;
        QString mdb;
        QString says = {}; // part of the box's text
    };
    const QString mdb = QStringLiteral("$(ComDocsAppPath)/target.mdb");
    const QList<Case> cases{
        {"row without separator", "0=T1\n", "PartsSrc", mdb},
        {"unknown DSN", "0=T1;L1;ID\n", "NoSuchSrc", mdb,
         "data source NoSuchSrc is not known to unixODBC; ODBCINI names " + qEnvironmentVariable("ODBCINI") +
             ", which does not name it; point ODBCINI at the odbc.ini that names it"},
        {"missing target", "0=T1;L1;ID\n", "PartsSrc", "$(ComDocsAppPath)/none.mdb"},
        {"no database", "0=T1;L1;ID\n", "PartsSrc", "$(ComDocsAppPath)/AddIns/Mobrelle/Mobrelle.ini"},
        {"local table of the link name", "0=T1;Local\n", "PartsSrc", mdb},
        {"unknown source table", "0=T1;L1\n1=T9;L2\n", "PartsSrc", mdb},
        {"key field not of the link", "0=T1;L1;Nope\n", "PartsSrc", mdb},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteIni(Config(c.rows));
        const QByteArray before = testkit::ReadAll(Ini());
        mobrelle::frmMobrelle f;
        f.Load();
        f.Text1[0]->SetText(c.dsn);
        f.Text1[4]->SetText(c.mdb);
        prompter->QueueMsgBox(rt::vbOK);
        f.Command1_Click(1);
        ASSERT_FALSE(prompter->shown.isEmpty());
        EXPECT_EQ(prompter->shown.back().title, "Mobrelle");
        EXPECT_TRUE(prompter->shown.back().text.contains(c.says)) << prompter->shown.back().text.toStdString();
        EXPECT_EQ(testkit::ReadAll(Ini()), before);
        auto db = dao::DBEngine().OpenDatabase(target);
        EXPECT_TRUE(dao::Links(*db).isEmpty());
        EXPECT_EQ(db->GetTableDefs().Names(), QStringList({"Local", "Child"}));
        db->Close();
    }
}

TEST(MobrelleText, ConnectTemplateAndRows) {
    EXPECT_EQ(mobrelle::BuildConnect("ODBC;DSN=%dsn;UID=%UID;PWD=%Pwd;DATABASE=%database", "S", "%PWD", "a;b}", "D"),
              "ODBC;DSN=S;UID=%PWD;PWD={a;b}}};DATABASE=D");
    struct Case {
        QString row, source, link, keys;
        bool sep;
    };
    for (const Case& c : QList<Case>{
             {"T1;L1;ID", "T1", "L1", "ID", true}, {"T1", "T1", "", "", false}, {"T1;L1;A, B;extra", "T1", "L1", "A, B", true}}) {
        auto r = mobrelle::SplitRow(c.row);
        EXPECT_EQ(r.source, c.source);
        EXPECT_EQ(r.link, c.link);
        EXPECT_EQ(r.keys, c.keys);
        EXPECT_EQ(r.hasSeparator, c.sep);
    }
    EXPECT_EQ(mobrelle::KeyFields("[A], B"), QStringList({"A", "B"}));
    EXPECT_THROW(mobrelle::KeyFields("A]); DROP TABLE x; --"), rt::Error);
}

} // namespace

namespace {

TEST_F(Mobrelle, BrowseTakesTheChosenFileAndCancelKeepsTheBox) {
    WriteIni(Config(QStringLiteral("0=T1;L1;ID\n")));
    mobrelle::frmMobrelle f;
    f.Load();
    prompter->QueueText(QStringLiteral("OpenFile"), QStringLiteral("/data/other.mdb"));
    f.Command1_Click(0);
    EXPECT_EQ(f.Text1[4]->Text(), "/data/other.mdb");
    ASSERT_FALSE(prompter->shown.isEmpty());
    EXPECT_EQ(prompter->shown.back().filter, "Databases (*.mdb)|*.mdb");
    prompter->QueueText(QStringLiteral("OpenFile"), QString());
    f.Command1_Click(0);
    EXPECT_EQ(f.Text1[4]->Text(), "/data/other.mdb");
}

TEST_F(Mobrelle, DefinitionDeletesAnswerFalseForWhatIsNotThere) {
    WriteIni(Config(QString()));
    mobrelle::frmMobrelle f;
    auto db = dao::DBEngine().OpenDatabase(target);
    dao::TableDefs tdefs = db->GetTableDefs();
    dao::QueryDefs qdefs = db->GetQueryDefs();
    db->CreateQueryDef(QStringLiteral("Q1"), QStringLiteral("SELECT * FROM Local"));
    EXPECT_FALSE(f.TableDefDelete(tdefs, QStringLiteral("Nothing")));
    EXPECT_FALSE(f.QueryDefDelete(qdefs, QStringLiteral("Nothing")));
    EXPECT_TRUE(f.QueryDefDelete(qdefs, QStringLiteral("Q1")));
    EXPECT_FALSE(qdefs.Exists(QStringLiteral("Q1")));
}

} // namespace
