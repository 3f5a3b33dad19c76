// Editing groups, users and rights between a load and a save, on a real
// rights database: new groups with their relation items, the fixed groups,
// the value 8 and its ticks, removal, find by pattern, and Modified.
#include "HobriskFixture.h"

#include <QApplication>
#include <QTimer>

#include "platform/rt/Prompter.h"
#include "platform/ui/Controls.h"
#include "rights/frmUser.h"

using namespace rights;

// Each test starts from the sample rows with the main form loaded; the helpers reach list 1
// (groups and users) and list 2 (actions) and drive them through UiScript commands.
class Edit : public HobriskFixture {
protected:
    void SetUp() override {
        HobriskFixture::SetUp();
        Sample();
        f = Open();
    }
    void TearDown() override {
        f.reset();
        HobriskFixture::TearDown();
    }
    ui::PropertyTreeModel& L1() { return f->PropertiesList1->Model(); }
    ui::PropertyTreeModel& L2() { return f->PropertiesList2->Model(); }
    void Select(const QString& key) { f->PropertiesList1->UiScript("select", key, {}); }
    void Choose(const QString& action, const QString& text) { f->PropertiesList2->UiScript("choose", action, {text}); }
    std::unique_ptr<frmMain> f;
};

// The name comes from the queued input box answer; the new group is appended after the others and
// selected, with its key in square brackets.
TEST_F(Edit, NewGroupGetsHiddenRelationItemsAndGoesLast) {
    prompter->QueueText("InputBox", "Test");
    f->AddGroup();
    EXPECT_EQ(prompter->shown.last().text, "Name of the new group:");
    EXPECT_EQ(prompter->shown.last().title, "New group");
    EXPECT_EQ(Captions(L1()).last(), "Test");
    EXPECT_EQ(L1().Selected()->Key(), "[Test]");
    EXPECT_TRUE(f->Modified());
    // Delete and Export each get a hidden relation item keyed "action;group" for the new group,
    // while Open gets none, just as it has none at load.
    for (const char* a : {"Delete", "Export"}) {
        ui::PropertyNode& n = L2().Item(QString(a));
        EXPECT_EQ(n.Child(0).Key(), QString(a) + ";Test");
        EXPECT_FALSE(n.Child(0).Visible());
    }
    EXPECT_EQ(L2().Find("Open;Test"), nullptr);

    // An existing name: the message, nothing added.
    const int before = L1().Count();
    // "shop" matches the existing "Shop" in spite of case, so only the message shows, the count
    // stays and the existing group is selected.
    prompter->QueueText("InputBox", "shop");
    prompter->QueueMsgBox(rt::vbOK);
    f->AddGroup();
    EXPECT_EQ(prompter->shown.last().text, "The group 'shop' exists already.");
    EXPECT_EQ(L1().Count(), before);
    EXPECT_EQ(L1().Selected()->Key(), "[Shop]");
}

// Gast is a fixed group and is refused with a message; a user goes without any question, which is
// why just one prompt was shown in all.
TEST_F(Edit, FixedGroupsStayAndUsersGoAtOnce) {
    Select("[Gast]");
    prompter->QueueMsgBox(rt::vbOK);
    f->RemoveGroupUser();
    EXPECT_EQ(prompter->shown.last().text, "The group 'Gast' cannot be removed.");
    EXPECT_NE(L1().Find("[Gast]"), nullptr);
    Select("a");
    f->RemoveGroupUser();
    EXPECT_EQ(L1().Find("a"), nullptr);
    EXPECT_EQ(prompter->shown.size(), 1);
}

TEST_F(Edit, RightEightTicksOwnGroupThenSaveWritesRelations) {
    prompter->QueueText("InputBox", "Test");
    f->AddGroup();
    Select("[Test]");
    EXPECT_EQ(L2().tag, "Test");
    EXPECT_EQ(f->PropertiesList2->ColumnHeaderText("value"), "Right - [Test]");
    // Choosing 8 on Delete expands it and shows a relation item per group, with only the group
    // being edited ticked at first.
    Choose("Delete", "For chosen groups");
    ui::PropertyNode& del = L2().Item(QString("Delete"));
    EXPECT_TRUE(del.Expanded());
    for (int i = 0; i < del.ChildCount(); ++i) {
        EXPECT_TRUE(del.Child(i).Visible());
        EXPECT_EQ(del.Child(i).Value().ToBool(), del.Child(i).Caption() == "Test") << del.Child(i).Caption().toStdString();
    }
    // A tick reads back as -1 in Test's column, and Admin's ticks are kept apart from Test's.
    f->PropertiesList2->UiScript("check", "Delete;Gast", {"1"});
    EXPECT_EQ(f->PropertyItemTagGroupValue("Delete;Gast", "Test"), -1);
    // The relation ticks of Admin stay.
    EXPECT_EQ(f->PropertyItemTagGroupValue("Delete;Shop", "Admin"), 1);

    // The yes answer to the save question writes Test's two relation rows, Gast and its own, and
    // clears Modified.
    prompter->QueueMsgBox(rt::vbYes);
    f->PropertiesListsSave();
    EXPECT_FALSE(f->Modified());
    EXPECT_EQ(Rows("SELECT GroupNameAction FROM GroupRightsRelations WHERE GroupName = 'Test' ORDER BY 1"),
              QStringList({"Gast", "Test"}));
    EXPECT_EQ(Rows("SELECT GroupNameAction FROM GroupRightsRelations WHERE GroupName = 'Admin'"), QStringList({"Shop"}));

    // Back to 4 hides and clears Test's ticks.
    Choose("Delete", "Read");
    EXPECT_FALSE(del.Expanded());
    for (int i = 0; i < del.ChildCount(); ++i) {
        EXPECT_FALSE(del.Child(i).Visible());
        EXPECT_EQ(f->PropertyItemTagGroupValue(del.Child(i).Key(), "Test"), 0);
    }
    EXPECT_EQ(f->PropertyItemTagGroupValue("Delete;Shop", "Admin"), 1);
}

TEST_F(Edit, SameValueAgainIsNoChangeAndRemoveClearsTheRight) {
    Select("[Shop]");
    // Choosing the value Shop already holds on Open is no change, so Modified stays false;
    // RemoveActionValue then sets the right to 0 and marks a change.
    f->PropertiesList2->UiScript("choose", "Open", {"Read"});
    EXPECT_FALSE(f->Modified());
    L2().Select(L2().Find("Open"));
    f->RemoveActionValue();
    EXPECT_TRUE(f->Modified());
    EXPECT_EQ(f->PropertyItemTagGroupValue("Open", "Shop"), 0);
    EXPECT_EQ(L2().Item(QString("Open")).Value().ToInt(), 0);
}

// Removing a group takes its users, its relation items and its rights with it, while the other
// groups keep theirs; list 2 then follows the node selected next.
TEST_F(Edit, RemovingAGroupDropsItsRelationItemsAndTags) {
    Select("[Shop]");
    f->RemoveGroupUser();
    EXPECT_EQ(L1().Find("[Shop]"), nullptr);
    EXPECT_EQ(L1().Find("a"), nullptr);
    EXPECT_EQ(L2().Find("Delete;Shop"), nullptr);
    EXPECT_EQ(f->PropertyItemTagGroupValue("Open", "Shop"), 0);
    EXPECT_EQ(f->PropertyItemTagGroupValue("Delete", "Admin"), 8);
    ASSERT_NE(L1().Selected(), nullptr);
    EXPECT_EQ(L2().tag, f->PropertiesList1->Model().Selected()->Caption());
}

// Find takes a wildcard pattern from the input box and wraps past the end: "ad*" finds Admin from
// Gast, and find next finds Admin again as the only match.
TEST_F(Edit, FindWrapsAroundAndFindNextGoesOn) {
    Select("[Gast]");
    prompter->QueueText("InputBox", "ad*");
    f->PropertyListItemFind(0, false);
    EXPECT_EQ(L1().Selected()->Key(), "[Admin]");
    f->PropertyListItemFind(0, true);
    EXPECT_EQ(L1().Selected()->Key(), "[Admin]");
    // Hidden relation items take part; the found one comes into view.
    L2().Select(&L2().Item(1));
    prompter->QueueText("InputBox", "s?o#");
    f->PropertyListItemFind(1, false);
    EXPECT_EQ(L2().Selected()->Key(), "[Jobs]"); // nothing matches: selection stays
    // Case is ignored, so "gast" matches the hidden relation item of Gast under Delete, which
    // becomes the selection.
    prompter->QueueText("InputBox", "gast");
    f->PropertyListItemFind(1, false);
    EXPECT_EQ(L2().Selected()->Key(), "Delete;Gast");
}

TEST_F(Edit, UsersJoinTheSelectionsGroupAndPasswordsMarkModified) {
    Select("b");
    // The dialog of a new user: answered through its controls.
    // The dialog of a new user, answered through its controls once it shows.
    auto* poll = new QTimer(f.get());
    // AddUser returns only once its dialog closes, so a 10 ms timer answers it from inside that
    // wait; the name is kept trimmed, the password with its quote as typed, and the user joins
    // Shop, the group of the selected "b".
    QObject::connect(poll, &QTimer::timeout, [this, poll] {
        auto* u = f->findChild<rights::frmUser*>();
        if (!u || !u->isVisible()) return;
        poll->stop();
        u->Text1[0]->SetText("  carl ");
        u->Text1[1]->SetText("it's");
        u->Command1_Click(0);
    });
    poll->start(10);
    f->AddUser();
    ui::PropertyNode* carl = L1().Find("carl");
    ASSERT_NE(carl, nullptr);
    EXPECT_EQ(carl->Parent()->Key(), "[Shop]");
    EXPECT_EQ(carl->Value().ToString(), "it's");

    prompter->QueueMsgBox(rt::vbYes);
    f->PropertiesListsSave();
    EXPECT_FALSE(f->Modified());
    // Typing a new password for root after a save marks a change again; the second save stores
    // both passwords, quotes included, unchanged.
    f->PropertiesList1->UiScript("type", "root", {"n3w'pw"});
    EXPECT_TRUE(f->Modified());
    prompter->QueueMsgBox(rt::vbYes);
    f->PropertiesListsSave();
    EXPECT_EQ(Rows("SELECT GroupName, UserPassword FROM GroupUsers WHERE UserName IN ('carl', 'root') ORDER BY UserName"),
              QStringList({"Shop|it's", "Admin|n3w'pw"}));
}

// Dropping a user on a group moves it and marks a change; dropping it on root, a user, leaves it
// in Gast, and a group dropped on a group stays at the top level.
TEST_F(Edit, DroppedUserTakesTheGroupButNeverAdmin) {
    f->PropertiesList1->UiScript("drop", "a", {"[Gast]"});
    EXPECT_EQ(L1().Item(QString("a")).Parent()->Key(), "[Gast]");
    EXPECT_TRUE(f->Modified());
    f->PropertiesList1->UiScript("drop", "a", {"root"});
    EXPECT_EQ(L1().Item(QString("a")).Parent()->Key(), "[Gast]");
    f->PropertiesList1->UiScript("drop", "[Admin]", {"[Shop]"});
    EXPECT_EQ(L1().Item(QString("[Admin]")).Parent(), nullptr);
}
