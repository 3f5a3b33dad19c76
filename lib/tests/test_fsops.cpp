// File operations and listings of clsFso on a temporary drive table:
// C: and D: are folders of a TempDir, the trash is a folder of it too.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QDeadlineTimer>
#include <QThread>
#include <QUrl>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "lib/clsFso.h"
#include "lib/mdlProperties.h"
#include "platform/fs/FileOps.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"
#include "platform/rt/Variant.h"
#include "platform/testkit/TestKit.h"

namespace {

// Returns the item texts in order, from 1 to Count(). It also checks that each item is keyed by
// its own text, so every listing comparison tests the keys too.
QStringList Items(const rt::Collection& c) {
    QStringList out;
    for (int i = 1; i <= c.Count(); ++i) {
        out << c.Item(i).ToString();
        EXPECT_EQ(c.KeyAt(i), out.last()); // each keyed by itself
    }
    return out;
}

// Sets an environment variable for the object's lifetime. On destruction it restores the old
// value, or unsets the variable if it was not set before.
class Env {
public:
    // had_ and old_ are initialised before the body's qputenv overwrites the variable, so they
    // capture the previous state.
    Env(const char* name, const QString& value) : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        qputenv(name, QFile::encodeName(value));
    }
    ~Env() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name passed in must outlive the object; the fixture passes
    // a literal.
    const char* name_;
    bool had_;
    QByteArray old_;
};

class FsOps : public ::testing::Test {
protected:
    // The drive table maps C and D to TempDir folders, with D typed 2, which is reported as
    // Removable later. The environment gives the system drive, SystemRoot, windir, ProgramFiles
    // and Temp, and the delete tests treat these as protected or work areas. trash_ points
    // XDG_DATA_HOME into the TempDir, so recycled items land under data/Trash.
    FsOps()
        : settings_(t_, "[Drives]\nC=" + t_.Mkdir("c") + "\nD=" + t_.Mkdir("d") +
                            "\n[DriveTypes]\nD=2\n"
                            "[Folders]\nCommonDocuments=" +
                            t_.Mkdir("docs") +
                            "\n[Environment]\nSystemDrive=C:\nSystemRoot=C:\\Windows\nwindir=C:\\WinNT\n"
                            "ProgramFiles=C:\\Program Files\nTemp=D:\\Temp\n"),
          trash_("XDG_DATA_HOME", t_.File("data")) {
        // The override pins the add-in path. layout_ is the Layout folder under
        // GetComDocsAddInPath(), which the tests expect at docs/Suite/Layout; it is created here
        // so the DeleteFiles tests have their work folder.
        mdlProperties::SetAddInPathOverride(QStringLiteral("D:\\Apps\\Suite"));
        layout_ = mdlProperties::GetComDocsAddInPath() + QStringLiteral("\\Layout");
        fso_.CreateFolder(layout_);
    }
    // Clears the override so it does not reach later tests.
    ~FsOps() override { mdlProperties::SetAddInPathOverride({}); }

    // A file by its host path below the TempDir ("d/Jobs/a.nc").
    QString W(const QString& rel, const QByteArray& data = "x") { return t_.Write(rel, data); }
    // Has, Read and Host take paths relative to the TempDir. Host gives the canonical path with
    // links resolved, which is what the trash info records.
    bool Has(const QString& rel) const { return QFileInfo::exists(t_.File(rel)); }
    QByteArray Read(const QString& rel) const { return testkit::ReadAll(t_.File(rel)); }
    QString Host(const QString& rel) const { return QFileInfo(t_.File(rel)).canonicalFilePath(); }

    // Declaration order matters: t_ must exist before settings_ writes into it and before trash_
    // names a folder in it. The settings are written before fso_ is constructed.
    testkit::TempDir t_;
    testkit::PlatformSettings settings_;
    Env trash_;
    clsFso fso_;
    QString layout_;
};

// ---- deletes ------------------------------------------------------------------

TEST_F(FsOps, EveryRefusalLeavesThePathInPlace) {
    // Puts a file in each protected area and in each work area the cases reach.
    W("c/A12.nc");
    W("c/Windows/win.ini");
    W("c/Windows/System32/x.dll");
    W("c/WinNT/old.ini");
    W("c/Program Files/App/app.bin");
    W("c/Jobs/a.nc");
    W("d/Jobs/a.nc");
    W("d/Jobs/b.dsl");
    W("d/Temp/OrvNestOld/n.dsl");
    W("docs/Suite/LayoutEvil/e.dsl");
    // d/Jobs/sys links to c/Windows, so a path through the link lands in SystemRoot.
    ASSERT_EQ(
        ::symlink(QFile::encodeName(t_.File("c/Windows")).constData(), QFile::encodeName(t_.File("d/Jobs/sys")).constData()), 0);

    // Selects whether a case calls DeleteFile, DeleteFolder or DeleteFiles.
    enum Op { File, Folder, Files };
    struct Case {
        Op op;
        QString path;
        QString keeps; // rel path that must survive
    } cases[] = {
        {File, "D:\\Jobs\\*.nc", "d/Jobs/a.nc"},             // asterisk
        {File, "D:\\Jobs\\?.nc", "d/Jobs/a.nc"},             // any wildcard
        {File, "a.nc", "d/Jobs/a.nc"},                       // no parent folder
        {File, "C:\\A12.nc", "c/A12.nc"},                    // root of the system drive
        {File, "c:\\a12.NC", "c/A12.nc"},                    //  ... in any letter case
        {File, "C:\\Windows\\win.ini", "c/Windows/win.ini"}, // SystemRoot
        {File, "c:\\WINDOWS\\system32\\X.DLL", "c/Windows/System32/x.dll"},
        {File, "C:\\WinNT\\old.ini", "c/WinNT/old.ini"},               // windir
        {File, "C:\\Jobs\\..\\Windows\\win.ini", "c/Windows/win.ini"}, // ".." resolved first
        {File, "D:\\Jobs\\sys\\win.ini", "c/Windows/win.ini"},         // a link into SystemRoot
        {File, t_.File("d/Jobs/sys/win.ini"), "c/Windows/win.ini"},    //  ... as a host path
        {File, "D:\\Jobs\\missing.nc", "d/Jobs/a.nc"},                 // missing
        {File, "", "d/Jobs/a.nc"},                                     // empty
        {File, "Q:\\Jobs\\a.nc", "d/Jobs/a.nc"},                       // drive not in the table
        {Folder, "C:\\Program Files\\App", "c/Program Files/App/app.bin"},
        {Folder, "C:\\Program Files", "c/Program Files/App/app.bin"},
        {Folder, "C:\\Windows\\System32", "c/Windows/System32/x.dll"},
        {Folder, "C:\\", "c/Jobs/a.nc"},                // the system drive itself
        {Folder, "D:\\Jobs\\sys", "c/Windows/win.ini"}, // the link is judged as SystemRoot
        {Folder, "D:\\Jobs\\*", "d/Jobs/a.nc"},
        {Folder, "D:\\Missing", "d/Jobs/a.nc"},
        {Folder, t_.Path(), "c/Windows/win.ini"},   // holds the Windows folder
        {Files, "D:\\Jobs\\*.dsl", "d/Jobs/b.dsl"}, // outside the work folders
        {Files, layout_ + "\\..\\LayoutEvil\\*.dsl", "docs/Suite/LayoutEvil/e.dsl"},
        {Files, layout_ + "Evil\\*.dsl", "docs/Suite/LayoutEvil/e.dsl"}, // whole components only
        {Files, "D:\\Temp\\OrvNestOld\\*.dsl", "d/Temp/OrvNestOld/n.dsl"},
        {Files, "C:\\Windows\\*.ini", "c/Windows/win.ini"},
    };
    // Every case runs with both switch settings and both recycle settings. Each call must return
    // non-zero and leave its keeps file in place.
    for (bool active : {true, false}) {
        fso_.SetFsoActive(active);
        for (const Case& c : cases) {
            for (bool recycle : {true, false}) {
                int32_t st = c.op == File     ? fso_.DeleteFile(c.path, recycle)
                             : c.op == Folder ? fso_.DeleteFolder(c.path, recycle)
                                              : fso_.DeleteFiles(c.path, recycle);
                EXPECT_NE(st, 0) << c.path.toStdString() << " active=" << active;
                EXPECT_TRUE(Has(c.keeps)) << c.path.toStdString() << " active=" << active;
            }
        }
    }
    // A refused delete must not reach the trash: its files folder either does not exist or is
    // empty.
    EXPECT_FALSE(QDir(t_.File("data/Trash/files")).exists() && !QDir(t_.File("data/Trash/files")).isEmpty());
}

TEST_F(FsOps, UnsetSystemValueProtectsEverything) {
    W("d/Jobs/a.nc");
    testkit::TempDir other;
    // A second settings file whose SystemRoot is empty. With it in force, even a delete in an
    // ordinary work folder must be refused.
    testkit::PlatformSettings empty(other, "[Drives]\nC=" + t_.File("c") + "\nD=" + t_.File("d") +
                                               "\n[Environment]\nSystemDrive=C:\nSystemRoot=\nwindir=C:\\WinNT\n");
    EXPECT_NE(fso_.DeleteFile("D:\\Jobs\\a.nc", false), 0);
    EXPECT_TRUE(Has("d/Jobs/a.nc"));
}

TEST_F(FsOps, DeleteToTheTrashOrForGood) {
    for (bool active : {true, false}) {
        fso_.SetFsoActive(active);
        W("d/Jobs/A12.nc", "G0");
        // The trash follows the freedesktop layout. files/ holds the item. info/<name>.trashinfo
        // holds a header, the original path percent-encoded with "/" left as is, and the deletion
        // date.
        ASSERT_EQ(fso_.DeleteFile("D:\\JOBS\\a12.NC"), 0); // Recycle defaults to True
        EXPECT_FALSE(Has("d/Jobs/A12.nc"));
        const QString trashed = t_.File("data/Trash/files/A12.nc");
        EXPECT_EQ(testkit::ReadAll(trashed), QByteArray("G0"));
        const QByteArray info = testkit::ReadAll(t_.File("data/Trash/info/A12.nc.trashinfo"));
        EXPECT_TRUE(info.startsWith("[Trash Info]\n"));
        // Host canonicalises d/Jobs because the recorded path is the resolved one.
        EXPECT_TRUE(info.contains("\nPath=" + QUrl::toPercentEncoding(Host("d/Jobs") + "/A12.nc", "/") + "\n"))
            << info.constData();
        EXPECT_TRUE(info.contains("\nDeletionDate=" + QDate::currentDate().toString(Qt::ISODate).toLatin1()));
        // The entries are removed so that the next switch setting can trash A12.nc under the same
        // name.
        QFile::remove(trashed);
        QFile::remove(t_.File("data/Trash/info/A12.nc.trashinfo"));

        W("d/Jobs/B7.nc");
        ASSERT_EQ(fso_.DeleteFile("D:\\Jobs\\B7.nc", false), 0);
        EXPECT_FALSE(Has("d/Jobs/B7.nc"));
        EXPECT_FALSE(QFileInfo::exists(t_.File("data/Trash/files/B7.nc")));

        W("d/Old/sub/x.nc");
        // A trailing separator on a folder is accepted. The whole tree goes to the trash with its
        // subfolders intact.
        ASSERT_EQ(fso_.DeleteFolder("D:\\Old\\", true), 0);
        EXPECT_FALSE(Has("d/Old"));
        EXPECT_TRUE(QFileInfo::exists(t_.File("data/Trash/files/Old/sub/x.nc")));
        QDir(t_.File("data/Trash")).removeRecursively();
        W("d/Old2/x.nc");
        ASSERT_EQ(fso_.DeleteFolder("D:\\Old2", false), 0);
        EXPECT_FALSE(Has("d/Old2"));
    }
}

// The pattern takes files only in the named folder, matching case-insensitively. It does not
// recurse into sub, and "*.dsl" does not match "a.dsl.bak". The files are rewritten each round.
TEST_F(FsOps, DeleteFilesTakesExactlyTheMatchesInTheWorkFolders) {
    for (bool recycle : {true, false}) {
        W("docs/Suite/Layout/u1_frmMain.dsl");
        W("docs/Suite/Layout/U2_FRMMAIN.DSL");
        W("docs/Suite/Layout/u1_Suite.ini");
        W("docs/Suite/Layout/sub/deep.dsl");
        W("docs/Suite/Layout/a.dsl.bak");
        W("d/Temp/OrvNest/n1.tmp");
        W("d/Temp/OrvNest/n2.dat");
        EXPECT_EQ(fso_.DeleteFiles(layout_ + "\\*.dsl", recycle), 0);
        QStringList left = QDir(t_.File("docs/Suite/Layout"))
                               .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
        EXPECT_EQ(left, (QStringList{"a.dsl.bak", "sub", "u1_Suite.ini"}));
        EXPECT_TRUE(Has("docs/Suite/Layout/sub/deep.dsl"));
        EXPECT_EQ(fso_.DeleteFiles("d:\\temp\\orvnest\\*.tmp", recycle), 0);
        EXPECT_FALSE(Has("d/Temp/OrvNest/n1.tmp"));
        EXPECT_TRUE(Has("d/Temp/OrvNest/n2.dat"));
        // A pattern with no matches counts as success.
        EXPECT_EQ(fso_.DeleteFiles(layout_ + "\\*.none", recycle), 0); // nothing to do
    }
    // The recycling round ran first, so its trashed file is still there after the permanent round.
    EXPECT_TRUE(QFileInfo::exists(t_.File("data/Trash/files/u1_frmMain.dsl")));
}

// ---- copy and move ------------------------------------------------------------

TEST_F(FsOps, CopyAndMoveFilesInBothModes) {
    for (bool active : {true, false}) {
        SCOPED_TRACE(active ? "scripting" : "shell");
        // Active is the scripting form, which throws rt::Error. Inactive is the shell form, which
        // returns a status.
        fso_.SetFsoActive(active);
        // Clears J each round so both forms start from the same files.
        QDir(t_.File("d/J")).removeRecursively();
        W("d/J/src.nc", "new");
        W("d/J/dst.nc", "old");

        // the scripting form creates no folders, the shell form does
        if (active) {
            // The scripting form fails when the target folder is missing. The folders are then
            // created for it, while the shell form creates Out on the next copy and Moved on the
            // last move.
            EXPECT_THROW(fso_.CopyFile("D:\\J\\src.nc", "D:\\J\\Out\\copy.nc"), rt::Error);
            t_.Mkdir("d/J/Out");
            t_.Mkdir("d/J/Moved");
        }
        EXPECT_EQ(fso_.CopyFile("D:\\J\\src.nc", "D:\\J\\Out\\copy.nc"), 0);
        EXPECT_EQ(Read("d/J/Out/copy.nc"), "new");
        // existing destination without OverWrite: nothing happens
        if (active) {
            try {
                fso_.CopyFile("D:\\J\\src.nc", "D:\\J\\dst.nc", false);
                ADD_FAILURE() << "no error";
            } catch (const rt::Error& e) { EXPECT_EQ(e.Number(), rt::errFileExists); }
        } else {
            EXPECT_EQ(fso_.CopyFile("D:\\J\\src.nc", "D:\\J\\dst.nc", false), 0);
        }
        // In both forms the existing file keeps "old".
        EXPECT_EQ(Read("d/J/dst.nc"), "old");
        EXPECT_EQ(fso_.CopyFile("D:\\J\\src.nc", "D:\\J\\dst.nc", true), 0);
        EXPECT_EQ(Read("d/J/dst.nc"), "new");
        // a missing source is a failure, not a success
        if (active)
            EXPECT_THROW(fso_.CopyFile("D:\\J\\none.nc", "D:\\J\\x.nc", true), rt::Error);
        else
            EXPECT_NE(fso_.CopyFile("D:\\J\\none.nc", "D:\\J\\x.nc", true), 0);
        EXPECT_FALSE(Has("d/J/x.nc"));

        // Resets dst, which the overwriting copy above made "new".
        W("d/J/dst.nc", "old");
        EXPECT_EQ(fso_.MoveFile("D:\\J\\src.nc", "D:\\J\\dst.nc", false), 0); // both untouched
        EXPECT_EQ(Read("d/J/src.nc"), "new");
        EXPECT_EQ(Read("d/J/dst.nc"), "old");
        // a move that fails keeps the destination (it was deleted first before)
        if (active)
            EXPECT_THROW(fso_.MoveFile("D:\\J\\none.nc", "D:\\J\\dst.nc", true), rt::Error);
        else
            EXPECT_NE(fso_.MoveFile("D:\\J\\none.nc", "D:\\J\\dst.nc", true), 0);
        EXPECT_EQ(Read("d/J/dst.nc"), "old");
        EXPECT_EQ(fso_.MoveFile("D:\\J\\src.nc", "D:\\J\\dst.nc", true), 0);
        EXPECT_FALSE(Has("d/J/src.nc"));
        EXPECT_EQ(Read("d/J/dst.nc"), "new");
        // With the default OverWrite, the file moves into the folder created for it.
        EXPECT_EQ(fso_.MoveFile("D:\\J\\dst.nc", "D:\\J\\Moved\\m.nc"), 0);
        EXPECT_EQ(Read("d/J/Moved/m.nc"), "new");
        EXPECT_FALSE(Has("d/J/dst.nc"));
    }
}

// A wildcard source copies each match into a destination folder named with a trailing separator.
// "*.nc" matches "b.NC" whatever the case but not c.txt. A pattern with no match throws
// errFileNotFound. A read-only destination throws errPermissionDenied even with OverWrite and
// keeps its content.
TEST_F(FsOps, ScriptingCopyPatternsAndReadOnlyDestination) {
    fso_.SetFsoActive(true);
    W("d/J/a.nc", "a");
    W("d/J/b.NC", "b");
    W("d/J/c.txt", "c");
    t_.Mkdir("d/Out");
    EXPECT_EQ(fso_.CopyFile("D:\\J\\*.nc", "D:\\Out\\"), 0);
    EXPECT_EQ(QDir(t_.File("d/Out")).entryList(QDir::Files, QDir::Name), (QStringList{"a.nc", "b.NC"}));
    try {
        fso_.CopyFile("D:\\J\\*.zip", "D:\\Out\\");
        ADD_FAILURE() << "no error";
    } catch (const rt::Error& e) { EXPECT_EQ(e.Number(), rt::errFileNotFound); }
    fso_.SetFileReadOnly("D:\\Out\\a.nc", true);
    try {
        fso_.CopyFile("D:\\J\\c.txt", "D:\\Out\\a.nc", true);
        ADD_FAILURE() << "no error";
    } catch (const rt::Error& e) { EXPECT_EQ(e.Number(), rt::errPermissionDenied); }
    EXPECT_EQ(Read("d/Out/a.nc"), "a");
}

// A box of the file services tells the user which file or folder failed,
// in the form the caller named it (a suite path stays a suite path).
TEST_F(FsOps, ScriptingErrorsNameTheirPathAsTheCallerNamedIt) {
    // Sets up a file, block, standing where a folder is asked for, folders named a.nc where files
    // are expected, a read-only file, and a protected win.ini in SystemRoot.
    fso_.SetFsoActive(true);
    W("d/J/a.nc", "a");
    W("d/J/block", "a file where a folder should go");
    W("d/Out/ro.nc", "ro");
    W("c/Windows/win.ini", "system");
    W("d/J/win.ini", "mine");
    t_.Mkdir("d/Out/a.nc");  // a folder of the target's name
    t_.Mkdir("d/Into/a.nc"); // the same, reached by copying into a folder
    t_.Mkdir("d/Tree/Sub");
    fso_.SetFileReadOnly("D:\\Out\\ro.nc", true);
    struct Case {
        const char* what;
        std::function<void()> call;
        int number;
        QString description;
    } cases[] = {
        {"copy onto a folder", [&] { fso_.CopyFile("D:\\J\\a.nc", "D:\\Out\\a.nc", true); }, 70,
         "Permission denied: D:\\Out\\a.nc"},
        {"copy into a folder that holds a folder of the name", [&] { fso_.CopyFile("D:\\J\\a.nc", "D:\\Into\\", true); }, 70,
         "Permission denied: D:\\Into\\a.nc"},
        {"copy over a read-only file", [&] { fso_.CopyFile("D:\\J\\a.nc", "D:\\Out\\ro.nc", true); }, 70,
         "Permission denied: D:\\Out\\ro.nc"},
        {"copy of a missing file", [&] { fso_.CopyFile("D:\\J\\none.nc", "D:\\Out\\x.nc", true); }, 53,
         "File not found: D:\\J\\none.nc"},
        {"copy of a pattern without matches", [&] { fso_.CopyFile("D:\\J\\*.zip", "D:\\Out\\"); }, 53,
         "File not found: D:\\J\\*.zip"},
        {"copy into a missing folder", [&] { fso_.CopyFile("D:\\J\\a.nc", "D:\\NoSuch\\x.nc", true); }, 76,
         "Path not found: D:\\NoSuch"},
        {"copy of a missing folder", [&] { fso_.CopyFolder("D:\\NoTree", "D:\\Out\\T"); }, 76, "Path not found: D:\\NoTree"},
        {"move over a protected file", [&] { fso_.MoveFile("D:\\J\\win.ini", "C:\\Windows\\win.ini", true); }, 58,
         "File already exists: C:\\Windows\\win.ini"},
        {"move of a missing file", [&] { fso_.MoveFile("D:\\J\\none.nc", "D:\\Out\\m.nc", true); }, 53,
         "File not found: D:\\J\\none.nc"},
        {"a folder where a file stands", [&] { fso_.CreateFolder("D:\\J\\block\\Sub", true); }, 75,
         "Path/File access error: D:\\J\\block"},
        {"listing of a missing folder", [&] { fso_.GetFolders("D:\\NoTree"); }, 76, "Path not found: D:\\NoTree"},
        {"walk from a missing root", [&] { fso_.GetAllFolders("D:\\Tree;D:\\NoTree"); }, 76, "Path not found: D:\\NoTree"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.call();
            ADD_FAILURE() << "no error";
        } catch (const rt::Error& e) {
            EXPECT_EQ(e.Number(), c.number);
            EXPECT_EQ(e.Description(), c.description);
        }
    }
    // None of the failed calls may change the read-only file, the protected file, or the folder
    // that stands in the target's place.
    EXPECT_EQ(Read("d/Out/ro.nc"), "ro");
    EXPECT_EQ(Read("c/Windows/win.ini"), "system");
    EXPECT_TRUE(QFileInfo(t_.File("d/Out/a.nc")).isDir());
}

TEST_F(FsOps, ScriptingMoveDoesNotReplaceAProtectedFile) {
    W("c/Windows/win.ini", "system");
    W("d/J/win.ini", "mine");
    fso_.SetFsoActive(true);
    // The scripting move throws at the protected target, and both files keep their contents.
    EXPECT_THROW(fso_.MoveFile("D:\\J\\win.ini", "C:\\Windows\\win.ini", true), rt::Error);
    EXPECT_EQ(Read("c/Windows/win.ini"), "system");
    EXPECT_EQ(Read("d/J/win.ini"), "mine");
}

TEST_F(FsOps, CopyAndMoveFolderTrees) {
    for (bool active : {true, false}) {
        SCOPED_TRACE(active ? "scripting" : "shell");
        fso_.SetFsoActive(active);
        QDir(t_.File("d/T")).removeRecursively();
        W("d/T/Src/a.nc", "a");
        W("d/T/Src/Sub/b.nc", "b");
        // The copy is recursive and creates the target tree. With OverWrite it replaces the
        // changed file.
        EXPECT_EQ(fso_.CopyFolder("D:\\T\\Src", "D:\\T\\Copy"), 0);
        EXPECT_EQ(Read("d/T/Copy/a.nc"), "a");
        EXPECT_EQ(Read("d/T/Copy/Sub/b.nc"), "b");
        W("d/T/Copy/a.nc", "changed");
        EXPECT_EQ(fso_.CopyFolder("D:\\T\\Src", "D:\\T\\Copy", true), 0);
        EXPECT_EQ(Read("d/T/Copy/a.nc"), "a");
        // an existing destination without OverWrite: the shell form does nothing,
        // the scripting form reports the existing files
        if (active)
            EXPECT_THROW(fso_.CopyFolder("D:\\T\\Src", "D:\\T\\Copy", false), rt::Error);
        else
            EXPECT_EQ(fso_.CopyFolder("D:\\T\\Src", "D:\\T\\Copy", false), 0);

        EXPECT_EQ(fso_.MoveFolder("D:\\T\\Src", "D:\\T\\Moved"), 0);
        EXPECT_FALSE(Has("d/T/Src"));
        EXPECT_EQ(Read("d/T/Moved/Sub/b.nc"), "b");
        // MoveFolder onto an existing folder without OverWrite returns 0 and moves nothing.
        EXPECT_EQ(fso_.MoveFolder("D:\\T\\Moved", "D:\\T\\Copy", false), 0); // exists: untouched
        EXPECT_TRUE(Has("d/T/Moved/a.nc"));
        W("d/T/Moved/a.nc", "moved");
        // With OverWrite the trees merge, and Moved's files replace those of Copy.
        EXPECT_EQ(fso_.MoveFolder("D:\\T\\Moved", "D:\\T\\Copy", true), 0);
        EXPECT_FALSE(Has("d/T/Moved"));
        EXPECT_EQ(Read("d/T/Copy/a.nc"), "moved");
        // a folder into itself fails and leaves it
        if (active)
            EXPECT_THROW(fso_.CopyFolder("D:\\T\\Copy", "D:\\T\\Copy\\Sub\\X"), rt::Error);
        else
            EXPECT_NE(fso_.CopyFolder("D:\\T\\Copy", "D:\\T\\Copy\\Sub\\X"), 0);
        // Copying a folder into its own subfolder creates nothing.
        EXPECT_FALSE(Has("d/T/Copy/Sub/X"));
    }
}

// ---- listings -----------------------------------------------------------------------

class Listings : public FsOps {
protected:
    // A12.nc and a12.NC differ only in case and both exist on the host. There are also names
    // without an extension, hidden dot names, a folder with a dot in its name, nested folders and
    // an empty folder.
    Listings() {
        for (const char* f :
             {"d/Jobs/A12.nc", "d/Jobs/a12.NC", "d/Jobs/A12", "d/Jobs/b.txt", "d/Jobs/README", "d/Jobs/.hidden.nc", "d/Jobs/C.Nc",
              "d/Jobs/sub/x.nc", "d/Jobs/sub/deeper/y.nc", "d/Jobs/Suite.Pro/z.nc", "d/Jobs/.hid/h.nc", "d/Other/o.nc"})
            W(f);
        t_.Mkdir("d/Jobs/Empty");
    }
};

// The filters follow Windows rules. ";" separates filters, and an empty filter is ignored. "*.*"
// also matches names without an extension, while "*." matches only those. Dot-named hidden files
// are left out. Matching ignores case, and a file matched by several filters is listed once. Count
// 0 means no limit. For example, "*.nc;*.*" gives A12, A12.nc, b.txt, C.Nc and README in
// case-insensitive order.
TEST_F(Listings, GetFilesWithWindowsPatterns) {
    const QString J = "D:\\Jobs\\";
    struct Case {
        QString filters;
        int count;
        QStringList expected;
    } cases[] = {
        {"*.nc;*.*", 0, {J + "A12", J + "A12.nc", J + "b.txt", J + "C.Nc", J + "README"}},
        {"*.", 0, {J + "A12", J + "README"}},
        {"a12.*", 0, {J + "A12", J + "A12.nc"}},
        {"*.NC", 0, {J + "A12.nc", J + "C.Nc"}},
        {"*.txt;;*.nc", 0, {J + "A12.nc", J + "b.txt", J + "C.Nc"}},
        {"", 0, {}},
        {"*.zip", 0, {}},
    };
    for (const Case& c : cases) {
        QStringList got = Items(fso_.GetFiles("D:\\Jobs\\", c.filters, c.count));
        // A12.nc and a12.NC are one path to the suite: either may be listed
        if (got.contains(J + "a12.NC")) got.replace(got.indexOf(J + "a12.NC"), J + "A12.nc");
        EXPECT_EQ(got, c.expected) << c.filters.toStdString();
    }
    // A count of 2 returns two files in TextCompare order.
    QStringList two = Items(fso_.GetFiles("D:\\Jobs", "*.*", 2));
    EXPECT_EQ(two.size(), 2);
    EXPECT_LT(rt::TextCompare(two[0], two[1]), 0);
    // A missing folder gives an empty collection, not an error.
    EXPECT_EQ(Items(fso_.GetFiles("D:\\Missing", "*.*")), QStringList{});
    // a host path keeps its own separator
    EXPECT_EQ(Items(fso_.GetFiles(t_.File("d/Other"), "*.nc")), QStringList{t_.File("d/Other/o.nc")});
}

TEST_F(Listings, FoldersFollowTheFoldersSwitch) {
    const QString J = "D:\\Jobs\\";
    fso_.SetFsoFoldersActive(true);
    // With the switch on, every subfolder is listed in order, hidden and dotted names included. A
    // count limits the number, and a missing folder throws.
    EXPECT_EQ(Items(fso_.GetFolders("D:\\Jobs")), (QStringList{J + ".hid", J + "Empty", J + "sub", J + "Suite.Pro"}));
    EXPECT_EQ(Items(fso_.GetFolders("D:\\Jobs", 1)).size(), 1);
    EXPECT_THROW(fso_.GetFolders("D:\\Missing"), rt::Error);
    fso_.SetFsoFoldersActive(false); // directory search "*.": no dots, nothing hidden
    EXPECT_EQ(Items(fso_.GetFolders("D:\\Jobs")), (QStringList{J + "Empty", J + "sub"}));
    // With the switch off, a missing folder just gives an empty collection.
    EXPECT_EQ(Items(fso_.GetFolders("D:\\Missing")), QStringList{});
}

TEST_F(Listings, AllFoldersAndFilesByLevelAndRoots) {
    const QString J = "D:\\Jobs";
    fso_.SetFsoFoldersActive(false);
    // Roots are separated by ";" and trailing separators are dropped, so "D:\\Other\\" is listed
    // as "D:\\Other". Depth 0 gives only the roots, 1 adds one level and -1 has no limit.
    EXPECT_EQ(Items(fso_.GetAllFolders("D:\\Jobs;D:\\Other\\", 0)), (QStringList{J, "D:\\Other"}));
    EXPECT_EQ(Items(fso_.GetAllFolders("D:\\Jobs", 1)), (QStringList{J, J + "\\Empty", J + "\\sub"}));
    // a root inside another root: its folders once, spelt as the root is
    EXPECT_EQ(Items(fso_.GetAllFolders("D:\\Jobs;d:\\jobs\\SUB", -1)),
              (QStringList{J, J + "\\Empty", "d:\\jobs\\SUB", "d:\\jobs\\SUB\\deeper"}));
    // a missing root: still listed by the directory search, an error for the scripting form
    EXPECT_EQ(Items(fso_.GetAllFolders("D:\\Nope", -1)), QStringList{"D:\\Nope"});
    fso_.SetFsoFoldersActive(true);
    EXPECT_THROW(fso_.GetAllFolders("D:\\Nope", -1), rt::Error);
    // At depth 1 with the switch on there are five entries: Jobs plus .hid, Empty, sub and
    // Suite.Pro.
    EXPECT_EQ(Items(fso_.GetAllFolders("D:\\Jobs", 1)).size(), 5);

    // The root D:\\Jobs\\sub lies inside D:\\Jobs, yet its files appear once, and "*.nc;*.NC" also
    // matches each file once. The list is in case-insensitive order of the full path.
    // replaceInStrings substitutes whichever spelling of A12.nc GetFiles chose.
    EXPECT_EQ(Items(fso_.GetAllFiles("D:\\Jobs;D:\\Jobs\\sub;D:\\Other", "*.nc;*.NC", -1)),
              (QStringList{J + "\\.hid\\h.nc", J + "\\A12.nc", J + "\\C.Nc", J + "\\sub\\deeper\\y.nc", J + "\\sub\\x.nc",
                           J + "\\Suite.Pro\\z.nc", "D:\\Other\\o.nc"})
                  .replaceInStrings("A12.nc", Items(fso_.GetFiles(J, "a12.nc"))[0].section('\\', -1)));
    // Depth 0 takes only the files in the root itself: one of the A12.nc pair, and C.Nc.
    EXPECT_EQ(Items(fso_.GetAllFiles("D:\\Jobs", "*.nc", 0)).size(), 2);
    fso_.SetFsoFoldersActive(false);
    EXPECT_EQ(Items(fso_.GetAllFiles("D:\\Jobs", "*.nc;x.*", 1)).size(), 3); // A12.nc, C.Nc, sub\x.nc
    // An empty filter matches nothing.
    EXPECT_EQ(Items(fso_.GetAllFiles("D:\\Jobs", "", -1)), QStringList{});
}

TEST_F(Listings, UnreadableSubFolderIsSkipped) {
    W("d/Jobs/locked/secret.nc");
    const QString locked = t_.File("d/Jobs/locked");
    ::chmod(QFile::encodeName(locked).constData(), 0);
    QStringList expected = {"D:\\Jobs\\.hid\\h.nc", "D:\\Jobs\\sub\\deeper\\y.nc", "D:\\Jobs\\sub\\x.nc",
                            "D:\\Jobs\\Suite.Pro\\z.nc"};
    auto list = [this] {
        return Items(fso_.GetAllFiles("D:\\Jobs\\sub;D:\\Jobs\\.hid;D:\\Jobs\\Suite.Pro;D:\\Jobs\\locked", "*.nc", -1));
    };
    // Root ignores these permissions, so for root the test forks a child that drops privileges
    // before listing.
    if (::geteuid() != 0) {
        EXPECT_EQ(list(), expected);
    } else {
        // root reads every folder: list as an unprivileged user in a child
        for (QString p = t_.File("d"); p.startsWith(t_.Path()); p = QFileInfo(p).path())
            ::chmod(QFile::encodeName(p).constData(), 0755);
        ::chmod(QFile::encodeName(settings_.File()).constData(), 0644);
        for (const char* f : {"d/Jobs/sub/x.nc", "d/Jobs/sub/deeper/y.nc", "d/Jobs/.hid/h.nc", "d/Jobs/Suite.Pro/z.nc"})
            ::chmod(QFile::encodeName(t_.File(f)).constData(), 0644);
        for (const char* f : {"d/Jobs/sub", "d/Jobs/sub/deeper", "d/Jobs/.hid", "d/Jobs/Suite.Pro"})
            ::chmod(QFile::encodeName(t_.File(f)).constData(), 0755);
        // The child writes its joined listing to the pipe, or a marker that fails the comparison
        // if listing threw or the ids could not be set.
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        pid_t pid = ::fork();
        // The child ends with _exit, so no destructor or framework teardown runs in the forked
        // copy of the test.
        if (pid == 0) {
            ::close(fds[0]);
            QByteArray out;
            if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
                try {
                    out = list().join('\n').toUtf8();
                } catch (...) { out = "error"; }
            } else {
                out = "nosetuid";
            }
            (void)!::write(fds[1], out.constData(), out.size());
            ::_exit(0);
        }
        ::close(fds[1]);
        QByteArray got;
        char buf[4096];
        // Reads until end of file, which comes only because the parent closed its own write end
        // just before.
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, n);
        ::close(fds[0]);
        ::waitpid(pid, nullptr, 0);
        EXPECT_EQ(QString::fromUtf8(got), expected.join('\n'));
    }
    ::chmod(QFile::encodeName(locked).constData(), 0755);
}

// ---- dates, attributes, drives, in use ------------------------------------------------

TEST_F(FsOps, FileDateSetAndRead) {
    W("d/J/a.nc");
    // Kind 6 sets a time that kinds 4 and 2 read back without the added 700 ms, so the stored
    // value has whole seconds.
    const QDateTime v(QDate(2021, 6, 7), QTime(8, 9, 10));
    fso_.SetFileDate("D:\\J\\a.nc", 6, v.addMSecs(700));
    EXPECT_EQ(fso_.FileDate("D:\\J\\a.nc", 4), v);
    EXPECT_EQ(fso_.FileDate("d:\\j\\A.NC", 2), v);
    const QDateTime born(QDate(2001, 2, 3), QTime(4, 5, 6));
    fso_.SetFileDate("D:\\J\\a.nc", 1, born);
    // Kind 1 is stored in extended attributes. If it does not read back, the test is skipped.
    const QDateTime created = fso_.FileDate("D:\\J\\a.nc", 1);
    if (created != born) GTEST_SKIP() << "no extended attributes in the temporary folder";
    EXPECT_EQ(fso_.FileDate("D:\\J\\a.nc", 4), v); // untouched
    const QDateTime zero = rt::DateTimeFromSerial(0);
    // A missing file and kind 3 both give the date of serial 0.
    EXPECT_EQ(fso_.FileDate("D:\\J\\missing.nc", 4), zero);
    EXPECT_EQ(fso_.FileDate("D:\\J\\a.nc", 3), zero);
}

TEST_F(FsOps, ReadOnlyGetAndSet) {
    const QString f = W("d/J/a.nc");
    EXPECT_FALSE(fso_.FileReadOnly("D:\\J\\a.nc"));
    fso_.SetFileReadOnly("D:\\J\\a.nc", true);
    EXPECT_TRUE(fso_.FileReadOnly("D:\\J\\a.nc"));
    // Setting read-only clears all three write bits.
    EXPECT_FALSE(QFileInfo(f).permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));
    fso_.SetFileReadOnly("D:\\J\\a.nc", false);
    EXPECT_FALSE(fso_.FileReadOnly("D:\\J\\a.nc"));
    // A missing file reports false. Setting read-only on it is ignored and does not create it.
    EXPECT_FALSE(fso_.FileReadOnly("D:\\J\\missing.nc"));
    fso_.SetFileReadOnly("D:\\J\\missing.nc", true); // ignored
    EXPECT_FALSE(Has("d/J/missing.nc"));
}

TEST_F(FsOps, DrivesFromTheDriveTable) {
    for (bool active : {true, false}) {
        fso_.SetFsoActive(active);
        // Drives come from the table in letter order.
        EXPECT_EQ(Items(fso_.GetDrives()), (QStringList{"C:", "D:"}));
        struct Case {
            const char* name;
            int code;
            const char* text;
        } cases[] = {{"C", 3, "Fixed"}, {"c:", 3, "Fixed"}, {"C:\\Jobs", 3, "Fixed"}, {"D:\\", 2, "Removable"}, {"Q:", 1, ""}};
        for (const Case& c : cases) {
            QString text = "unchanged";
            EXPECT_EQ(fso_.DriveType(c.name, text), c.code) << c.name;
            EXPECT_EQ(text, QString(c.text)) << c.name;
        }
    }
    // no name: the drive that holds the current folder
    const QString cwd = QDir::currentPath();
    // An empty name uses the drive whose folder holds the current folder; d/Work lies under D, so
    // the result is 2.
    ASSERT_TRUE(QDir::setCurrent(t_.Mkdir("d/Work")));
    QString text;
    EXPECT_EQ(fso_.DriveType({}, text), 2);
    EXPECT_EQ(text, "Removable");
    QDir::setCurrent(cwd);
}

TEST_F(FsOps, InUseTestsNeverCreate) {
    // Testing a missing file reports false and must not create it.
    EXPECT_FALSE(fso_.FileInUse("D:\\J\\missing.nc"));
    EXPECT_FALSE(Has("d/J/missing.nc"));
    const QString f = W("d/J/a.nc");
    EXPECT_FALSE(fso_.FileInUse("D:\\J\\a.nc"));
    EXPECT_FALSE(fso_.FolderInUse("D:\\J"));
    QProcess holder;
    // "<>" opens the file read-write on descriptor 9 without truncating it. flock -x then takes an
    // exclusive lock, and exec sleep keeps the descriptor, and so the lock, held.
    holder.start("sh", {"-c", QString("exec 9<>'%1'; flock -x 9; exec sleep 30").arg(f)});
    ASSERT_TRUE(holder.waitForStarted());
    // The shell takes the lock some time after it started; under load that can be seconds.
    QDeadlineTimer locked(10000);
    while (!fso_.FileInUse("d:\\j\\A.nc") && !locked.hasExpired()) QThread::msleep(20);
    // A file locked by another process is in use, whatever the case of its name, and so is the
    // folder that holds it.
    EXPECT_TRUE(fso_.FileInUse("d:\\j\\A.nc"));
    EXPECT_TRUE(fso_.FolderInUse("D:\\J"));
    holder.kill();
    holder.waitForFinished();
    // Killing the holder releases the lock. A missing folder is never in use.
    EXPECT_FALSE(fso_.FileInUse("D:\\J\\a.nc"));
    EXPECT_FALSE(fso_.FolderInUse("D:\\Missing"));
}

} // namespace
