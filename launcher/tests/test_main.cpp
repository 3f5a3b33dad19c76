// Main: the start-up checks in their order, the switches, the launch string,
// the program record and the dispatch by program type to the openers.
#include <QFile>

#include "LauncherFixture.h"
#include "launcher/clsProgram.h"
#include "lib/ExitCodes.h"
#include "platform/process/Process.h"
#include "platform/rt/Prompter.h"

namespace {

// What an opener received, one line per call.
struct Calls {
    // Each opener call appends one line, so a test compares the whole list to check both which
    // opener ran and that it ran exactly once.
    QStringList lines;
    // Writes the opener name, then the record's key, type, class name and path joined by '|', then
    // '; ' and the arguments joined by ', '. An empty argument still leaves its separator, as in
    // 'x.xls, )'.
    void record(const QString& opener, const clsProgram& p, const QStringList& args) {
        lines << opener + "(" + p.Key() + "|" + p.ProgramType() + "|" + p.ClassName() + "|" + p.Path() + "; " + args.join(", ") +
                     ")";
    }
};

// Fixture for Main's dispatch. recordAll patches the shared program-type table with recording
// openers, so no application is reached and each dispatch leaves one line in calls.
class MainTest : public LauncherTest {
protected:
    Calls calls;
    // Recording openers in every row.
    void recordAll() {
        // ProgramTypes returns a reference to the shared table, so the assignments below change
        // the openers that Main later looks up.
        auto& types = launcher::ProgramTypes();
        for (const auto& r : types.Rows()) {
            // The row is fetched again through Find to get a modifiable entry; its key comes from
            // Rows itself, so the lookup is expected to succeed.
            launcher::ProgramType& t = *types.Find(r.keyText);
            // The key is copied into each lambda by value, so every opener records the name of its
            // own row after the loop has moved on.
            const QString k = t.keyText;
            // Every recording opener returns true, so Main sees success and the recorded line is
            // the only trace of the dispatch.
            t.openDocumentArgument = [this, k](clsProgram& p, const QString& doc, const QString& arg) {
                calls.record(k + ".open", p, {doc, arg});
                return true;
            };
            t.openDocument = [this, k](clsProgram& p, const QString& doc) {
                calls.record(k + ".open", p, {doc});
                return true;
            };
            t.add = [this, k](clsProgram& p, const QString& doc, const QString& f3, const QString& f4) {
                calls.record(k + ".add", p, {doc, f3, f4});
                return true;
            };
            t.import = [this, k](clsProgram& p, const QString& doc, const QString& f3, const QString& f4) {
                calls.record(k + ".import", p, {doc, f3, f4});
                return true;
            };
            // The two int16_t numbers are printed as decimals, which lets the cases check how Main
            // turned field text into 16-bit values.
            t.openSolidWorks = [this, k](clsProgram& p, const QString& doc, int16_t f2, const QString& f3, int16_t f4,
                                         const QString& f5) {
                calls.record(k + ".open", p, {doc, QString::number(f2), f3, QString::number(f4), f5});
                return true;
            };
        }
    }
    // Builds the expected 'title|text' form of the unknown-key box, with the offending argument in
    // quotes and \r\n as the line end.
    static QString keyErr(const QString& arg) {
        return "Tavrel - Information|The program key or program type '" + arg +
               "' is not known.\r\nCheck the call line, or the program list of the configuration (Tavrel /c).";
    }
};

// The start-up checks run in the order settings file, country code, resource file. Each failure
// returns exitMissing with exactly one box and stops before any opener runs.
TEST_F(MainTest, FailedChecksEndWithTheirMessage) {
    recordAll();
    // Removing the settings file makes the first check fail, before the country is read.
    QFile::remove(settingsHost + "/Tavrel.ini");
    EXPECT_EQ(mdlMain::Main("word;C:\\job\\a.doc;4711"), lib::exitMissing);
    EXPECT_EQ(boxes(), QStringList{"Tavrel /  / Main|Ini file:' " + settingsFolder + "\\Tavrel.ini' does not exist!"});

    // An empty Country value passes the file check but fails the country check; the box shows the
    // empty code between the quotes.
    settingsIni("[Tavrel]\nCountry=\n");
    EXPECT_EQ(mdlMain::Main("word;C:\\job\\a.doc;4711"), lib::exitMissing);
    EXPECT_EQ(boxes(), QStringList{"Tavrel /  / Main|Country code:' ' does not exist!"});

    // a country without its own resource file takes the 044 file, without a message
    settingsIni("[Tavrel]\nCountry=49\n");
    // With the fallback resource file present the launch goes through, and one opener call is
    // recorded.
    EXPECT_EQ(mdlMain::Main("word;C:\\job\\a.doc;4711"), lib::exitDone);
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_EQ(calls.lines.size(), 1);

    // Once the fallback file is gone, the country set above has no resource file left, so the
    // third check fails.
    QFile::remove(installHost + "/ResStr/Tavrel.044");
    EXPECT_EQ(mdlMain::Main("word;C:\\job\\a.doc;4711"), lib::exitMissing);
    EXPECT_EQ(boxes(), QStringList{"Tavrel /  / Main|Resourcen file:' " + install + "\\ResStr\\Tavrel.044' does not exist!"});
    EXPECT_EQ(calls.lines.size(), 1); // nothing opened after a failed check
}

// The launch line is split at ';' into key, document and further fields. The record found by the
// key decides which type's opener receives them.
TEST_F(MainTest, LaunchStringReachesTheOpenerOfTheRecordsType) {
    recordAll();
    // no Progams.xml: the default records
    mdlMain::Main("word;C:\\job\\a.doc;4711");
    EXPECT_EQ(calls.lines, QStringList{"Word.open(Word|Word|Word.Application|; C:\\job\\a.doc, 4711)"});
    EXPECT_FALSE(QFile::exists(settingsHost + "/Progams.xml")); // defaults are not saved
    calls.lines.clear();

    // a configured record, found by its key in any case; blanks around fields go
    programsXml(row("WORD", "Word", "C:\\Office\\winword.exe", 3, "Microsoft Word", "Word.Application.16") +
                row("Cad", "acad", "\"C:\\Acad\\acad.exe\" \"$(FullFile)\"", 1, "AutoCAD") + row("Odd", "Nonsense") +
                row("Mc", "MasterCam", "C:\\mc\\mastercam.exe"));
    // Each case pairs a launch line with the one call it must produce.
    struct Case {
        const char* line;
        const char* call;
    };
    // Extra fields beyond what an opener takes are dropped, and a missing field arrives as an
    // empty string. The record's type, not its key, picks the opener: key 'Cad' with type 'acad'
    // reaches Acad. A configured class name replaces the default one. For the two-number opener,
    // 1.5 and 2.5 both give 2, '-0.5x' gives 0 and a missing number gives 0. TopSolid's field 2 in
    // any case picks add or import, and any other word picks the plain open with only the
    // document.
    const Case cases[] = {
        {"word ; D:\\Jobs\\A 1.doc ; 12 ; extra",
         "Word.open(WORD|Word|Word.Application.16|C:\\Office\\winword.exe; D:\\Jobs\\A 1.doc, 12)"},
        {"cad;D:\\Jobs\\a.dwg", "Acad.open(Cad|acad||\"C:\\Acad\\acad.exe\" \"$(FullFile)\"; D:\\Jobs\\a.dwg)"},
        {"Excel;x.xls", "Excel.open(Excel|Excel|Excel.Application|; x.xls, )"},
        {"outlook", "Outlook.open(Outlook|Outlook|Outlook.Application|; , )"},
        {"mc;D:\\j.mc9;D:\\NC\\", "MasterCam.open(Mc|MasterCam||C:\\mc\\mastercam.exe; D:\\j.mc9, D:\\NC\\)"},
        {"Inventor;p.ipt", "Inventor.open(Inventor|Inventor|Inventor.Application|; p.ipt)"},
        {"solidedge;p.par", "SolidEdge.open(SolidEdge|SolidEdge|SolidEdge.Application|; p.par)"},
        // SolidWorks: field 2 chooses the opener, numbers to 16 bits with halves to even
        {"SolidWorks;a.sldasm;add;p1;p2", "SolidWorks.add(SolidWorks|SolidWorks|SldWorks.Application|; a.sldasm, p1, p2)"},
        {"SolidWorks;a.sldprt;2;x;1.5;y", "SolidWorks.open(SolidWorks|SolidWorks|SldWorks.Application|; a.sldprt, 2, x, 2, y)"},
        {"SolidWorks;a.sldprt;2.5;;-0.5x", "SolidWorks.open(SolidWorks|SolidWorks|SldWorks.Application|; a.sldprt, 2, , 0, )"},
        {"SolidWorks;a.sldprt", "SolidWorks.open(SolidWorks|SolidWorks|SldWorks.Application|; a.sldprt, 0, , 0, )"},
        {"TopSolid;a.top;ADD;c1;c2", "TopSolid.add(TopSolid|TopSolid|TopSolid.Application|; a.top, c1, c2)"},
        {"TopSolid;a.top;import;g.dxf;p", "TopSolid.import(TopSolid|TopSolid|TopSolid.Application|; a.top, g.dxf, p)"},
        {"TopSolid;a.top;other;z", "TopSolid.open(TopSolid|TopSolid|TopSolid.Application|; a.top)"},
    };
    // Each case's launch line is streamed on failure, so a broken row names itself.
    for (const Case& k : cases) {
        EXPECT_EQ(mdlMain::Main(k.line), lib::exitDone) << k.line;
        EXPECT_EQ(calls.lines, QStringList{k.call}) << k.line;
        calls.lines.clear();
    }
    EXPECT_TRUE(boxes().isEmpty());
}

// Main turns an opener's false into an exit code. exitMissing means the named document does not
// exist, exitFailed covers every other failure, and an opener that returns true gives exitDone
// even when the file is missing.
TEST_F(MainTest, AnOpenerThatFailsEndsTheRunNonZero) {
    recordAll();
    // the opener has shown its box; the code tells a document that is not there from other failures
    launcher::ProgramTypes().Find("Word")->openDocumentArgument = [](clsProgram&, const QString&, const QString&) {
        return false;
    };
    // Creating the file makes the second case fail with the document present, which separates
    // exitFailed from exitMissing; a launch with no document at all also gives exitFailed.
    dir.Write("c/job/a.doc", "x");
    struct Case {
        const char* line;
        int code;
    } cases[] = {
        {"Word;C:\\job\\missing.doc;1", lib::exitMissing},
        {"Word;C:\\job\\a.doc;1", lib::exitFailed},
        {"Word", lib::exitFailed},
        {"Excel;C:\\job\\missing.xls", lib::exitDone}, // an opener that managed without it
    };
    for (const Case& k : cases) EXPECT_EQ(mdlMain::Main(k.line), k.code) << k.line;
}

// Unknown keys, records whose type has no row, and types without a default record all show the
// same information box, and no opener runs.
TEST_F(MainTest, UnknownKeysAndTypesShowTheKeyMessage) {
    recordAll();
    // 'Odd' has an unknown type, and 'Lt' is a configured record of type AcLt, used at the end.
    programsXml(row("Odd", "Nonsense") + row("Lt", "AcLt"));
    struct Case {
        const char* line;
        const char* argument;
    };
    // AcLt and MasterCam have no default record; an empty line is an empty key, a refused command line
    for (const Case& k : {Case{"nothing;x", "nothing"}, Case{"", ""}, Case{"   ", ""}, Case{"Odd;x", "Nonsense"},
                          Case{"AcLt;x.dwg", "AcLt"}, Case{"MasterCam;x", "MasterCam"}, Case{"/x", "/x"}}) {
        // A non-empty argument gives exitMissing. The empty and the blank line both give
        // exitUsage, because blanks are trimmed down to an empty key.
        EXPECT_EQ(mdlMain::Main(k.line), *k.argument ? lib::exitMissing : lib::exitUsage) << k.line;
        // The prompter's list is copied first, so the style can still be checked after boxes() has
        // read the same entries. For 'Odd;x' the box names the type 'Nonsense', not the key.
        const auto shown = prompter->shown;
        EXPECT_EQ(boxes(), QStringList{keyErr(k.argument)}) << k.line;
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].style, rt::vbInformation | rt::vbSystemModal);
    }
    EXPECT_TRUE(calls.lines.isEmpty());
    // a configured AcLt record goes to the AutoCAD opener
    mdlMain::Main("lt;x.dwg");
    // Through the configured record, the AcLt type reaches its own opener; the record's empty
    // class name and path stay empty.
    EXPECT_EQ(calls.lines, QStringList{"AcLt.open(Lt|AcLt||; x.dwg)"});
}

// Without recordAll the rows keep openers that are not set. Main reports this in its own box,
// naming the missing opener, and returns exitFailed.
TEST_F(MainTest, FailuresEndInMainsBoxAndStartNothing) {
    // no link built: the row's opener is missing
    EXPECT_EQ(mdlMain::Main("Word;a.doc;1"), lib::exitFailed);
    QStringList shown = boxes();
    ASSERT_EQ(shown.size(), 1);
    // The box text starts with the number Main reports, then \r\n, then the message.
    EXPECT_TRUE(shown[0].startsWith("Tavrel - [Main]|5\r\n")) << qPrintable(shown[0]);
    EXPECT_TRUE(shown[0].contains("mdlWord.WordAppDocumentOpen"));

    recordAll();
    // a SolidWorks number outside 16 bits
    for (const char* line : {"SolidWorks;a.sldprt;32768;x;1", "SolidWorks;a.sldprt;1;x;-40000"}) {
        prompter->shown.clear();
        EXPECT_EQ(mdlMain::Main(line), lib::exitFailed);
        EXPECT_EQ(prompter->shown.size(), 1);
        EXPECT_EQ(prompter->shown.value(0).title, "Tavrel - [Main]");
        EXPECT_EQ(prompter->shown.value(0).text, "6\r\nOverflow");
        EXPECT_EQ(prompter->shown.value(0).style, rt::vbCritical | rt::vbSystemModal);
        boxes();
    }
    EXPECT_TRUE(calls.lines.isEmpty());
}

// A program list that does not parse is not rewritten. The default records serve the launch, and
// no box is shown.
TEST_F(MainTest, MissingOrDamagedProgramListLaunchesWithDefaults) {
    recordAll();
    // The XML stops inside an unclosed Row, so the file cannot be read as a table.
    const QByteArray damaged = "<?xml version=\"1.0\"?>\n<Tables>Tables<Table>Programs<Row><Key>Word</Key>";
    const QString file = dir.Write("c/Docs/Marbrin/AddIns/Tavrel/Progams.xml", damaged);
    mdlMain::Main("Word;a.doc;7");
    EXPECT_EQ(calls.lines, QStringList{"Word.open(Word|Word|Word.Application|; a.doc, 7)"});
    EXPECT_EQ(testkit::ReadAll(file), damaged); // untouched
    EXPECT_TRUE(boxes().isEmpty());
}

// The configuration switch runs the remaining install checks, then the window stub, which counts
// its calls and returns false.
TEST_F(MainTest, SwitchesRunTheConfigurationChecks) {
    int shown = 0;
    launcher::ConfigurationWindow() = [&] {
        ++shown;
        return false;
    };
    // blanks and letter case do not matter; "/c" creates the layout folder
    EXPECT_EQ(mdlMain::Main(" /C "), lib::exitDone);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(QFileInfo(settingsHost + "/Layout").isDir());
    EXPECT_TRUE(boxes().isEmpty());

    // the further checks: help, picture (the language file has no message)
    QFile::remove(installHost + "/ResPic/tb_24x24.bmp");
    // A failed picture check returns exitMissing and the window is not opened, so shown stays at
    // 1.
    EXPECT_EQ(mdlMain::Main("/c"), lib::exitMissing);
    EXPECT_EQ(boxes(), QStringList{"Tavrel /  / Main|Picturefile:' " + install + "\\ResPic\\tb_24x24.bmp' does not exist!"});
    // With the help file also gone, the help box appears instead of the picture box, so help is
    // checked before the picture.
    QFile::remove(installHost + "/ResHelp/Tavrel_044.chm");
    mdlMain::Main("/c");
    EXPECT_EQ(boxes(), QStringList{"Tavrel /  / Main|Helpfile:' " + install + "\\ResHelp\\Tavrel_044.chm' does not exist!"});
    EXPECT_EQ(shown, 1);
}

// When another holder owns the instance named by InstanceName, both /c and /R return exitRunning
// before any file check. No box appears and the window is not opened.
TEST_F(MainTest, ASecondConfigurationRunEndsSilently) {
    // another instance of this program for this user holds the configuration
    proc::SingleInstance other(mdlMain::InstanceName());
    ASSERT_TRUE(other.Acquire());
    int shown = 0;
    launcher::ConfigurationWindow() = [&] {
        ++shown;
        return true;
    };
    QFile::remove(installHost + "/ResHelp/Tavrel_044.chm"); // its check would speak
    EXPECT_EQ(mdlMain::Main("/c"), lib::exitRunning);
    EXPECT_EQ(mdlMain::Main("/R"), lib::exitRunning);
    EXPECT_EQ(shown, 0);
    EXPECT_TRUE(boxes().isEmpty());
    // This run never took the instance, so ConfigurationRunning stays false.
    EXPECT_FALSE(launcher::ConfigurationRunning());
}

// A window stub that returns true leaves the configuration running. The instance stays taken until
// EndConfigurationRun releases it.
TEST_F(MainTest, AnOpenConfigurationHoldsTheInstance) {
    launcher::ConfigurationWindow() = [] { return true; };
    mdlMain::Main("/c");
    EXPECT_TRUE(launcher::ConfigurationRunning());
    proc::SingleInstance second(mdlMain::InstanceName());
    EXPECT_FALSE(second.Acquire());
    launcher::EndConfigurationRun();
    EXPECT_TRUE(second.Acquire());
}

// /r deletes only frmMain.dsl and Tavrel.ini inside Layout, keeps other files there and the
// settings file beside it, then opens the window once.
TEST_F(MainTest, ResetDeletesLayoutsThenConfigures) {
    int shown = 0;
    launcher::ConfigurationWindow() = [&] {
        ++shown;
        return false;
    };
    for (const char* f : {"Layout/frmMain.dsl", "Layout/Tavrel.ini", "Layout/keep.txt"})
        dir.Write("c/Docs/Marbrin/AddIns/Tavrel/" + QString(f), "x");
    mdlMain::Main("/r");
    EXPECT_FALSE(QFile::exists(settingsHost + "/Layout/frmMain.dsl"));
    EXPECT_FALSE(QFile::exists(settingsHost + "/Layout/Tavrel.ini"));
    EXPECT_TRUE(QFile::exists(settingsHost + "/Layout/keep.txt"));
    EXPECT_TRUE(QFile::exists(settingsHost + "/Tavrel.ini")); // the settings file is no layout
    EXPECT_EQ(shown, 1);

    // a layout file that cannot be deleted ends the reset in Main's box
    dir.Write("c/Docs/Marbrin/AddIns/Tavrel/Layout/frmMain.dsl", "x");
    dir.Write("c/Docs/Marbrin/AddIns/Tavrel/Layout/Tavrel.ini", "x");
    // The held handle on Layout/Tavrel.ini is what makes its deletion fail in the second reset.
    QFile held(settingsHost + "/Layout/Tavrel.ini");
    ASSERT_TRUE(held.open(QIODevice::ReadWrite));
    mdlMain::Main("/r");
    const QStringList shownBoxes = boxes();
    ASSERT_EQ(shownBoxes.size(), 1);
    // The failed reset reports in Main's box, with its number first.
    EXPECT_TRUE(shownBoxes[0].startsWith("Tavrel - [Main]|70\r\n")) << qPrintable(shownBoxes[0]);
    EXPECT_EQ(shown, 1); // no configuration after the failed reset
    // frmMain.dsl is deleted before the held file is reached, so a failure leaves the earlier
    // deletions in place.
    EXPECT_FALSE(QFile::exists(settingsHost + "/Layout/frmMain.dsl"));
}

// GetLaunchPart returns the field at a zero-based index. It trims blanks but not tabs, gives an
// empty string past the last field, and treats quotes as plain text, so index 2 of 'a;"b;c";d' is
// 'c"'.
TEST(LaunchPart, SplitsAtEverySemicolon) {
    struct Case {
        const char* text;
        int index;
        const char* field;
    };
    const Case cases[] = {{"a;b;c", 0, "a"},   {"a;b;c", 2, "c"},         {"a;b;c", 3, ""},
                          {" a ; b ", 1, "b"}, {"a;;c", 1, ""},           {"a;;c", 2, "c"},
                          {"", 0, ""},         {"key", 0, "key"},         {"key", 1, ""},
                          {";", 1, ""},        {"a;\"b;c\";d", 2, "c\""}, {"\tx\t;y", 0, "\tx\t"}};
    for (const Case& c : cases)
        EXPECT_EQ(mdlMain::GetLaunchPart(c.text, static_cast<int16_t>(c.index)), c.field) << c.text << " " << c.index;
}

// CreateFolderPath returns false for an empty path and builds each missing level, including names
// with blanks. It accepts a trailing backslash, returns true for a folder that already exists, and
// takes host paths as well as drive paths.
TEST_F(LauncherTest, CreateFolderPathMakesEveryLevel) {
    EXPECT_FALSE(mdlMain::CreateFolderPath(""));
    EXPECT_TRUE(mdlMain::CreateFolderPath("C:\\A\\B C\\D\\"));
    EXPECT_TRUE(QFileInfo(c + "/A/B C/D").isDir());
    EXPECT_TRUE(mdlMain::CreateFolderPath("C:\\A\\B C\\D")); // exists: nothing to do
    EXPECT_TRUE(mdlMain::CreateFolderPath(dir.File("host/x/y")));
    EXPECT_TRUE(QFileInfo(dir.File("host/x/y")).isDir());
}

} // namespace

namespace {
TEST(ProgramTypeTable, TenRowsWithTheirDefaultsAndDetectors) {
    // Resetting restores the table's openers, so patches made by other tests do not carry over.
    launcher::ResetProgramTypes();
    launcher::ProgramTypeTable& t = launcher::ProgramTypes();
    QStringList keys, defaults;
    for (const auto& r : t.Rows()) {
        keys << r.keyText;
        // DefaultRecord is asked with the lower-case key, so its lookup ignores case. AcLt and
        // MasterCam give null and are listed as '-'.
        const auto d = t.DefaultRecord(r.keyText.toLower());
        // Path and Title are appended without separators. Both are empty in every default, so each
        // entry ends with window style 0.
        defaults << (d ? d->Key() + "=" + d->ProgramType() + "," + d->ClassName() + "," + QString::number(d->WinStyle()) +
                             d->Path() + d->Title()
                       : QString("-"));
    }
    EXPECT_EQ(keys, (QStringList{"Word", "Excel", "Outlook", "AcLt", "Acad", "Inventor", "SolidEdge", "SolidWorks", "MasterCam",
                                 "TopSolid"}));
    EXPECT_EQ(defaults,
              (QStringList{"Word=Word,Word.Application,0", "Excel=Excel,Excel.Application,0",
                           "Outlook=Outlook,Outlook.Application,0", "-", "Acad=Acad,AutoCAD.Application,0",
                           "Inventor=Inventor,Inventor.Application,0", "SolidEdge=SolidEdge,SolidEdge.Application,0",
                           "SolidWorks=SolidWorks,SldWorks.Application,0", "-", "TopSolid=TopSolid,TopSolid.Application,0"}));
    QStringList detectors;
    // Seven rows carry a detector, numbered 1 to 7 in table order; Outlook, AcLt and TopSolid have
    // none.
    for (const auto* r : t.Detectors()) detectors << QString::number(r->detectorOrder) + ":" + r->detectorName;
    EXPECT_EQ(detectors,
              (QStringList{"1:mdlWord.WordAppDataImport", "2:mdlExcel.ExcelAppDataImport", "3:mdlAcad.AcadAppDataImport",
                           "4:mdlInventor.InventorAppDataImport", "5:mdlSolidEdge.SolidEdgeAppDataImport",
                           "6:mdlSolidWorks.SolidWorksAppDataImport", "7:mdlMasterCam.MasterCamAppDataImport"}));
    // Find ignores letter case and returns nullptr for an unknown key.
    EXPECT_EQ(t.Find("acad"), t.Find("ACAD"));
    EXPECT_EQ(t.Find("Unknown"), nullptr);
}
} // namespace
