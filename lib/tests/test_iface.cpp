/*
 * Tests addin::IFace, the object an add-in exposes to its host. They cover properties set by name
 * without regard to case, a Parameters text taken from the contract, add-in state shared by every
 * object, the release of what the contract lists when an object ends, and the start-up step that
 * Run performs before the add-in's own DoRun. OrderIFace uses the standard contract, and
 * ExportIFace clears only FullFile at its end. Because the state is global, a test that leaves
 * values behind resets it at its end.
 */
#include <gtest/gtest.h>

#include "lib/IFace.h"
#include "lib/clsFso.h"
#include "lib/mdlProperties.h"
#include "platform/com/Dispatch.h"
#include "platform/rt/Collection.h"
#include "platform/rt/Error.h"
#include "platform/testkit/TestKit.h"

using addin::Prop;

namespace {

// An add-in as the suite's add-ins declare theirs.
class OrderIFace : public addin::IFace {
public:
    // RsData appears in the parameter text but has no property in the list, so it is not a member
    // of the object.
    OrderIFace()
        : IFace(addin::Contract::Standard("IniFile;Filename;RsData;SSDBGrid;Data",
                                          {Prop::IniFile, Prop::FileName, Prop::SSDBGrid, Prop::Data})) {}
    int runs = 0;
    bool fsoActiveAtRun = true;

protected:
    int32_t DoRun() override {
        ++runs;
        // Records whether the start-up step of Run had already turned FSO off by the time DoRun
        // runs.
        fsoActiveAtRun = mdlProperties::GetFso().FsoActive();
        // Returns 1 when the shared state holds an ini file, 0 otherwise.
        return addin::AddInState().IniFile.isEmpty() ? 0 : 1;
    }
};

// Clears only FullFile at its end (as the export add-in does).
class ExportIFace : public addin::IFace {
public:
    static addin::Contract make() {
        addin::Contract c = addin::Contract::Standard(
            "FullFile;IniFile;Filename;SSDBGrid;Data;CSelFiles",
            {Prop::FullFile, Prop::IniFile, Prop::FileName, Prop::SSDBGrid, Prop::Data, Prop::CSelFiles});
        // Only FullFile is cleared when an object ends; the other values, the host settings file
        // and the CSelFiles collection stay.
        c.clearsAtEnd = {Prop::FullFile};
        return c;
    }
    ExportIFace() : IFace(make()) {}

protected:
    int32_t DoRun() override { return 0; }
};

// Wraps an object in a Variant so that com::Get, Put and Call reach its members by name.
rt::Variant obj(const std::shared_ptr<rt::Object>& o) { return rt::Variant(o); }

} // namespace

TEST(IFace, ParametersAndPropertiesByNameWithoutCase) {
    auto a = std::make_shared<OrderIFace>();
    rt::Variant v = obj(a);
    EXPECT_EQ(com::Get(v, "Parameters").ToString(), "IniFile;Filename;RsData;SSDBGrid;Data");
    for (const char* name : {"IniFile", "inifile", "FileName", "filename", "Filename", "fileName", "SSDBGrid", "DATA"})
        EXPECT_TRUE(com::HasMember(v, name)) << name;
    for (const char* name : {"RsData", "Parameter", "FullFile", "CSelFiles"}) EXPECT_FALSE(com::HasMember(v, name)) << name;

    // Writes to any spelling of a name land in the same field, with the last one winning; IniFile
    // also becomes the host settings file.
    com::Put(v, "inifile", "C:\\first.ini");
    com::Put(v, "INIFILE", "C:\\second.ini");
    com::Put(v, "fileName", "A12");
    EXPECT_EQ(addin::AddInState().IniFile, "C:\\second.ini");
    EXPECT_EQ(mdlProperties::GetHostIniFile(), "C:\\second.ini");
    EXPECT_EQ(addin::AddInState().FileName, "A12");
    // write-only, and an object property refuses a text
    EXPECT_THROW(com::Get(v, "IniFile"), rt::Error);
    try {
        com::Put(v, "SSDBGrid", "not an object");
        FAIL();
    } catch (const rt::Error& e) { EXPECT_EQ(e.Number(), rt::errTypeMismatch); }
    EXPECT_THROW(com::Put(v, "Parameter", "/x"), rt::Error);

    // a second object of the same add-in sees what the first set
    auto b = std::make_shared<OrderIFace>();
    // b was never given values, yet its run sees a's IniFile and returns 1.
    EXPECT_EQ(com::Call(obj(b), "Run").ToLong(), 1);
    EXPECT_EQ(b->runs, 1);
    // Writing Parameters through a is accepted and does not change the text that b reports.
    com::Put(v, "Parameters", "changed");
    EXPECT_EQ(b->Parameters(), "IniFile;Filename;RsData;SSDBGrid;Data");
    b.reset();
    a.reset();
    // Releasing the last object clears the shared state and the host settings file.
    EXPECT_EQ(addin::AddInState().IniFile, "");
    // the [MARBRIN] getters read nothing of the old host settings file afterwards
    EXPECT_EQ(mdlProperties::GetHostIniFile(), "");
}

TEST(IFace, EndOfObjectReleasesWhatTheAddInLists) {
    auto grid = std::make_shared<rt::Collection>();
    auto data = std::make_shared<rt::Collection>();
    std::weak_ptr<rt::Collection> gridRef = grid, dataRef = data;
    {
        auto a = std::make_shared<OrderIFace>();
        a->SetProperty("SSDBGrid", obj(grid));
        a->SetProperty("Data", obj(data));
        a->SetProperty("IniFile", "x.ini");
        a->SetProperty("FileName", "A1");
        grid.reset();
        data.reset();
        // The add-in keeps the grid and data objects alive after the test drops its own
        // references; leaving the block ends the add-in and releases them.
        EXPECT_FALSE(gridRef.expired());
        EXPECT_EQ(a->Run(), 1);
    }
    EXPECT_TRUE(gridRef.expired());
    EXPECT_TRUE(dataRef.expired());
    EXPECT_EQ(addin::AddInState().FileName, "");

    // the export form keeps everything but FullFile
    auto files = std::make_shared<rt::Collection>();
    files->Add("C:\\Jobs\\A1.nc");
    {
        auto e = std::make_shared<ExportIFace>();
        EXPECT_EQ(e->Parameters(), "FullFile;IniFile;Filename;SSDBGrid;Data;CSelFiles");
        e->SetProperty("CSelFiles", obj(files));
        e->SetProperty("FullFile", "C:\\Jobs\\A1.dxf");
        e->SetProperty("Filename", "A1");
        e->SetProperty("IniFile", "x.ini");
    }
    // FullFile is cleared, while Filename, the host settings file and the selected files survive
    // this object's end.
    EXPECT_EQ(addin::AddInState().FullFile, "");
    EXPECT_EQ(addin::AddInState().FileName, "A1");
    EXPECT_EQ(mdlProperties::GetHostIniFile(), "x.ini"); // this form's end keeps the host settings file
    EXPECT_EQ(com::Get(addin::AddInState().CSelFiles, "Count").ToLong(), 1);
    // Resets the shared state so later tests start from nothing.
    addin::AddInState() = addin::State();
}

TEST(IFace, RunStartsWithTheCommonStartUpStep) {
    testkit::TempDir dir;
    testkit::PlatformSettings ps(dir, "[Folders]\nCommonDocuments=" + dir.File("Docs") + "\n");
    mdlProperties::GetFso().SetFsoActive(true);
    QString managerFolder = mdlProperties::GetComDocsAppPath();
    ASSERT_FALSE(managerFolder.isEmpty());
    // Writes a marbrin.cfg with FSO switched off into the common documents folder, given as a path
    // relative to the temp dir.
    dir.WriteAnsi(QString(managerFolder).mid(dir.Path().size() + 1) + "/marbrin.cfg", "[FSO]\nActive=0\n");
    OrderIFace a;
    EXPECT_TRUE(mdlProperties::GetFso().FsoActive()); // nothing happens at creation
    a.Run();
    // Run's start-up step read that file and switched FSO off before DoRun.
    EXPECT_FALSE(a.fsoActiveAtRun);
    mdlProperties::GetFso().SetFsoActive(true);
}
