// End to end on jobhost init's installation: Tavrel /c, driven by a window
// script, detects the programs and exports Word into the job manager's
// add-in list and machine table; jobhost call then runs both call lines and
// Tavrel fills each job's document in the Word stand-in.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "platform/dao/Dao.h"
#include "platform/testkit/TestKit.h"
#include "platform/testkit/BuildPaths.h"

namespace {

class ConfigJobHost : public ::testing::Test {
protected:
    testkit::TempDir dir;
    QString install = dir.File("install");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    void SetUp() override {
        QProcess init;
        init.start(testkit::Built(JOBHOST_EXE), {"init", install});
        ASSERT_TRUE(init.waitForFinished(120000));
        ASSERT_EQ(init.exitCode(), 0) << init.readAllStandardError().toStdString();
        env.insert("NCSUITE_PLATFORM", install + "/platform.ini");
        env.insert("QT_QPA_PLATFORM", "offscreen");
    }
    void TearDown() override { dao::CloseIdleConnections(); }
    // Runs a program of the installation; its exit code, output in *out.
    int run(const QString& program, const QStringList& args, QString* out, const QProcessEnvironment& e) {
        QProcess p;
        p.setProcessEnvironment(e);
        p.start(program, args);
        if (!p.waitForFinished(120000)) return -1;
        *out = QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
        return p.exitCode();
    }
    // The host path of a suite path on drive D.
    QString onD(QString path) { return install + "/D/" + path.mid(3).replace('\\', '/'); }
    QString db() { return install + "/D/Marbrin/Jobs.mdb"; }
    QString machineValue(const QString& machine, const QString& column) {
        auto d = dao::DBEngine().OpenDatabase(db());
        auto rs = d->OpenRecordset("SELECT " + column + " FROM MACHINE WHERE Machine = ?", {machine}, dao::dbOpenSnapshot);
        return rs->EOF_() ? QString("(no row)") : rt::CStr(rt::Nz(rs->Fields(0).Value()));
    }
    // The form fields the Word stand-in holds for a document, by name.
    QMap<QString, QString> fields(const QString& fullName) {
        const QJsonObject st = QJsonDocument::fromJson(testkit::ReadAll(install + "/Servers/Word.Application.state")).object();
        QMap<QString, QString> f;
        for (const auto& d : st["Documents"].toArray()) {
            if (d.toObject()["FullName"].toString().compare(fullName, Qt::CaseInsensitive) != 0) continue;
            for (const auto& x : d.toObject()["FormFields"].toArray())
                f[x.toObject()["Name"].toString()] = x.toObject()["Result"].toString();
        }
        return f;
    }
};

TEST_F(ConfigJobHost, ExportedCallLinesStartTavrelAndFillTheJobsDocument) {
    const QString script = dir.Write("export.txt",
                                     "print SSDBGrid1\nselect SSDBGrid1 1\nprint SSDBGrid1\n"
                                     "click DockStudio1:AddIn\nclick DockStudio1:Machine\n"
                                     "print DockStudio1:StatusRecord\n");
    // A first start: the sample's own program list (its Mastercam record) goes,
    // so the window detects the installed programs, Word first.
    ASSERT_TRUE(QFile::remove(install + "/Documents/bin/AddIns/Tavrel/Progams.xml"));
    QProcessEnvironment e = env;
    e.insert("NCSUITE_UI_SCRIPT", script);
    e.insert("NCSUITE_UI_LOG", dir.File("export.log"));
    QString out;
    ASSERT_EQ(run(testkit::Built(TAVREL_EXE), {"/c"}, &out, e), 0) << out.toStdString();
    const QString log = QString::fromUtf8(testkit::ReadAll(dir.File("export.log")));
    EXPECT_TRUE(log.contains("SSDBGrid1=Word|Word||1||Word.Application")) << log.toStdString();
    EXPECT_FALSE(log.contains("! ")) << log.toStdString();

    // the call lines name the program as it is installed; Tavrel.exe stands for Tavrel
    const QString exe = testkit::Built(TAVREL_EXE) + ".exe";
    const QByteArray addIns = testkit::ReadAll(install + "/Documents/bin/AddIns.xml");
    EXPECT_TRUE(addIns.contains(
        ("<Key>Word</Key><IsDll>0</IsDll><ProgramCall>" + exe + " Word;$(FullFileJob);$(ProgramNumber)</ProgramCall>").toUtf8()))
        << addIns.toStdString();
    EXPECT_TRUE(addIns.contains("<Key>Dornik</Key>")); // the sample's add-ins stay
    EXPECT_EQ(machineValue("Word", "TorvoDirectory"), "D:\\Temp\\Word");
    EXPECT_EQ(machineValue("Word", "TorvoCall"), exe + " Word;$(FullFileJob);$(ProgramNumber)");
    EXPECT_EQ(machineValue("Word", "TorvoFileExtension"), "doc");

    // a job on machine Word; the two documents the expanded lines name
    {
        auto d = dao::DBEngine().OpenDatabase(db());
        d->Execute(
            "INSERT INTO NCDATA (Filename, ProgramNumber, Machine, DataType, Name, Author, CreateDate, DataArchive, "
            "Released, Version, OrderNumber, Material, Materialthickness) "
            "VALUES ('W100', 'W100', 'Word', 0, 'Letter', 'anna', Now(), 0, 0, 1, 'O-9100', 'S355', 4)");
    }
    const QString a100 = machineValue("M1", "TorvoDirectory") + "\\A100." + machineValue("M1", "TorvoFileExtension");
    const QString w100 = "D:\\Temp\\Word\\W100.doc";
    const QString doc = "[FormFields]\nMATERIAL=\nOrderNumber=\nMachine=\n";
    QDir().mkpath(QFileInfo(onD(w100)).absolutePath());
    for (const QString& f : {a100, w100}) {
        QFile file(onD(f));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << f.toStdString();
        file.write(QByteArray(doc.toLatin1()).replace("\n", "\r\n"));
    }

    ASSERT_EQ(run(testkit::Built(JOBHOST_EXE), {"call", "A100", "Word"}, &out, env), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("Argument 1: Word;" + a100 + ";A100")) << out.toStdString();
    ASSERT_EQ(run(testkit::Built(JOBHOST_EXE), {"call", "W100", "TorvoCall"}, &out, env), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("Argument 1: Word;" + w100 + ";W100")) << out.toStdString();

    QMap<QString, QString> f = fields(a100);
    EXPECT_EQ(f["MATERIAL"], "S235");
    EXPECT_EQ(f["OrderNumber"], "O-4711");
    EXPECT_EQ(f["Machine"], "M1");
    f = fields(w100);
    EXPECT_EQ(f["MATERIAL"], "S355");
    EXPECT_EQ(f["OrderNumber"], "O-9100");
    EXPECT_EQ(f["Machine"], "Word");
    const QString word = QString::fromUtf8(testkit::ReadAll(install + "/Servers/Word.Application.log"));
    EXPECT_EQ(word.count("CALL Word.Application.Documents.Open(\"" + w100 + "\")"), 1) << word.toStdString();
    EXPECT_EQ(word.count("CALL Word.Application.Documents.Open(\"" + a100 + "\")"), 1);
}

} // namespace
