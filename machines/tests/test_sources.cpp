// Machines gathered from the registry file (32-bit view) and the job
// database, with their marks in Machine.ini, and the damaged sources.
#include "UlvenorFixture.h"

#include "lib/mdlIniFile.h"

using namespace mdlMachine;

using Sources = UlvenorFixture;

namespace {
// Linear search on the Machine value that returns the first match or nullptr. Tests dereference
// the result directly, so they rely on the machine having been read.
const Entry* byMachine(const MachineDic& d, const QString& name) {
    for (int i = 0; i < d.Count(); ++i)
        if (d.At(i).Value("Machine") == name) return &d.At(i);
    return nullptr;
}
} // namespace

TEST_F(Sources, RegistryMachinesOfTorvoAreTakenAndMarked) {
    // A module folder whose version file gives 5.12 to any exe under C:\T5\bin.
    Torvo("T5", "TorvoModuleRelVer=5\nTorvoModuleBuildNumber=12\n");
    // Four registry machines. Two use the module's exe, Punch (2) with other letter case. One uses
    // an unrelated exe. In one, the exe and the path both contain " -".
    Registry({{"Laser",
               {"Torvoexe=C:\\T5\\bin\\KelvarnA.exe", "TorvoPath=C:\\T Data", "TorvoEnv=e1", "NCFileExtension=nc",
                "SetFileExtension=set", "TorvoDirectory=D:\\Jobs"}},
              {"Punch (2)", {"Torvoexe=C:\\T5\\bin\\kelvarna.EXE"}},
              {"Other", {"Torvoexe=C:\\X\\foo.exe"}},
              {"Split", {"Torvoexe=C:\\Torvo - 5\\bin\\KelvarnA.exe", "TorvoPath=C:\\a -b"}}});
    MachineDic dic;
    VersionCache cache;
    GetDic(dic, cache);
    // Reading the database must raise no error box, because a working database is in place.
    EXPECT_TRUE(Boxes().join('\n').contains("GetMachineFromDb") == false) << Boxes().join('\n').toStdString();
    // Other is skipped because its exe is not the module's, which leaves Laser, Punch (2) and
    // Split.
    ASSERT_EQ(dic.Count(), 3);
    const Entry& laser = *byMachine(dic, "Laser");
    // Built as: the exe, then -D with the path quoted because it holds a space, then -S with
    // TorvoEnv, then -C$(Country). The extensions and TorvoDirectory do not enter the command.
    EXPECT_EQ(laser.Value("TorvoCall"), "C:\\T5\\bin\\KelvarnA.exe -D\"C:\\T Data\" -Se1 -C$(Country)");
    EXPECT_EQ(laser.Value("TorvoExe"), "C:\\T5\\bin\\KelvarnA.exe");
    EXPECT_EQ(laser.Value("TorvoPath"), "C:\\T Data");
    EXPECT_EQ(laser.Value("TorvoEnv"), "e1");
    // Directory is the exe path cut before its bin folder.
    EXPECT_EQ(laser.Value("Directory"), "C:\\T5");
    EXPECT_EQ(laser.Value("Version"), "5.12");
    EXPECT_EQ(laser.Value("Flag"), "1");
    // The registry's NC and set extensions, then DAT, joined by semicolons.
    EXPECT_EQ(laser.Value("NCExportFileExtensions"), "nc;set;DAT");
    EXPECT_EQ(laser.Value("Key").size(), 36);
    QStringList keys;
    for (const auto& kv : laser.Items()) keys << kv.first;
    // The first eight fields come in a fixed order, whatever order the registry used.
    EXPECT_EQ(keys.mid(0, 8),
              QStringList({"Key", "Flag", "Modul", "Directory", "Version", "Machine", "DirectoryType", "TorvoCall"}));
    EXPECT_EQ(byMachine(dic, "Punch (2)")->Value("TorvoCall"), "C:\\T5\\bin\\kelvarna.EXE -C$(Country)");
    // Modul is the machine name without its " (2)" suffix.
    EXPECT_EQ(byMachine(dic, "Punch (2)")->Value("Modul"), "Punch");
    // The three values reach the command whole although they hold " -".
    const Entry& split = *byMachine(dic, "Split");
    // Each of the two values is quoted as a whole because it holds spaces, so the " -" inside them
    // is not read as a new option.
    EXPECT_EQ(split.Value("TorvoCall"), "\"C:\\Torvo - 5\\bin\\KelvarnA.exe\" -D\"C:\\a -b\" -C$(Country)");
    EXPECT_EQ(split.Value("TorvoExe"), "C:\\Torvo - 5\\bin\\KelvarnA.exe");
    EXPECT_EQ(split.Value("TorvoPath"), "C:\\a -b");
    EXPECT_EQ(split.Value("Version"), "0.0.0.0");

    // Check=1 in Machine.ini marks each machine that was taken; the skipped one gets no mark.
    EXPECT_EQ(mdlIniFile::ReadIni(machineIni, "Laser", "Check"), "1");
    EXPECT_EQ(mdlIniFile::ReadIni(machineIni, "Punch (2)", "Check"), "1");
    EXPECT_EQ(mdlIniFile::ReadIni(machineIni, "Other", "Check"), "");
}

TEST_F(Sources, DatabaseMachinesFollowTheRegistryOnesWithEveryColumn) {
    Torvo("T6", "TorvoModuleRelVer=6\n");
    Registry({{"Laser", {"Torvoexe=C:\\T6\\bin\\KelvarnA.exe"}}});
    // The last two arguments are an extra column list and a values list, added to the INSERT as
    // they are.
    DbMachine("Laser (2)", "C:\\T6\\bin\\KelvarnA.exe -DD:\\x", ", DfltNestGap", ", '7'");
    DbMachine("Bend", "C:\\B\\bend.exe");
    DbMachine("Arc", "\"C:\\T6\\bin\\KELVARNA.exe\"");
    MachineDic dic;
    VersionCache cache;
    GetDic(dic, cache);
    ASSERT_EQ(dic.Count(), 3);
    EXPECT_EQ(dic.At(0).Value("Machine"), "Laser");
    // Registry machines come first, then database machines by name, so Arc comes before Laser (2).
    // Arc's quoted, upper-case exe still matches the module, while Bend's exe does not and Bend is
    // dropped.
    EXPECT_EQ(dic.At(1).Value("Machine"), "Arc"); // ordered by name
    const Entry& l2 = dic.At(2);
    // Flag is 1 for a registry machine and 2 for a database machine.
    EXPECT_EQ(l2.Value("Flag"), "2");
    EXPECT_EQ(l2.Value("DfltNestGap"), "7");
    // A database command is kept as stored, with no quoting or -C added.
    EXPECT_EQ(l2.Value("TorvoCall"), "C:\\T6\\bin\\KelvarnA.exe -DD:\\x"); // not normalised
    // TorvoPath is taken from the -D option of the stored command.
    EXPECT_EQ(l2.Value("TorvoPath"), "D:\\x");
    // The version file has only the release number, which gives "6.".
    EXPECT_EQ(l2.Value("Version"), "6.");
    // A column the insert did not fill reads as an empty string, not as null text.
    EXPECT_EQ(l2.Value("Machineextra01"), "");
    // FindInDic returns the Key of an entry that matches every given pair; Modul is compared
    // without regard to case, and no match gives "".
    EXPECT_EQ(FindInDic(dic, {{"Modul", "laser"}, {"Flag", "2"}}), l2.Value("Key"));
    EXPECT_EQ(FindInDic(dic, {{"Modul", "Bend"}}), "");
}

TEST_F(Sources, DamagedSourcesGiveAClearErrorAndKeepWhatWasRead) {
    // Every case here is expected to show an error box.
    prompter->AllowUnexpected(true);
    Registry({{"Laser", {"Torvoexe=C:\\T5\\bin\\KelvarnA.exe"}}});
    struct Case {
        const char* what;
        std::function<void()> prepare;
        int machines;
        const char* box;
    };
    // Database failures keep the registry's Laser and show one box naming GetMachineFromDb. A
    // broken registry file yields no machines and one box from GetDic that names the line.
    const Case cases[] = {
        {"missing database", [&] { QFile::remove(Host(dbName)); }, 1, "GetMachineFromDb"},
        {"foreign database",
         [&] {
             // A file long enough to be read as a header that is not a database.
             dir.Write("c/Data/Jobs.mdb", "not a database at all, just text that is long enough to be read as a header......");
         },
         1, "GetMachineFromDb"},
        {"no MACHINE table",
         [&] {
             QFile::remove(Host(dbName));
             // A valid empty database: it opens, but the MACHINE query fails.
             dao::DBEngine().CreateDatabase(dbName)->Close();
         },
         1, "GetMachineFromDb"},
        {"damaged registry", [&] { dir.Write("registry.reg", "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\r\n\"x\"=\r\n"); }, 0,
         "GetDic"},
    };
    for (const Case& c : cases) {
        // Boxes are counted per case, so the list from the previous case is emptied.
        prompter->shown.clear();
        // Pooled connections are closed so that prepare can remove or replace the database file.
        dao::CloseIdleConnections();
        c.prepare();
        MachineDic dic;
        VersionCache cache;
        GetDic(dic, cache);
        EXPECT_EQ(dic.Count(), c.machines) << c.what;
        ASSERT_EQ(Boxes().size(), 1) << c.what << ": " << Boxes().join('\n').toStdString();
        EXPECT_TRUE(Boxes()[0].contains(c.box)) << c.what << ": " << Boxes()[0].toStdString();
        // Only the registry parser reports where the file broke.
        if (QString(c.box) == "GetDic") {
            EXPECT_TRUE(Boxes()[0].contains("line", Qt::CaseInsensitive)) << Boxes()[0].toStdString();
        }
    }
}
