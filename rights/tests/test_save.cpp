// Saving the lists back in the stored form: one rights row per group and
// action, relations only for 8, values bound, one transaction.
#include "HobriskFixture.h"

#include "platform/rt/Prompter.h"

using namespace rights;

class Save : public HobriskFixture {};

// The quotes in the group name and the password must come back unchanged, both in the table and on
// reload.
TEST_F(Save, StoredFormOneRightPerGroupAndActionRelationsOnlyForEight) {
    Sample();
    Exec("UPDATE [Group] SET GroupName = 'O''Brien''s' WHERE GroupName = 'Shop'");
    Exec("UPDATE GroupRightsRelations SET GroupNameAction = 'O''Brien''s'");
    Exec("UPDATE GroupUsers SET UserPassword = 'p''w \"x\"' WHERE UserName = 'b'");
    // A stale tick under a right that is no longer 8 writes nothing.
    Exec("INSERT INTO GroupRightsRelations VALUES ('Gast', 'Export', 'Admin')");
    // Gast's Export right is 4, so the tick inserted just before has no 8 to stand under.
    Exec("INSERT INTO GroupRights VALUES ('Gast', 'Export', 4)");
    auto f = Open();
    prompter->QueueMsgBox(rt::vbYes);
    f->PropertiesListsSave();
    EXPECT_EQ(prompter->shown.last().text, "Save the changed rights to the database?");
    // The fixed groups are written first, as the rowid order shows.
    EXPECT_EQ(Rows("SELECT GroupName FROM [Group] ORDER BY rowid"), QStringList({"Admin", "Gast", "O'Brien's"}));
    // 12 rows are 3 groups times 4 actions (Delete, Print, Open, Export): every pair gets a row,
    // and one without a right, like Gast on Delete, stores 0.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM GroupRights"), QStringList({"12"}));
    EXPECT_EQ(Rows("SELECT ActionRight FROM GroupRights WHERE GroupName = 'Gast' AND ActionName = 'Delete'"), QStringList({"0"}));
    // Only Admin's tick under Delete is written; the stale Gast tick under Export is gone.
    EXPECT_EQ(Rows("SELECT * FROM GroupRightsRelations"), QStringList({"Admin|Delete|O'Brien's"}));
    EXPECT_EQ(Rows("SELECT GroupName, UserName, UserPassword FROM GroupUsers ORDER BY UserName"),
              QStringList({"O'Brien's|a|", "O'Brien's|b|p'w \"x\"", "Admin|root|secret"}));
    // Loading the saved file again gives the same lists.
    f->PropertiesListsLoad();
    EXPECT_EQ(Captions(f->PropertiesList1->Model()), QStringList({"Admin", "  root", "Gast", "O'Brien's", "  a", "  b"}));
    EXPECT_EQ(f->PropertiesList1->Model().Item(QString("b")).Value().ToString(), "p'w \"x\"");
}

// With nothing in the database the save still writes Admin and Gast, and no rights rows.
TEST_F(Save, EmptyDatabaseSavesTheFixedGroupsOnly) {
    auto f = Open();
    prompter->QueueMsgBox(rt::vbYes);
    f->PropertiesListsSave();
    EXPECT_EQ(Rows("SELECT GroupName FROM [Group]"), QStringList({"Admin", "Gast"}));
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM GroupRights"), QStringList({"0"}));
}

// Answering No leaves the file's bytes unchanged and the change still pending.
TEST_F(Save, NoLeavesTheFileUntouchedAndModifiedSet) {
    Sample();
    auto f = Open();
    prompter->QueueText("InputBox", "Test");
    f->AddGroup();
    const QByteArray before = testkit::ReadAll(Host(dbName));
    prompter->QueueMsgBox(rt::vbNo);
    f->PropertiesListsSave();
    EXPECT_EQ(testkit::ReadAll(Host(dbName)), before);
    EXPECT_TRUE(f->Modified());
}

TEST_F(Save, AFailedStepRollsEverythingBack) {
    Sample();
    auto f = Open();
    prompter->QueueText("InputBox", "Test");
    f->AddGroup();
    // The users' insert fails half-way through the save.
    Exec("CREATE TRIGGER refuse BEFORE INSERT ON GroupUsers WHEN NEW.UserName = 'b' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    prompter->QueueMsgBox(rt::vbYes);
    prompter->QueueMsgBox(rt::vbOK);
    f->PropertiesListsSave();
    EXPECT_TRUE(prompter->shown.last().title.endsWith("PropertiesListsSave"));
    EXPECT_TRUE(f->Modified());
    EXPECT_EQ(Rows("SELECT GroupName FROM [Group] ORDER BY GroupName"), QStringList({"Admin", "Gast", "Shop"}));
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM GroupUsers"), QStringList({"3"}));
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM GroupRights"), QStringList({"3"}));
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM GroupRightsRelations"), QStringList({"1"}));
}

// These run straight on the schema: renaming an action carries its rights and relations to the new
// name, and deleting it removes them.
TEST_F(Save, RenamingOrDeletingAnActionCarriesItsRights) {
    Sample();
    Exec("UPDATE Action SET ActionName = 'Remove' WHERE ActionName = 'Delete'");
    EXPECT_EQ(Rows("SELECT GroupName, ActionName FROM GroupRights WHERE ActionRight = 8"), QStringList({"Admin|Remove"}));
    EXPECT_EQ(Rows("SELECT ActionName FROM GroupRightsRelations"), QStringList({"Remove"}));
    Exec("DELETE FROM Action WHERE ActionName = 'Remove'");
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM GroupRights WHERE ActionName = 'Remove'"), QStringList({"0"}));
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM GroupRightsRelations"), QStringList({"0"}));
}
