// The program list and the add-in list: records, keys, derived properties
// and their XML table files.
#include <QFile>

#include "LauncherFixture.h"
#include "launcher/clsAddIn.h"
#include "launcher/clsProgram.h"

namespace {

// ExeFile is the first token up to ".exe" followed by a blank, a quote or the end, in any case.
// ".exe.d" and ".exe.bak" do not end it. CfgFile is looked for only after the exe. For example,
// "mill.cfg mastercam.exe" gives the whole string as ExeFile and an empty CfgFile.
TEST(ProgramRecord, ExeFileAndCfgFileFromThePath) {
    struct Case {
        const char* path;
        const char* exe;
        const char* cfg;
    };
    const Case cases[] = {
        {"\"C:\\A B\\prog.exe\" /x", "C:\\A B\\prog.exe", ""},
        {"C:\\prog.EXE", "C:\\prog.EXE", ""},
        {"C:\\prog.exe /x", "C:\\prog.exe", ""},
        {"C:\\tools\\prog", "", ""},
        {"", "", ""},
        {"\"C:\\m\\mastercam.exe\" \"C:\\m\\mill.cfg\"", "C:\\m\\mastercam.exe", "C:\\m\\mill.cfg"},
        {"C:\\m\\mastercam.exe C:\\m\\Mill.CFG /more", "C:\\m\\mastercam.exe", "C:\\m\\Mill.CFG"},
        {"C:\\m\\mill.cfg C:\\m\\mastercam.exe", "C:\\m\\mill.cfg C:\\m\\mastercam.exe", ""},
        {"\"C:\\m\\mastercam.exe\"", "C:\\m\\mastercam.exe", ""},
        // a folder whose name holds ".exe" or ".cfg"
        {"D:\\MC.exe.d\\Prog1.exe D:\\MC.cfg", "D:\\MC.exe.d\\Prog1.exe", "D:\\MC.cfg"},
        {"\"D:\\My MC.exe.d\\Prog1.exe\" \"D:\\My MC.cfg.d\\Prog1.cfg\" \"$(FullFile)\"", "D:\\My MC.exe.d\\Prog1.exe",
         "D:\\My MC.cfg.d\\Prog1.cfg"},
        // a plain path with blanks, unquoted, as before
        {"C:\\Program Files\\mc\\Prog1.exe C:\\Program Files\\mc\\Prog1.cfg \"$(FullFile)\"", "C:\\Program Files\\mc\\Prog1.exe",
         "C:\\Program Files\\mc\\Prog1.cfg"},
        {"D:\\My MC.exe.d\\Prog1.exe D:\\MC.cfg", "D:\\My MC.exe.d\\Prog1.exe", "D:\\MC.cfg"},
        {"\"C:\\m\\Prog1.exe\" C:\\My cfg\\Prog1.cfg", "C:\\m\\Prog1.exe", "C:\\My cfg\\Prog1.cfg"},
        {"C:\\m\\mastercam.exe.bak", "", ""},
    };
    for (const Case& c : cases) {
        clsProgram p;
        p.SetPath(c.path);
        EXPECT_EQ(p.ExeFile(), c.exe) << c.path;
        EXPECT_EQ(p.CfgFile(), c.cfg) << c.path;
        // Property names are matched without regard to case.
        EXPECT_EQ(p.Property("exefile").ToString(), c.exe); // read-only properties by name
    }
    clsProgram p;
    // A read-only property refuses a write with error 383.
    EXPECT_EQ(testkit::ErrorOf([&] { p.SetProperty("ExeFile", "x"); }), 383);
    // Keys lists the row fields in their XML order, and Section is the table's name.
    EXPECT_EQ(clsPrograms().Keys(), "Key;ProgramType;Path;WinStyle;Title;ClassName");
    EXPECT_EQ(clsPrograms().Section(), "Programs");
    EXPECT_EQ(clsAddIns().Keys(), "Key;IsDll;ProgramCall;ShowInForm;Picture;Extensions;FullFile;Template;WinStyle;CallMode");
    EXPECT_EQ(clsAddIns().Section(), "AddIns");
}

// "WORD" repeats "Word" in another case, so it is dropped and the first row's path and WinStyle 3
// are kept, leaving 3 records. Sort("Key", false) puts Word first (descending), and lookups by key
// still work after the sort.
TEST_F(LauncherTest, ProgramListKeepsTheFirstOfAKeyAndFindsItAfterSort) {
    programsXml(row("Word", "Word", "C:\\w.exe", 3) + row("WORD", "Excel", "C:\\x.exe") + row("Acad", "Acad") +
                    row("Cad2", "Acad"),
                "<Table>Other<Row><A>1</A></Row></Table>");
    clsPrograms list;
    list.Load(settingsFolder + "\\Progams.xml");
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Item("word")->ProgramType(), "Word");
    EXPECT_EQ(list.Item("word")->WinStyle(), 3);
    EXPECT_TRUE(list.Sort("Key", false));
    EXPECT_EQ(list.Item(1)->Key(), "Word");
    EXPECT_EQ(list.Item("Word")->Path(), "C:\\w.exe");
    EXPECT_EQ(list.Item("cad2")->Key(), "Cad2");

    // the add of a taken key is left out; a save keeps the other tables
    auto taken = list.NewObject();
    // "ACAD" clashes with Acad regardless of case, so Add refuses it.
    taken->SetKey("ACAD");
    EXPECT_FALSE(list.Add(taken));
    list.Remove("cad2");
    // The save writes the sorted order (Word, Acad after Cad2 is removed) and carries the
    // unrelated Other table over unchanged.
    list.Save(settingsFolder + "\\Progams.xml");
    const QString text = QString::fromUtf8(testkit::ReadAll(settingsHost + "/Progams.xml"));
    EXPECT_TRUE(text.contains("<Table>Other<Row><A>1</A></Row></Table>")) << qPrintable(text);
    clsPrograms again;
    again.Load(settingsFolder + "\\Progams.xml");
    ASSERT_EQ(again.Count(), 2);
    EXPECT_EQ(again.Item(1)->Key(), "Word");
    EXPECT_EQ(again.Item(2)->Key(), "Acad");
    EXPECT_TRUE(boxes().isEmpty());
}

// A missing file and a damaged one both load as an empty list, with no box, and the damaged file
// is not rewritten.
TEST_F(LauncherTest, ProgramListOfAMissingOrDamagedFileIsEmptyAndTheFileStays) {
    clsPrograms list;
    list.Load(settingsFolder + "\\Progams.xml");
    EXPECT_EQ(list.Count(), 0);
    const QByteArray damaged = "<Tables>Tables<Table>Programs<Row><Key>W";
    const QString file = dir.Write("c/Docs/Marbrin/AddIns/Tavrel/Progams.xml", damaged);
    list.Load(settingsFolder + "\\Progams.xml");
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(testkit::ReadAll(file), damaged);
    EXPECT_TRUE(boxes().isEmpty());
}

TEST_F(LauncherTest, AddInListReadsTheJobManagersRows) {
    dir.WriteAnsi("c/Docs/Marbrin/marbrin.cfg", "[FSO]\nActive=1\nFoldersActive=1\n");
    dir.Write(
        "c/Docs/Marbrin/AddIns.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Tables>Tables<Table>AddIns"
        "<Row><Key>Report</Key><IsDll>1</IsDll><ProgramCall>C:\\AddIns\\Report.dll</ProgramCall><ShowInForm>1</ShowInForm>"
        "<Picture></Picture><Extensions></Extensions><FullFile></FullFile><Template></Template><WinStyle>1</WinStyle>"
        "<CallMode>0</CallMode></Row>"
        "<Row><Key>Word</Key><IsDll>0</IsDll><ProgramCall>\"C:\\Suite\\Tavrel.exe\" Word;$(FullFileJob)</ProgramCall>"
        "<ShowInForm>0</ShowInForm><Picture>C:\\p\\Word.bmp</Picture><Extensions>doc</Extensions>"
        "<FullFile>$(DirJob)\\$(FileName).doc</FullFile><Template></Template><WinStyle>3</WinStyle><CallMode>0</CallMode></Row>"
        "</Table></Tables>\n");
    clsAddIns list;
    list.Load("C:\\Docs\\Marbrin\\AddIns.xml");
    ASSERT_EQ(list.Count(), 2);
    // Keys are found regardless of case. ClassName is derived from the ProgramCall's file,
    // Report.dll giving Report.IFace, and reads the same through Property.
    const auto report = list.Item("report");
    EXPECT_EQ(report->IsDll(), 1);
    EXPECT_TRUE(report->ShowInForm());
    EXPECT_EQ(report->ClassName(), "Report.IFace");
    EXPECT_EQ(report->Property("ClassName").ToString(), "Report.IFace");
    EXPECT_EQ(list.Item("Word")->WinStyle(), 3);
    EXPECT_EQ(list.Item("Word")->Extensions(), "doc");
    EXPECT_TRUE(boxes().isEmpty());
}

} // namespace
