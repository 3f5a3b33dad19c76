// The machine record's rules, start commands, module names, versions from
// release.ver and the statement texts.
#include "UlvenorFixture.h"

#include "lib/mdlTxtFile.h"
#include "platform/rt/Error.h"

using namespace mdlMachine;

using Rules = UlvenorFixture;

// The empty text gives Null, but a blank is quoted; a quote inside is doubled, so a"b gives
// "a""b".
TEST_F(Rules, LiteralsQuotesAndTheRecordsLetRules) {
    const std::pair<QString, QString> literals[] = {
        {"", "Null"}, {" ", "\" \""}, {"a\"b", "\"a\"\"b\""}, {"\"", "\"\"\"\""}, {"Laser", "\"Laser\""}};
    for (const auto& [in, out] : literals) EXPECT_EQ(DbValue(in), out) << in.toStdString();
    EXPECT_EQ(StripQuotes("\"\"\""), "");
    EXPECT_EQ(UndoubleEndQuotes("\"\"\"x\"\""), "\"x\"");

    clsMachine m;
    // A new record gives DirectoryType 0 as quoted digits and an empty text field as Null.
    EXPECT_EQ(m.Db(clsMachine::DirectoryType), "\"0\"");
    EXPECT_EQ(m.Db(clsMachine::TorvoCall), "Null");
    // Blanks are trimmed and the slash is encoded as Chr(47); with the case setting 0 the case is
    // kept.
    m.Let(clsMachine::Machine, " Laser/1 ");
    EXPECT_EQ(m.Get(clsMachine::Machine), "LaserChr(47)1");
    // Doubled quotes at the start are reduced to one, while a lone quote stays.
    m.Let(clsMachine::TorvoCall, "\"\"\"C:\\T\\KelvarnA.exe\"");
    EXPECT_EQ(m.Get(clsMachine::TorvoCall), "\"C:\\T\\KelvarnA.exe\"");
    m.Let(clsMachine::TorvoCall, "\"x");
    EXPECT_EQ(m.Get(clsMachine::TorvoCall), "\"x");

    // Let uses the current program settings, so after Cfg the same input gives a new result.
    Cfg("KeyValueUpperAndLowerCase=1\n");
    m.Let(clsMachine::Machine, " Laser/1 ");
    EXPECT_EQ(m.Get(clsMachine::Machine), "LASERCHR(47)1"); // case after encoding
    Cfg("KeyValueUpperAndLowerCase=2\n");
    EXPECT_EQ(ConvertKeyValueCase("Laser"), "laser");
}

// The result lists the exe, then D, S and C, then the other options. A missing C becomes
// -C$(Country), and "-D \"C:\\d\"" loses its blank and quotes, giving -DC:\d. A command that
// starts with " -" has an empty exe.
TEST_F(Rules, StartCommandsAreSplitOutsideQuotesAndNormalised) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"C:\\T5\\bin\\KelvarnA.exe -D\"C:\\T Data\" -Se1", "C:\\T5\\bin\\KelvarnA.exe -D\"C:\\T Data\" -Se1 -C$(Country)"},
        {"C:\\T5\\bin\\KelvarnA.exe", "C:\\T5\\bin\\KelvarnA.exe -C$(Country)"},
        {"C:\\T5\\bin\\KelvarnA.exe -C049 -D \"C:\\d\"", "C:\\T5\\bin\\KelvarnA.exe -DC:\\d -C049"},
        // a " -" inside quotes belongs to the value
        {"\"C:\\Torvo - 5\\KelvarnA.exe\" -DC:\\d", "\"C:\\Torvo - 5\\KelvarnA.exe\" -DC:\\d -C$(Country)"},
        // other options keep their hyphen and order
        {"K.exe -x1 -Se -y2", "K.exe -Se -C$(Country) -x1 -y2"},
        {" -Dp", " -Dp -C$(Country)"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(NormalizeTorvoCall(c.in), c.out) << c.in;
    TorvoCallParts p;
    EXPECT_FALSE(SplitTorvoCall("", p));
    // StripQuotes removes the exe's quotes, while the S value keeps them.
    ASSERT_TRUE(SplitTorvoCall("\"C:\\Torvo - 5\\KelvarnA.exe\" -S\"a b\"", p));
    EXPECT_EQ(StripQuotes(p.exe), "C:\\Torvo - 5\\KelvarnA.exe");
    EXPECT_EQ(p.env, "\"a b\"");

    // A registry machine's three values, each whole.
    EXPECT_EQ(TorvoCallFromParts("C:\\T5\\bin\\KelvarnA.exe", "C:\\T Data", "e1"),
              "C:\\T5\\bin\\KelvarnA.exe -D\"C:\\T Data\" -Se1 -C$(Country)");
    // An exe holding " - " is quoted, the path is quoted whole, and an empty env gives no -S.
    EXPECT_EQ(TorvoCallFromParts("C:\\Torvo - 5\\bin\\KelvarnA.exe", "C:\\d -x", ""),
              "\"C:\\Torvo - 5\\bin\\KelvarnA.exe\" -D\"C:\\d -x\" -C$(Country)");
    // TorvoCallEnv is appended after a blank unless the command already holds that whole text,
    // compared without case. With "-se1 -Q", both options are present but not as one piece, so the
    // whole text is added.
    Cfg("TorvoCallEnv=X\n");
    EXPECT_EQ(TorvoCallFromParts("C:\\T5\\bin\\KelvarnA.exe", "C:\\T Data", "e1"),
              "C:\\T5\\bin\\KelvarnA.exe -D\"C:\\T Data\" -Se1 -C$(Country) X");
    Cfg("TorvoCallEnv=-se1 -Q\n");
    EXPECT_EQ(NormalizeTorvoCall("K.exe -Se1 -q"), "K.exe -Se1 -C$(Country) -q -se1 -Q"); // not together
    Cfg("TorvoCallEnv=-se1\n");
    EXPECT_EQ(NormalizeTorvoCall("K.exe -Se1"), "K.exe -Se1 -C$(Country)"); // held already, any case
}

// The text before "(" is kept and trimmed, so "(x)" gives the empty text.
TEST_F(Rules, ModulesAndVersionsWithTheirCache) {
    EXPECT_EQ(GetModul("Laser (Hall 2)"), "Laser");
    EXPECT_EQ(GetModul(" Laser "), "Laser");
    EXPECT_EQ(GetModul("(x)"), "");

    // A value may follow its key with or without '=' and blanks. The traced results are 5.12.230;
    // a missing sub release left out (6.7); a lone dot when nothing is found; and a trailing dot
    // without a build number.
    Torvo("T5", "TorvoModuleRelVer = 5\nTorvoModuleSubRelVer=12\nTorvoModuleBuildNumber 230\n");
    Torvo("T6", "TorvoModuleRelVer=6\nTorvoModuleBuildNumber=7\n");
    Torvo("T7", "nothing\n");
    Torvo("T8", "");
    VersionCache cache;
    EXPECT_EQ(GetTorvoVer(cache, "C:\\Missing"), "0.0.0.0");
    EXPECT_EQ(GetTorvoVer(cache, ""), "0.0.0.0");
    EXPECT_EQ(GetTorvoVer(cache, "C:\\T5"), "5.12.230");
    EXPECT_EQ(GetTorvoVer(cache, "C:\\T6"), "6.7");
    EXPECT_EQ(GetTorvoVer(cache, "C:\\T7"), ".");
    EXPECT_EQ(GetTorvoVer(cache, "C:\\T8"), "");
    EXPECT_FALSE(cache.isEmpty());
    // Read once: a changed file is not read again for the same folder (any case).
    dir.WriteAnsi("c/T5/Support/release.ver", "TorvoModuleRelVer=9\n");
    // Cache keys are case-blind, and a cached version is returned even after the file has changed.
    EXPECT_EQ(GetTorvoVer(cache, "c:\\t5"), "5.12.230");
    // A folder without release.ver is searched again.
    dir.WriteAnsi("c/T8/Support/Sub/release.ver", "TorvoModuleRelVer=8\n");
    EXPECT_EQ(GetTorvoVer(cache, "C:\\T8"), "8."); // missing build number: a dot at the end
}

TEST_F(Rules, UnreadableReleaseFileGivesAnEmptyVersionAndTheErrorBox) {
    // Root ignores file permissions, so the read would succeed and the test would prove nothing.
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    Torvo("T5", "TorvoModuleRelVer=5\n");
    QFile::setPermissions(Host("C:\\T5\\Support\\release.ver"), QFileDevice::Permissions());
    prompter->AllowUnexpected(true);
    VersionCache cache;
    // The read failure gives the empty text and exactly one box; AllowUnexpected lets the prompter
    // accept it.
    EXPECT_EQ(GetTorvoVer(cache, "C:\\T5"), "");
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_TRUE(Boxes()[0].contains("GetTorvoVer"));
}

TEST_F(Rules, TextFileValuesAndAppendedLines) {
    const QString f = "C:\\v.txt";
    dir.WriteAnsi("c/v.txt", "  first  \nTorvoModuleRelVer = 12\ntorvomodulerelver = 13\nTorvoModuleRelVerX=1\nlast");
    // The key matches case-blind at the start of a line, the first match wins (13 is never seen),
    // and the rest of the line is trimmed, keeping "=".
    EXPECT_EQ(mdlTxtFile::TxtFileReadValue(f, "TorvoModuleRelVer"), "= 12");
    EXPECT_EQ(mdlTxtFile::TxtFileReadValue(f, "TORVOMODULERELVER"), "= 12");
    // An empty key gives the first line trimmed, and "la" matches the start of "last".
    EXPECT_EQ(mdlTxtFile::TxtFileReadValue(f, ""), "first");
    EXPECT_EQ(mdlTxtFile::TxtFileReadValue(f, "last"), "");
    EXPECT_EQ(mdlTxtFile::TxtFileReadValue(f, "la"), "st");
    EXPECT_EQ(mdlTxtFile::TxtFileReadValue(f, "missing"), "");
    EXPECT_EQ(mdlTxtFile::TxtFileReadValue("C:\\none.txt", "x"), "");
    // Both paths reach the same file, and each appended line ends with CRLF; a missing folder
    // throws rt::Error.
    mdlTxtFile::TxtFileAppend("C:\\log\\..\\new.log", "eins");
    mdlTxtFile::TxtFileAppend("C:\\new.log", "zwei");
    EXPECT_EQ(testkit::ReadAll(Host("C:\\new.log")), QByteArray("eins\r\nzwei\r\n"));
    EXPECT_THROW(mdlTxtFile::TxtFileAppend("C:\\no\\such\\folder\\x.log", "x"), rt::Error);
}

TEST_F(Rules, StatementTextsAndTheirBoundForm) {
    EXPECT_EQ(BuildDataRename("Laser", "Laser (2)"), "UPDATE DATA SET MACHINE = \"Laser\" WHERE MACHINE = \"Laser (2)\"");
    // Literals come from DbValue, so an empty name compares with Null.
    EXPECT_EQ(BuildMachineCount(""), "SELECT COUNT(*) FROM MACHINE WHERE MACHINE = Null");
    EXPECT_EQ(BuildMachineDelete("a\"b"), "DELETE FROM MACHINE WHERE MACHINE = \"a\"\"b\"");
    Entry e;
    e.Set("Key", "K");
    e.Set("Machine", "Laser (2)");
    e.Set("DirectoryType", "1.5");
    e.Set("TorvoCall", "\"C:\\x y\\KelvarnA.exe\" -C$(Country)");
    e.Set("Modul", "Laser");
    e.Set("DfltNestGap", "3");
    e.Set("Machineextra01", "abc");
    e.Set("NcDirectory", "");
    // The given name replaces the Machine field, and Key, Modul and DfltNestGap do not appear.
    // DirectoryType "1.5" becomes 2 unquoted, "abc" becomes 0, and the empty NcDirectory becomes
    // Null.
    EXPECT_EQ(BuildMachineInsert(e, "Laser"),
              "INSERT INTO MACHINE (MACHINE, DIRECTORYTYPE, TORVOCALL, MACHINEEXTRA01, NCDIRECTORY) VALUES(\"Laser\", 2, "
              "\"\"\"C:\\x y\\KelvarnA.exe\"\" -C$(Country)\", 0, Null)");
    EXPECT_EQ(BuildMachineUpdate(e),
              "UPDATE MACHINE SET TORVOCALL = \"\"\"C:\\x y\\KelvarnA.exe\"\" -C$(Country)\" WHERE "
              "MACHINE = \"Laser (2)\"");
    const Statement s = MachineUpdateStatement(e);
    // The bound form carries the raw values, without doubled quotes.
    EXPECT_EQ(s.bound, "UPDATE MACHINE SET TORVOCALL = ? WHERE MACHINE = ?");
    ASSERT_EQ(s.params.size(), 2);
    EXPECT_EQ(s.params[0].ToString(), "\"C:\\x y\\KelvarnA.exe\" -C$(Country)");
    Cfg("KeyValueUpperAndLowerCase=1\n");
    // The case rule also applies to the literals of both names.
    EXPECT_EQ(BuildDataRename("Laser", "x"), "UPDATE DATA SET MACHINE = \"LASER\" WHERE MACHINE = \"X\"");
}
