// Norvik run by jobhost on the sample installation, driven by window
// scripts: A100 into the old-schema and the current-schema target.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>

#include "platform/dao/Dao.h"
#include "platform/testkit/TestKit.h"
#include "platform/testkit/BuildPaths.h"

namespace {

// The child gets the given platform file and an offscreen display. Returns -1 if it has not
// finished within 120 s. Output is read only after it exits, with stdout followed by stderr.
int runJobhost(const QString& platform, const QStringList& args, QString* out = nullptr) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NCSUITE_PLATFORM", platform);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(testkit::Built(JOBHOST_EXE), args);
    if (!p.waitForFinished(120000)) return -1;
    if (out) *out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    return p.exitCode();
}

// Sorted paths relative to root, so the result can be compared to a fixed list.
QStringList filesBelow(const QString& root) {
    QStringList out;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}

} // namespace

TEST(NorvikRun, ExportIntoBothSchemasFromWindowScripts) {
    testkit::TempDir dir;
    const QString inst = dir.File("inst");
    QString out;
    // init creates the sample installation; its platform.ini drives every later run.
    ASSERT_EQ(runJobhost({}, {"init", inst}, &out), 0) << out.toStdString();
    const QString platform = inst + "/platform.ini";
    // an OK check's box carries the add-in's name as its title
    const QString unchosen = dir.Write("unchosen.ui", "answer 1\nclick Command1(0)\nclick Command1(1)\n");
    const QString log = dir.File("unchosen.log");
    EXPECT_EQ(runJobhost(platform, {"run", "Norvik.IFace", "--ui", unchosen, "--ui-log", log}, &out), 0) << out.toStdString();
    EXPECT_TRUE(testkit::ReadAll(log).contains("MsgBox [Norvik] Bitte Exportdatenbank angeben! -> 1"))
        << testkit::ReadAll(log).toStdString();
    dir.Write("inst/D/src/x.nc", "x");
    dir.Write("inst/D/src/A100.bmp", "picture");
    // Chooses the old-schema target, name K1, machine OLD1 and set 2, then presses OK.
    const QString toOld = dir.Write("old.ui",
                                    "choose PropertiesList1:database Old\ntype PropertiesList1:filename K1\n"
                                    "choose PropertiesList1:machine OLD1\nchoose PropertiesList1:machineset 2\n"
                                    "click Command1(0)\n");
    EXPECT_EQ(runJobhost(platform,
                         {"run", "Norvik.IFace", "--job", "A100", "--files", "D:\\src\\x.nc,D:\\src\\A100.bmp", "--ui", toOld},
                         &out),
              0)
        << out.toStdString();
    // The picture goes to the set-2 job folder under the new name. The NC file goes into the K1
    // folder, and its data file sits beside that folder.
    EXPECT_EQ(filesBelow(inst + "/D/Export/Old"), QStringList({"Jobs/2/K1.bmp", "NC/2/K1.dat", "NC/2/K1/x.nc"}))
        << out.toStdString();

    const QString toCurrent = dir.Write("current.ui",
                                        "choose PropertiesList1:database Current\ntype PropertiesList1:filename K2\n"
                                        "choose PropertiesList1:machine EX1\nchoose PropertiesList1:machineset 1\n"
                                        "click Command1(0)\n");
    // No --files are passed, yet the NC folder must not be empty afterwards.
    EXPECT_EQ(runJobhost(platform, {"run", "Norvik.IFace", "--job", "A100", "--ui", toCurrent}, &out), 0) << out.toStdString();
    EXPECT_FALSE(filesBelow(inst + "/D/Export/Current/NC").isEmpty()) << out.toStdString();

    // Cancel alone must still exit with 0.
    const QString cancel = dir.Write("cancel.ui", "click Command1(1)\n");
    EXPECT_EQ(runJobhost(platform, {"run", "Norvik.IFace", "--ui", cancel}, &out), 0) << out.toStdString();

    // This process opens the targets with the same platform file the runs used. It is unset again
    // at the end.
    qputenv("NCSUITE_PLATFORM", platform.toUtf8());
    for (const char* db : {"D:\\Export\\Old.mdb", "D:\\Export\\Current.mdb"}) {
        SCOPED_TRACE(db);
        auto d = dao::DBEngine().OpenDatabase(db);
        const QString table = QString::fromLatin1(db).contains("Old") ? "NC_DATA" : "NCDATA";
        auto rs = d->OpenRecordset("SELECT filename, programnumber FROM " + table, dao::dbOpenSnapshot);
        ASSERT_FALSE(rs->EOF_());
        // In each target, the written row's program number equals its file name.
        EXPECT_EQ(rs->Fields(0).Value().ToString(), rs->Fields(1).Value().ToString());
        rs->Close();
        d->Close();
    }
    dao::CloseIdleConnections();
    qunsetenv("NCSUITE_PLATFORM");
}
