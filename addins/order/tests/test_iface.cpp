// Brekkon's IFace: its Parameters, the add-in-wide values, the result of Run.
#include <gtest/gtest.h>

#include "BrekkonFixture.h"
#include "addins/order/BrekkonIFace.h"
#include "platform/com/Dispatch.h"

class BrekkonIFace : public BrekkonFixture {};

TEST_F(BrekkonIFace, ParametersAndValuesSharedByEveryObject) {
    auto a = std::make_shared<Brekkon::IFace>();
    rt::Variant obj{rt::ObjectPtr(a)};
    EXPECT_EQ(com::Get(obj, "Parameters").ToString(), "IniFile;Filename;RsData;SSDBGrid;Data");
    // RsData is listed in Parameters, yet it is no member of the object.
    EXPECT_FALSE(com::HasMember(obj, "RsData"));
    com::Put(obj, "IniFile", "D:\\cfg\\first.ini");
    // The second put replaces the first.
    com::Put(obj, "IniFile", hostIni);
    com::Put(obj, "FileName", "J1");
    auto b = std::make_shared<Brekkon::IFace>();
    // b is made after the puts and needs none of its own, because the values are add-in-wide.
    EXPECT_EQ(addin::AddInState().IniFile, hostIni);
    EXPECT_EQ(mdlProperties::GetHostIniFile(), hostIni);
    EXPECT_EQ(addin::AddInState().FileName, "J1");
    OpenGrid();
    com::Put(obj, "SSDBGrid", addin::AddInState().SSDBGrid);
    const long refs = grid.use_count();
    obj = rt::Variant();
    a.reset();
    // Releasing a clears the add-in-wide values even though b still exists, and the grid loses the
    // one reference the state held.
    EXPECT_EQ(addin::AddInState().IniFile, "");
    EXPECT_EQ(addin::AddInState().FileName, "");
    EXPECT_TRUE(addin::AddInState().SSDBGrid.IsEmpty());
    EXPECT_EQ(grid.use_count(), refs - 1);
}
