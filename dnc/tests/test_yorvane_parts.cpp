// Yorvane's own forms of the record, the file list and the resource texts,
// and the search for the job manager's window.
#include "DncFixture.h"
#include "dnc/Yorvane/YorvaneMain.h"
#include "dnc/Yorvane/YorvaneRecord.h"
#include "dnc/Yorvane/frmMain.h"
#include "dnc/Yorvane/mdlWinApi.h"
#include "platform/window/FakeWindows.h"

using namespace yorvane;

class YorvaneParts : public DncFixture {
protected:
    void SetUp() override {
        Install(QStringLiteral("Yorvane"));
        UseYorvaneForms();
    }
    // The sample's job database in the D: form the programs are given.
    QString DbName() const { return QStringLiteral("D:\\Marbrin\\Jobs.mdb"); }
};

TEST_F(YorvaneParts, RecordFollowsTheReferenceJobAndKnowsNoLocalCallTable) {
    // For A104 the record keeps A104 as OrgFilename but its FileName is A101 and IsRefElectrode is
    // set.
    yorvane::clsRsData r;
    r.Initialize(DbName(), QStringLiteral("A104"), QString());
    EXPECT_EQ(r.OrgFilename(), QStringLiteral("A104"));
    EXPECT_EQ(r.FileName(), QStringLiteral("A101"));
    EXPECT_TRUE(r.IsRefElectrode());
    EXPECT_EQ(r.Machine(), QStringLiteral("M1"));
    EXPECT_EQ(r.DirNc(), QStringLiteral("D:\\Shop\\Nc\\1"));

    // a local call table beside the manager configuration changes nothing here
    const QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Tables>Tables<Table>M1_LocalCalls<Row>"
        "<TorvoCall>local.exe</TorvoCall><NCExportDirectory>D:\\Local</NCExportDirectory>"
        "<DfltNestGap>7</DfltNestGap></Row></Table></Tables>\n";
    dir.Write(QStringLiteral("inst/Documents/bin/Machine.xml"), xml);
    ::clsRsData shared;
    // The shared ::clsRsData reads DfltNestGap 7 from the Machine.xml just written; the assert
    // makes sure that table is in effect before Yorvane's record is checked against it.
    shared.Initialize(DbName(), QStringLiteral("A100"), QString());
    ASSERT_EQ(shared.DfltNestGap(), QStringLiteral("7")) << "the fixture's local call table is not found";
    // Yorvane's record, with the same file present, still gives the database's call and export
    // folder and an empty DfltNestGap.
    yorvane::clsRsData own;
    own.Initialize(DbName(), QStringLiteral("A100"), QString());
    EXPECT_TRUE(own.TorvoCall().contains(QStringLiteral("torvo.exe")));
    EXPECT_EQ(own.DirNcExport(), QStringLiteral("D:\\Shop\\Export\\A100"));
    EXPECT_EQ(own.DfltNestGap(), QString());
}

TEST_F(YorvaneParts, OneFolderPerJobAppendsTheJobsName) {
    // M2's job folder carries $(Filename); the expected NC base also ends in the job name though
    // NcDirectory holds no macro.
    Sql(QStringLiteral(
        "UPDATE MACHINE SET NcDirectory = 'D:\\NC', TorvoDirectory = 'D:\\Jobs\\$(Filename)' WHERE Machine = 'M2'"));
    yorvane::clsRsData r;
    r.Initialize(DbName(), QStringLiteral("A102"), QString());
    EXPECT_EQ(r.DirNcBase(), QStringLiteral("D:\\NC\\A102"));
    EXPECT_EQ(r.DirJobBase(), QStringLiteral("D:\\Jobs\\A102"));
}

TEST_F(YorvaneParts, DestinationTakesJobValuesAsFolderNamesAndMachineValuesAsStored) {
    // The material holds a slash, a backslash and "..".
    Sql(QStringLiteral("UPDATE DATA SET Material = ? WHERE Filename = 'A100'"), {QStringLiteral("St/37 ..\\x")});
    yorvane::clsRsData r;
    r.Initialize(DbName(), QStringLiteral("A100"), QString());
    const QString d = r.ExpandDestination(QStringLiteral("$(ExportDirectory)\\DNC\\$(Material)\\$(FileName)"));
    EXPECT_TRUE(d.startsWith(QStringLiteral("D:\\Shop\\Export\\DNC\\"))) << d.toStdString();
    EXPECT_TRUE(d.endsWith(QStringLiteral("\\A100"))) << d.toStdString();
    // D:\Shop\Export\DNC\<material>\A100 has exactly five backslashes, so the material stayed one
    // folder name: neither its slash nor its backslash added a level.
    EXPECT_EQ(d.count(u'\\'), 5) << d.toStdString();
    EXPECT_FALSE(d.contains(u'/'));
    // call lines keep the argument form
    EXPECT_EQ(r.InsertArgument(QStringLiteral("x \"$(File)\""), QStringLiteral("$(file)"), QStringLiteral("a\"b")),
              QStringLiteral("x \"a\\\"b\""));
}

TEST_F(YorvaneParts, FileListReadsDataFilesRelativeToThemAndCleansThePath) {
    const QString work = dir.Mkdir(QStringLiteral("inst/D/Work"));
    for (const char* n : {"a.nc", "b.nc", "sub/c.nc", "up.nc"}) dir.Write(QStringLiteral("inst/D/Work/") + QLatin1String(n), "x");
    dir.Write(QStringLiteral("inst/D/Other/d.nc"), "x");
    // The list holds names after a comma and space, a name with leading and doubled backslashes,
    // an absolute path, a name with "..", and a file that does not exist.
    dir.Write(QStringLiteral("inst/D/Work/list.dat"),
              "a.nc, b.nc\r\n\\sub\\\\c.nc\r\nD:\\Other\\d.nc,sub\\..\\up.nc\r\nnone.nc\r\n");
    yorvane::ClsFiles files;
    auto dat = std::make_shared<clsFile>();
    dat->Initialize(QStringLiteral("D:\\Work\\list.dat"), true, 2, QString());
    files.AddDatFiles(dat);
    QStringList names;
    // Entries come out in sorted order, relative names resolved against the .dat file's folder
    // D:\Work, doubled backslashes collapsed but ".." kept, and none.nc absent; each is type 3 and
    // remembers its .dat file.
    for (const clsFilePtr& f : files) {
        names << f->FullFile();
        EXPECT_EQ(f->FileType(), 3);
        EXPECT_EQ(f->FullFileDat(), QStringLiteral("D:\\Work\\list.dat"));
        EXPECT_TRUE(f->IsCurrent());
    }
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("D:\\Other\\d.nc"), QStringLiteral("D:\\Work\\a.nc"), QStringLiteral("D:\\Work\\b.nc"),
                           QStringLiteral("D:\\Work\\sub\\..\\up.nc"), QStringLiteral("D:\\Work\\sub\\c.nc")}));

    // type 1 and type 3 of one file end as type 3, in either order
    for (bool ncFirst : {true, false}) {
        yorvane::ClsFiles list;
        auto nc = std::make_shared<clsFile>();
        nc->Initialize(QStringLiteral("D:\\Work\\a.nc"), true, 1, QString());
        auto listed = std::make_shared<clsFile>();
        // The two paths differ only in case, yet they merge into one entry, reached 1-based
        // through Item(1).
        listed->Initialize(QStringLiteral("d:\\work\\A.NC"), true, 3, QStringLiteral("D:\\Work\\list.dat"));
        list.AddFile(ncFirst ? nc : listed);
        list.AddFile(ncFirst ? listed : nc);
        ASSERT_EQ(list.Count(), 1);
        EXPECT_EQ(list.Item(1)->FileType(), 3) << ncFirst;
        EXPECT_EQ(list.Item(1)->FullFileDat(), QStringLiteral("D:\\Work\\list.dat")) << ncFirst;
    }
}

TEST_F(YorvaneParts, ExtensionsMatchTheListAsWholePatterns) {
    // M2: job and NC folder are one, so the extension decides
    dir.Write(QStringLiteral("inst/D/Shop/Shared/A102/A102.nc1"), "x");
    // Each extension is matched as a whole pattern: plain "nc" does not match "nc1" (type 0),
    // while "*", "?", the range [a-n] and "#" for the digit each do (type 1).
    struct Case {
        const char* ext;
        int nc1Type;
    } cases[] = {{"nc", 0}, {"nc*", 1}, {"n?1", 1}, {"[a-n]c#", 1}};
    for (const Case& c : cases) {
        Sql(QStringLiteral("UPDATE MACHINE SET NcFileExtension = ? WHERE Machine = 'M2'"), {QString::fromUtf8(c.ext)});
        yorvane::clsRsData r;
        r.Initialize(DbName(), QStringLiteral("A102"), QString());
        yorvane::ClsFiles files;
        // In every case GetCFolder names the one shared folder.
        files.Initialize(r, GetSubFolderCount());
        ASSERT_TRUE(files.Item(QStringLiteral("D:\\Shop\\Shared\\A102\\A102.nc1"))) << c.ext;
        EXPECT_EQ(files.Item(QStringLiteral("D:\\Shop\\Shared\\A102\\A102.nc1"))->FileType(), c.nc1Type) << c.ext;
        EXPECT_EQ(files.GetCFolder(), QStringList{QStringLiteral("D:\\Shop\\Shared\\A102")});
    }
}

TEST_F(YorvaneParts, ResourceTextsAddUpAndReadEveryLineEnd) {
    // Key and value split at the first "=", spaces and tabs around the key are trimmed but the
    // value keeps its own, a "//" line is a comment, and "last=" gives an empty value.
    const QString a = dir.Write(QStringLiteral("a.044"), "a=b=c\n// x=comment\n \t k ey\t = v \nlast=\n");
    const QString b = dir.Write(QStringLiteral("b.044"), "a=other\r\nsecond=2\rthird=3\n");
    clsResStrs& res = clsResStrs::Shared();
    ASSERT_TRUE(res.Load(a));
    EXPECT_EQ(res.Item(QStringLiteral("a")), QStringLiteral("b=c"));
    EXPECT_EQ(res.Item(QStringLiteral("k ey")), QStringLiteral(" v "));
    EXPECT_EQ(res.Item(QStringLiteral("last")), QString());
    EXPECT_EQ(res.Item(QStringLiteral("x")), QString());
    // Loading a second file adds its keys but keeps the first value of "a"; its CRLF, CR and LF
    // endings all end lines.
    ASSERT_TRUE(res.Load(b));
    EXPECT_EQ(res.Item(QStringLiteral("a")), QStringLiteral("b=c"));
    EXPECT_EQ(res.Item(QStringLiteral("second")), QStringLiteral("2"));
    EXPECT_EQ(res.Item(QStringLiteral("third")), QStringLiteral("3"));

    (*prompter)->QueueMsgBox(rt::vbOK);
    // A missing file returns false with one box carrying error 53, and the texts loaded before
    // stay.
    EXPECT_FALSE(res.Load(dir.File(QStringLiteral("missing.044"))));
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_TRUE(Boxes()[0].startsWith(QStringLiteral("Yorvane / Yorvane / Load | 53"))) << Boxes()[0].toStdString();
    EXPECT_EQ(res.Item(QStringLiteral("second")), QStringLiteral("2"));
}

TEST_F(YorvaneParts, TheManagerWindowIsFoundByCaptionAndClass) {
    win::FakeWindowsScope fake;
    // With no windows nothing is found; then a lower-case caption, a caption with nothing after
    // "MARBRIN 3", and the right caption with class ThunderRT6Form are each rejected.
    EXPECT_EQ(FindManagerWindow(), 0u);
    fake->AddWindow(QStringLiteral("marbrin 3.5 - Jobs.mdb"), 0, QStringLiteral("ThunderRT6MDIForm"));
    fake->AddWindow(QStringLiteral("MARBRIN 3"), 0, QStringLiteral("ThunderRT6MDIForm"));
    fake->AddWindow(QStringLiteral("MARBRIN 3.1 - Jobs.mdb"), 0, QStringLiteral("ThunderRT6Form"));
    EXPECT_EQ(FindManagerWindow(), 0u);

    const win::Handle first = fake->AddWindow(QStringLiteral("MARBRIN 3.1 - Jobs.mdb"), 0, QStringLiteral("ThunderRT6MDIForm"));
    const win::Handle inner = fake->AddChild(first, QStringLiteral("MARBRIN 3.x"), QStringLiteral("ThunderRT6MDIForm"));
    // found gets a 0 at index 0 so matches start at index 1; the child is listed before its top
    // window, and the count 2 is returned.
    QList<win::Handle> found;
    EXPECT_EQ(FindWindowsByPattern(found, 0, QStringLiteral("MARBRIN 3.*"), QStringLiteral("ThunderRT6MDIForm")), 2);
    EXPECT_EQ(found, (QList<win::Handle>{0, inner, first}));
    // With two matching top windows FindManagerWindow returns the one added last.
    const win::Handle second = fake->AddWindow(QStringLiteral("MARBRIN 3.1 - Other.mdb"), 0, QStringLiteral("ThunderRT6MDIForm"));
    EXPECT_EQ(FindManagerWindow(), second);
    // Searching below first with "*" for caption and class finds only its child.
    EXPECT_EQ(FindWindowsByPattern(found, first, QStringLiteral("*"), QStringLiteral("*")), 1);

    // the window takes the last one as its owner
    ASSERT_TRUE(Main(QStringLiteral("/fn A100")));
    EXPECT_EQ(WindowOwner(Program().form), second);
    // The form Main made is unloaded and deleted and EndProgram run here, as this fixture has no
    // teardown for them.
    Program().form->Unload();
    delete Program().form;
    EndProgram();
}

TEST_F(YorvaneParts, WithoutTheManagerTheWindowHasNoOwner) {
    win::FakeWindowsScope fake;
    ASSERT_TRUE(Main(QStringLiteral("/fn A100")));
    // With no fake windows no manager is found and the owner stays 0.
    EXPECT_EQ(WindowOwner(Program().form), 0u);
    Program().form->Unload();
    delete Program().form;
    EndProgram();
}
