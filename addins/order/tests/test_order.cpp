// OK of the order window: the description file, the output folder, the
// generator stand-in called from the install folder, and what happens when
// any of them fails.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "BrekkonFixture.h"
#include "addins/order/mdlOrderFile.h"
#include "addins/order/mdlWinApi.h"
#include "platform/rt/Prompter.h"

using Brekkon::frmMain;

// Three jobs of M1, each with its NC file and all selected, so the tree loads J1, J2, J3 in that
// order.
class Order : public BrekkonFixture {
protected:
    void SetUp() override {
        BrekkonFixture::SetUp();
        Jobs({"J1", "J2", "J3"});
        OpenGrid({"J1", "J2", "J3"});
    }
    // Text1[0] takes the extension, Text1[1] the output folder and Text1[3] the order name; the
    // rest stays as the window loaded it.
    void Fill(frmMain& f, const QString& name = "A07") {
        f.Text1[0]->SetText("lst");
        f.Text1[1]->SetText("D:\\Orders");
        f.Text1[3]->SetText(name);
    }
    // With D:\Temp as the fixture makes it, no private folder is used, so the description lies
    // directly in it, as the generator's first log line shows.
    QStringList Description() const { return Lines("Temp/OrvTrfOr.txt"); }
};

TEST_F(Order, OkWritesTheDescriptionInTreeOrderAndCallsTheGenerator) {
    frmMain f;
    f.ShowModeless();
    // Dropping item 3 on item 1 puts J3 first, so the order becomes J3, J1, J2.
    f.SSTree1_DragDrop(f.SSTree1->Item(3), f.SSTree1->Item(1));
    // The blanks around the name are trimmed, so the order file is A07.lst.
    Fill(f, " A07 ");
    // This folder does not exist yet and has a blank in its name; OK creates it, since the
    // generator only writes the file.
    f.Text1[1]->SetText("D:\\Orders\\2026\\Week 51");
    f.OKButton_Click();
    EXPECT_TRUE(prompter->shown.isEmpty()) << Shown().join('\n').toStdString();
    EXPECT_TRUE(f.RetVal());
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(Description(), QStringList({"[Common]", "OrderFile=D:\\Orders\\2026\\Week 51\\A07.lst", "[Program]",
                                          "1=D:\\nc\\J3.lst", "2=D:\\nc\\J1.lst", "3=D:\\nc\\J2.lst"}));
    // The generator got the path and 0, read the same lines and built the order.
    const QStringList log = testkit::ReadAnsi(genLog).split('\n', Qt::SkipEmptyParts);
    // One generate line plus the six description lines.
    ASSERT_GE(log.size(), 7);
    EXPECT_EQ(log[0], "generate D:\\Temp\\OrvTrfOr.txt 0");
    EXPECT_EQ(log.mid(1, 6), Description());
    // The generator's output has one program a line, in tree order.
    EXPECT_EQ(Lines("Orders/2026/Week 51/A07.lst"), QStringList({"D:\\nc\\J3.lst", "D:\\nc\\J1.lst", "D:\\nc\\J2.lst"}));
}

TEST_F(Order, ALongerEarlierDescriptionLeavesNoKeysBehind) {
    // The earlier file has five program keys and an extra section; after OK none of them survives,
    // because the file is replaced whole.
    dir.WriteAnsi("d/Temp/OrvTrfOr.txt", "[Common]\nOrderFile=D:\\old.lst\n[Program]\n1=a\n2=b\n3=c\n4=d\n5=e\n[Other]\nx=1\n");
    frmMain f;
    f.ShowModeless();
    // Removing J2 leaves J1 and J3, renumbered 1 and 2.
    f.SSTree1->Remove(2);
    Fill(f);
    f.OKButton_Click();
    EXPECT_TRUE(f.RetVal()) << Shown().join('\n').toStdString();
    EXPECT_EQ(Description(),
              QStringList({"[Common]", "OrderFile=D:\\Orders\\A07.lst", "[Program]", "1=D:\\nc\\J1.lst", "2=D:\\nc\\J3.lst"}));
}

TEST_F(Order, MissingValuesOrAnEmptyTreeAskForTheParametersAndWriteNothing) {
    dir.WriteAnsi("d/Temp/OrvTrfOr.txt", "[Common]\nOrderFile=D:\\earlier.lst\n");
    // Kept to prove that no case touches the earlier file.
    const QByteArray earlier = testkit::ReadAll(host("Temp/OrvTrfOr.txt"));
    struct Case {
        const char* name;
        const char* ext;
        const char* folder;
        const char* order;
        bool emptyTree;
    } cases[] = {{"empty name", "lst", "D:\\Orders", "", false},
                 {"name of blanks", "lst", "D:\\Orders", "   ", false},
                 {"no extension", " ", "D:\\Orders", "A07", false},
                 {"no folder", "lst", "", "A07", false},
                 {"empty tree", "lst", "D:\\Orders", "A07", true}};
    // An extension of one blank counts as empty, the same as an empty folder or name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompter->shown.clear();
        frmMain f;
        f.ShowModeless();
        f.Text1[0]->SetText(c.ext);
        f.Text1[1]->SetText(c.folder);
        f.Text1[3]->SetText(c.order);
        if (c.emptyTree) f.SSTree1->Clear();
        // Answers the one Information box that asks for the parameters.
        prompter->QueueMsgBox(rt::vbOK);
        f.OKButton_Click();
        ASSERT_EQ(prompter->shown.size(), 1);
        EXPECT_EQ(prompter->shown[0].title, "Information");
        EXPECT_TRUE(prompter->shown[0].text.startsWith("Please fill in"));
        EXPECT_FALSE(f.RetVal());
        EXPECT_TRUE(f.isVisible());
        f.hide();
    }
    EXPECT_EQ(testkit::ReadAll(host("Temp/OrvTrfOr.txt")), earlier);
    // Neither the output folder nor a generator log exists, so OK stopped before writing or
    // calling anything.
    EXPECT_FALSE(QFileInfo::exists(host("Orders")));
    EXPECT_FALSE(QFileInfo::exists(genLog));
}

TEST_F(Order, AGeneratorResultOfZeroKeepsTheWindowOpenWithAMessage) {
    struct Case {
        const char* name;
        const char* result; // NCSUITE_ORDERGEN_RESULT, "" for the generator's own
        bool missingProgram;
        bool ok;
    } cases[] = {{"a listed file is missing", "", true, false},
                 {"low 16 bits zero", "65536", false, false},
                 {"low 16 bits set", "65537", false, true},
                 {"zero", "0", false, false}};
    // 65536 is 0x10000: it is non-zero, yet its low 16 bits are 0, so the call counts as a
    // failure. 65537 leaves 1 in those bits and succeeds.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompter->shown.clear();
        if (*c.result)
            qputenv("NCSUITE_ORDERGEN_RESULT", c.result);
        else
            qunsetenv("NCSUITE_ORDERGEN_RESULT");
        // Removed before the window loads, so the tree lists only J1 and J3.
        if (c.missingProgram) QFile::remove(host("nc/J2.lst"));
        frmMain f;
        f.ShowModeless();
        if (c.missingProgram) {
            // Listed at load, gone before OK.
            EXPECT_EQ(f.SSTree1->Count(), 2);
            // Puts the removed file back into the tree by its full path, so the generator finds a
            // listed program missing and returns 0.
            f.SSTree1->Add(QString(), "gone", "J2.lst").SetValue("D:\\nc\\J2.lst");
        }
        Fill(f);
        if (!c.ok) prompter->QueueMsgBox(rt::vbOK);
        f.OKButton_Click();
        EXPECT_EQ(f.RetVal(), c.ok);
        EXPECT_EQ(f.isVisible(), !c.ok);
        if (!c.ok) {
            ASSERT_EQ(prompter->shown.size(), 1);
            EXPECT_TRUE(prompter->shown[0].text.startsWith("The order generator did not build the machine order."))
                << prompter->shown[0].text.toStdString();
            EXPECT_EQ(prompter->shown[0].title, "Information");
        } else {
            EXPECT_TRUE(prompter->shown.isEmpty()) << Shown().join('\n').toStdString();
        }
        f.hide();
        // Restores J2 for the next case.
        if (c.missingProgram) dir.Write("d/nc/J2.lst", "%\nM30\n");
    }
}

TEST_F(Order, AMissingOrBrokenGeneratorShowsTheRunGenerateBox) {
    const QString lib = host("Apps/Marbrin/AddIns/Brekkon/TrumpfOrderDll.so");
    const QString saved = dir.File("saved.so");
    ASSERT_TRUE(QFile::rename(lib, saved));
    struct Case {
        const char* name;
        QByteArray content; // empty: no file
        int number;
    } cases[] = {{"missing", {}, 53}, {"not a library", "not an ELF file", 48}};
    // 53 when the file is absent, raised before any load; 48 when dlopen rejects the file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(lib);
        if (!c.content.isEmpty()) dir.Write("d/Apps/Marbrin/AddIns/Brekkon/TrumpfOrderDll.so", c.content);
        prompter->shown.clear();
        frmMain f;
        f.ShowModeless();
        Fill(f);
        prompter->QueueMsgBox(rt::vbOK);
        f.OKButton_Click();
        ASSERT_EQ(prompter->shown.size(), 1);
        EXPECT_EQ(prompter->shown[0].title, "Brekkon / mdlWinApi / RunGenerate");
        // The box text begins with the error number and CR LF.
        EXPECT_TRUE(prompter->shown[0].text.startsWith(QString::number(c.number) + "\r\n"))
            << prompter->shown[0].text.toStdString();
        EXPECT_FALSE(f.RetVal());
        EXPECT_TRUE(f.isVisible());
        f.hide();
    }
    // A library without generate(): this test program's own libraries have none; a copy of the
    // shipped add-in texts' folder holds no such library either, so take a system one.
    QFile::remove(lib);
    // zlib loads as a library but exports no generate, which gives error 453.
    const char* candidates[] = {"/lib/x86_64-linux-gnu/libz.so.1", "/usr/lib/x86_64-linux-gnu/libz.so.1",
                                "/lib/aarch64-linux-gnu/libz.so.1", "/usr/lib/aarch64-linux-gnu/libz.so.1"};
    for (const char* c : candidates)
        if (QFileInfo(c).isFile() && QFile::copy(c, lib)) break;
    // Checked only where one of these copies succeeded.
    if (QFileInfo(lib).isFile()) {
        prompter->shown.clear();
        prompter->QueueMsgBox(rt::vbOK);
        EXPECT_FALSE(Brekkon::mdlWinApi::RunGenerate("D:\\Temp\\OrvTrfOr.txt"));
        ASSERT_EQ(prompter->shown.size(), 1);
        EXPECT_TRUE(prompter->shown[0].text.startsWith("453\r\n")) << prompter->shown[0].text.toStdString();
    }
    // No case reached generate, so the log was never written.
    EXPECT_FALSE(QFileInfo::exists(genLog));
}

namespace {
// Counts this process's open descriptors by listing /proc/self/fd and skipping . and ..; the
// listing's own descriptor is counted alike on every call.
int openFiles() {
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') ++n;
        ::closedir(d);
    }
    return n;
}
} // namespace

TEST_F(Order, GeneratorCallsLeaveNoFilesOpen) {
    // The generator links its own file layer and is loaded and unloaded by every
    // call: what that layer opens must go with it.
    frmMain f;
    f.ShowModeless();
    Fill(f);
    f.OKButton_Click();
    ASSERT_TRUE(f.RetVal()) << Shown().join('\n').toStdString();
    // Counted after a first full OK, so only what later calls leave open shows as a difference.
    const int before = openFiles();
    // Twenty more rounds of load, call and unload on the description the OK wrote.
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(Brekkon::mdlWinApi::RunGenerate("D:\\Temp\\OrvTrfOr.txt"));
    EXPECT_EQ(openFiles(), before);
}

TEST_F(Order, ADescriptionThatCannotBeReplacedStopsWithTheOkBox) {
    dir.WriteAnsi("d/Temp/OrvTrfOr.txt", "[Common]\nOrderFile=D:\\earlier.lst\n");
    const QString file = host("Temp/OrvTrfOr.txt");
    const QByteArray earlier = testkit::ReadAll(file);
    // With the file read-only, its replacement fails: error 75 from mdlOrderFile, the old bytes
    // are kept and the generator is never called.
    QFile::setPermissions(file, QFileDevice::ReadOwner);
    frmMain f;
    f.ShowModeless();
    Fill(f);
    prompter->QueueMsgBox(rt::vbOK);
    f.OKButton_Click();
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ASSERT_EQ(prompter->shown.size(), 1);
    EXPECT_EQ(prompter->shown[0].title, "Brekkon / mdlOrderFile / OKButton_Click");
    EXPECT_TRUE(prompter->shown[0].text.startsWith("75\r\n"));
    EXPECT_EQ(testkit::ReadAll(file), earlier);
    EXPECT_FALSE(f.RetVal());
    EXPECT_FALSE(QFileInfo::exists(genLog));
    // A link in the file's place is not followed.
    QFile::remove(file);
    const QString elsewhere = dir.Write("elsewhere.txt", "keep");
    // lstat sees the link, not a plain file, so OK refuses it and the link's target keeps its
    // text.
    ASSERT_TRUE(QFile::link(elsewhere, file));
    prompter->QueueMsgBox(rt::vbOK);
    f.OKButton_Click();
    ASSERT_EQ(prompter->shown.size(), 2);
    EXPECT_EQ(prompter->shown[1].title, "Brekkon / mdlOrderFile / OKButton_Click");
    EXPECT_EQ(testkit::ReadAll(elsewhere), "keep");
}

TEST_F(Order, ATempFolderThatOthersWriteGetsAPrivateFolder) {
    const QString shared = dir.Mkdir("d/Temp");
    ::chmod(QFile::encodeName(shared).constData(), 01777);
    // Mode 01777, as on a shared /tmp, lets others write, so a private folder is needed.
    const QString mine = QStringLiteral("D:\\Temp\\Brekkon-%1").arg(::geteuid());
    EXPECT_EQ(Brekkon::mdlOrderFile::GetOrderFilePath(), mine + "\\OrvTrfOr.txt");
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(host(QStringLiteral("Temp/Brekkon-%1").arg(::geteuid()))).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Only the owner may enter, read or write it.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    frmMain f;
    f.ShowModeless();
    Fill(f);
    f.OKButton_Click();
    EXPECT_TRUE(f.RetVal()) << Shown().join('\n').toStdString();
    EXPECT_EQ(Lines(QStringLiteral("Temp/Brekkon-%1/OrvTrfOr.txt").arg(::geteuid())).value(1), "OrderFile=D:\\Orders\\A07.lst");
    // Nothing is written into the shared folder itself.
    EXPECT_FALSE(QFileInfo::exists(host("Temp/OrvTrfOr.txt")));

    // A folder of that name that others may enter, or a link, is refused.
    const QString folder = host(QStringLiteral("Temp/Brekkon-%1").arg(::geteuid()));
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    // 0755 leaves group and other bits set, so the folder is not private and raises error 75.
    EXPECT_EQ(testkit::ErrorOf([] { Brekkon::mdlOrderFile::GetOrderFilePath(); }), 75);
    QDir(folder).removeRecursively();
    // A link with that name is not a folder to lstat and is refused the same way.
    ASSERT_TRUE(QFile::link(dir.Mkdir("planted"), folder));
    EXPECT_EQ(testkit::ErrorOf([] { Brekkon::mdlOrderFile::GetOrderFilePath(); }), 75);
    ::chmod(QFile::encodeName(shared).constData(), 0700);
}

TEST_F(Order, ValuesAreQuotedAsTheIniWriterDoesAndLineBreaksRefused) {
    // The first value has quotes only inside and stays as it is. "\"q" begins with a quote and is
    // wrapped in one more pair, so a reader that strips an outer pair, as the generator does, gets
    // it back.
    const QByteArray text = Brekkon::mdlOrderFile::OrderFileText("D:\\o\\\"x\".lst", {"D:\\nc\\a b.lst", "\"q"});
    EXPECT_EQ(text, QByteArray("[Common]\r\nOrderFile=D:\\o\\\"x\".lst\r\n[Program]\r\n1=D:\\nc\\a b.lst\r\n2=\"\"q\"\r\n"));
    // The CR LF would make the rest read as a key 2 of its own, so the value raises error 5.
    EXPECT_EQ(testkit::ErrorOf([] { Brekkon::mdlOrderFile::OrderFileText("D:\\o.lst", {"D:\\a\r\n2=D:\\b"}); }), 5);
}
