/*
 * Tests copying, tree copying, moving and shell-style batch operations against a temporary folder,
 * checking both the returned status and what ends up on disk. Each test builds files through
 * testkit::TempDir, calls one operation, then compares file bytes, metadata or the recursive
 * listing produced by Tree. Listing the whole temporary folder after an operation is how the tests
 * show that no stray temporary files or half-moved entries remain.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/fs/FileOps.h"
#include "platform/testkit/TestKit.h"

using namespace fs;

namespace {

bool Exists(const QString& p) { return QFileInfo::exists(p); }

// Lists every entry under root, hidden ones included, as paths relative to root. Folders carry a
// trailing slash and are followed by their own contents, and each level is sorted by name. For
// example, folder d2 holding x.nc yields {"d2/", "d2/x.nc"}.
QStringList Tree(const QString& root) {
    QStringList out;
    QDir d(root);
    for (const QFileInfo& fi : d.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
        out << fi.fileName() + (fi.isDir() ? "/" : "");
        if (fi.isDir())
            for (const QString& s : Tree(fi.filePath())) out << fi.fileName() + "/" + s;
    }
    return out;
}

} // namespace

TEST(CopyFileAtomic, KeepsModeTimesAndXattrsAndReplacesWhole) {
    testkit::TempDir t;
    QString src = t.Write("a.nc", "G0 X1\r\n");
    ::chmod(QFile::encodeName(src).constData(), 0640);
    // utimensat takes the access time first and the modification time second. The copy must
    // therefore show access 1600000000 and modification 1500000000, two distinct values that would
    // catch a swap.
    struct timespec ts[2] = {{1600000000, 0}, {1500000000, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(src).constData(), ts, 0);
    // Extended attributes are checked only where the file system let this setxattr succeed.
    bool xattrs = ::setxattr(QFile::encodeName(src).constData(), "user.test", "v", 1, 0) == 0;

    QString dst = t.File("b.nc");
    ASSERT_EQ(CopyFileAtomic(src, dst, false), opOk);
    struct stat st; // before reading it, which moves its access time
    ASSERT_EQ(::stat(QFile::encodeName(dst).constData(), &st), 0);
    EXPECT_EQ(testkit::ReadAll(dst), QByteArray("G0 X1\r\n"));
    // The mask keeps the permission and special bits and drops the file-type bits of st_mode.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1500000000);
    EXPECT_EQ(st.st_atim.tv_sec, 1600000000);
    if (xattrs) {
        char v[4] = {};
        // getxattr returns the value's length, which is one byte for the single character written
        // above.
        EXPECT_EQ(::getxattr(QFile::encodeName(dst).constData(), "user.test", v, sizeof v), 1);
    }

    // With the destination present, a copy without leave to overwrite must fail and keep "old".
    // With leave, the result must equal the new bytes exactly, not just begin with them.
    t.Write("b.nc", "old");
    EXPECT_EQ(CopyFileAtomic(src, dst, false), opAlreadyExists);
    EXPECT_EQ(testkit::ReadAll(dst), QByteArray("old"));
    EXPECT_EQ(CopyFileAtomic(src, dst, true), opOk);
    EXPECT_EQ(testkit::ReadAll(dst), QByteArray("G0 X1\r\n"));
    // A copy onto itself is opSameFile even with overwrite allowed. A missing source gives
    // opFileNotFound and leaves the existing destination untouched.
    EXPECT_EQ(CopyFileAtomic(src, src, true), opSameFile);
    EXPECT_EQ(CopyFileAtomic(t.File("missing"), dst, true), opFileNotFound);
    EXPECT_EQ(testkit::ReadAll(dst), QByteArray("G0 X1\r\n"));
    // no temporary files are left behind
    EXPECT_EQ(Tree(t.Path()), (QStringList{"a.nc", "b.nc"}));
}

// A caller that found the target missing skips the look at it; a file that
// turned up meanwhile is still neither overwritten without leave nor lost.
TEST(CopyFileAtomic, TargetSeenMissingThatTurnsUpMeanwhile) {
    testkit::TempDir t;
    const QString src = t.Write("a.nc", "new");
    const QString dst = t.File("b.nc");
    // The fourth argument says the caller already saw the target missing. Here nothing is there,
    // so the copy succeeds.
    ASSERT_EQ(CopyFileAtomic(src, dst, false, true), opOk);
    EXPECT_EQ(testkit::ReadAll(dst), QByteArray("new"));
    t.Write("b.nc", "other");
    // b.nc appeared after that claim: without overwrite the copy still reports opAlreadyExists and
    // keeps "other", and with overwrite it replaces it.
    EXPECT_EQ(CopyFileAtomic(src, dst, false, true), opAlreadyExists);
    EXPECT_EQ(testkit::ReadAll(dst), QByteArray("other"));
    EXPECT_EQ(CopyFileAtomic(src, dst, true, true), opOk);
    EXPECT_EQ(testkit::ReadAll(dst), QByteArray("new"));
    QDir().mkpath(t.File("c.nc"));
    // A folder at the target name is reported as opFileDestIsFolder rather than replaced. The
    // listing then shows the folder still empty and no leftovers.
    EXPECT_EQ(CopyFileAtomic(src, t.File("c.nc"), true, true), opFileDestIsFolder);
    EXPECT_EQ(Tree(t.Path()), (QStringList{"a.nc", "b.nc", "c.nc/"}));
}

TEST(CopyTree, CopiesMergesAndRefusesItsOwnSubtree) {
    testkit::TempDir t;
    t.Write("src/a.nc", "a");
    t.Write("src/sub/b.nc", "b");
    ::symlink("a.nc", QFile::encodeName(t.File("src/l.nc")).constData());
    EXPECT_EQ(CopyTree(t.File("src"), t.File("dst"), false), opOk);
    EXPECT_EQ(Tree(t.File("dst")), (QStringList{"a.nc", "l.nc", "sub/", "sub/b.nc"}));
    EXPECT_TRUE(QFileInfo(t.File("dst/l.nc")).isSymLink());

    // A second copy into the filled dst is a merge. Without overwrite it reports opAlreadyExists
    // and the changed a.nc keeps its bytes. With overwrite a.nc is replaced and only.nc, which src
    // lacks, survives.
    t.Write("dst/a.nc", "changed");
    t.Write("dst/only.nc", "keep");
    EXPECT_EQ(CopyTree(t.File("src"), t.File("dst"), false), opAlreadyExists);
    EXPECT_EQ(testkit::ReadAll(t.File("dst/a.nc")), QByteArray("changed"));
    EXPECT_EQ(CopyTree(t.File("src"), t.File("dst"), true), opOk);
    EXPECT_EQ(testkit::ReadAll(t.File("dst/a.nc")), QByteArray("a"));
    EXPECT_TRUE(Exists(t.File("dst/only.nc")));

    // A destination inside the source tree is refused before anything is created there.
    EXPECT_EQ(CopyTree(t.File("src"), t.File("src/sub/inner"), true), opDestSubtree);
    EXPECT_FALSE(Exists(t.File("src/sub/inner")));
}

TEST(MovePath, ReplaceIsAtomicAndRestoresOnFailure) {
    testkit::TempDir t;
    t.Write("a.nc", "new");
    t.Write("b.nc", "old");
    // NoReplace refuses an existing target and leaves the source in place. Replace overwrites the
    // target and removes the source.
    EXPECT_EQ(MovePath(t.File("a.nc"), t.File("b.nc"), MoveMode::NoReplace), opAlreadyExists);
    EXPECT_TRUE(Exists(t.File("a.nc")));
    EXPECT_EQ(MovePath(t.File("a.nc"), t.File("b.nc"), MoveMode::Replace), opOk);
    EXPECT_FALSE(Exists(t.File("a.nc")));
    EXPECT_EQ(testkit::ReadAll(t.File("b.nc")), QByteArray("new"));

    // a folder over a folder: a failing move leaves the old destination as it was
    t.Write("d1/x.nc", "x");
    t.Write("d2/y.nc", "y");
    // Both failures must leave d2 unchanged, which the Tree check below shows.
    EXPECT_EQ(MovePath(t.File("missing"), t.File("d2"), MoveMode::Replace), opFileNotFound);
    EXPECT_EQ(MovePath(t.File("d1"), t.File("d1/inner"), MoveMode::Replace), opDestSubtree);
    EXPECT_EQ(Tree(t.File("d2")), QStringList{"y.nc"});
    // Replace swaps folder d2 for d1 whole: y.nc is gone rather than merged, and d1 no longer
    // exists.
    EXPECT_EQ(MovePath(t.File("d1"), t.File("d2"), MoveMode::Replace), opOk);
    EXPECT_EQ(Tree(t.File("d2")), QStringList{"x.nc"});
    EXPECT_EQ(Tree(t.Path()), (QStringList{"b.nc", "d2/", "d2/x.nc"}));

    t.Write("m1/x.nc", "x2");
    t.Write("m1/s/z.nc", "z");
    t.Write("d2/s/w.nc", "w");
    // Merge instead combines the two folders. m1's x.nc replaces d2's, s/z.nc joins the existing
    // s/w.nc, and m1 is removed.
    EXPECT_EQ(MovePath(t.File("m1"), t.File("d2"), MoveMode::Merge), opOk);
    EXPECT_EQ(Tree(t.File("d2")), (QStringList{"s/", "s/w.nc", "s/z.nc", "x.nc"}));
    EXPECT_EQ(testkit::ReadAll(t.File("d2/x.nc")), QByteArray("x2"));
    EXPECT_FALSE(Exists(t.File("m1")));
}

TEST(MovePath, AcrossFileSystems) {
    // /dev/shm is usually a tmpfs apart from the temporary folder's file system, so the move there
    // cannot be a plain rename. The test is skipped where /dev/shm is not writable.
    if (!QFileInfo(QStringLiteral("/dev/shm")).isWritable()) GTEST_SKIP() << "no /dev/shm";
    testkit::TempDir t;
    QTemporaryDir other(QStringLiteral("/dev/shm/fsops-XXXXXX"));
    ASSERT_TRUE(other.isValid());
    t.Write("tree/a.nc", "a");
    t.Write("tree/s/b.nc", "b");
    t.Write("f.nc", "f");
    EXPECT_EQ(MovePath(t.File("tree"), other.path() + "/tree", MoveMode::NoReplace), opOk);
    EXPECT_EQ(Tree(other.path() + "/tree"), (QStringList{"a.nc", "s/", "s/b.nc"}));
    EXPECT_FALSE(Exists(t.File("tree")));
    // An empty f.nc is created at the target first, so Replace must overwrite it across file
    // systems.
    QFile(other.path() + "/f.nc").open(QIODevice::WriteOnly);
    EXPECT_EQ(MovePath(t.File("f.nc"), other.path() + "/f.nc", MoveMode::Replace), opOk);
    EXPECT_EQ(testkit::ReadAll(other.path() + "/f.nc"), QByteArray("f"));
    EXPECT_FALSE(Exists(t.File("f.nc")));
}

TEST(ShellFileOperation, PatternsTargetsAndStatuses) {
    testkit::TempDir t;
    t.Write("L/a.dsl", "1");
    t.Write("L/b.DSL", "2");
    t.Write("L/c.ini", "3");
    t.Mkdir("L/d.dsl");
    // FOF_FILESONLY makes the wildcard delete skip folder d.dsl even though its name matches.
    const uint16_t files = FOF_SILENT | FOF_NOCONFIRMATION | FOF_FILESONLY;
    // b.DSL goes too, so the pattern matches regardless of letter case.
    EXPECT_EQ(ShellFileOperation(ShellOp::Delete, t.File("L/*.dsl"), {}, files), opOk);
    EXPECT_EQ(Tree(t.File("L")), (QStringList{"c.ini", "d.dsl/"}));
    // A pattern matching nothing is opOk, a named missing file is opFileNotFound, a missing folder
    // in front of a pattern is opPathNotFound, and an empty source is opInvalidFiles.
    EXPECT_EQ(ShellFileOperation(ShellOp::Delete, t.File("L/*.xyz"), {}, files), opOk);
    EXPECT_EQ(ShellFileOperation(ShellOp::Delete, t.File("L/missing.ini"), {}, files), opFileNotFound);
    EXPECT_EQ(ShellFileOperation(ShellOp::Delete, t.File("no/*.ini"), {}, files), opPathNotFound);
    EXPECT_EQ(ShellFileOperation(ShellOp::Delete, {}, {}, files), opInvalidFiles);

    // a file into an existing folder, or to a new name
    EXPECT_EQ(ShellFileOperation(ShellOp::Copy, t.File("L/c.ini"), t.File("L/d.dsl"), files), opOk);
    EXPECT_TRUE(Exists(t.File("L/d.dsl/c.ini")));
    // The missing folder N is created to hold the new name e.ini.
    EXPECT_EQ(ShellFileOperation(ShellOp::Copy, t.File("L/c.ini"), t.File("N/e.ini"), files), opOk);
    EXPECT_EQ(testkit::ReadAll(t.File("N/e.ini")), QByteArray("3"));
    // folders with FOF_MULTIDESTFILES: the destination is the folder itself
    const uint16_t folders = FOF_MULTIDESTFILES | FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR;
    // With FOF_MULTIDESTFILES and N already present, L's contents merge into N beside e.ini rather
    // than landing as N/L.
    EXPECT_EQ(ShellFileOperation(ShellOp::Copy, t.File("L"), t.File("N"), folders), opOk);
    EXPECT_EQ(Tree(t.File("N")), (QStringList{"c.ini", "d.dsl/", "d.dsl/c.ini", "e.ini"}));
    // Moving renames N to M whole, removing N.
    EXPECT_EQ(ShellFileOperation(ShellOp::Move, t.File("N"), t.File("M"), folders), opOk);
    EXPECT_FALSE(Exists(t.File("N")));
    EXPECT_EQ(Tree(t.File("M")), (QStringList{"c.ini", "d.dsl/", "d.dsl/c.ini", "e.ini"}));
    // A destination inside the source is refused, and a missing source is refused the same way for
    // a move as for a delete.
    EXPECT_EQ(ShellFileOperation(ShellOp::Copy, t.File("M"), t.File("M/x"), folders), opDestSubtree);
    EXPECT_EQ(ShellFileOperation(ShellOp::Move, t.File("gone.nc"), t.File("M"), files), opFileNotFound);
}
