// Loading the rights database into the two lists, on real database files:
// order, choices, relation items, the fixed groups, rows without a place,
// and what a failed load leaves (nothing a save could write).
#include "HobriskFixture.h"

#include "platform/rt/Prompter.h"

using namespace rights;

class Load : public HobriskFixture {};

TEST_F(Load, ListsShowGroupsUsersCategoriesActionsInOrder) {
    Sample();
    auto f = Open();
    ui::PropertyTreeModel& l1 = f->PropertiesList1->Model();
    ui::PropertyTreeModel& l2 = f->PropertiesList2->Model();
    // Users stand under their group, indented by two spaces, and the fixed groups Admin and Gast
    // lead.
    EXPECT_EQ(Captions(l1), QStringList({"Admin", "  root", "Gast", "Shop", "  a", "  b"}));
    QStringList actions;
    // Captions with four leading spaces are the hidden relation items, left out of this list.
    for (const QString& c : Captions(l2))
        if (!c.startsWith("    ")) actions << c;
    EXPECT_EQ(actions, QStringList({"Jobs", "  Delete", "  Print", "  Open", "AddIns", "  Export"}));
    // 9 = bits 1 and 8: choices 0, 1, 8 and one hidden relation item per group.
    ui::PropertyNode& del = l2.Item(QString("Delete"));
    ASSERT_EQ(del.Choices().size(), 3u);
    EXPECT_EQ(del.Choices()[0].value, 0);
    EXPECT_EQ(del.Choices()[1].value, 1);
    EXPECT_EQ(del.Choices()[2].value, 8);
    EXPECT_EQ(del.Choices()[2].text, "For chosen groups");
    // Delete gets one relation item per group, keyed "action;group", in the order of the groups.
    ASSERT_EQ(del.ChildCount(), 3);
    QStringList rel;
    for (int i = 0; i < del.ChildCount(); ++i) rel << del.Child(i).Key();
    EXPECT_EQ(rel, QStringList({"Delete;Admin", "Delete;Gast", "Delete;Shop"}));
    EXPECT_EQ(l2.Item(QString("Open")).ChildCount(), 0);
    EXPECT_EQ(l2.Item(QString("Print")).Choices().size(), 3u); // 0, 2, 4
    // Admin shown first: its 8 on Delete shows the relation items, Shop ticked.
    EXPECT_EQ(l2.tag, "Admin");
    EXPECT_EQ(del.Value().ToInt(), 8);
    EXPECT_TRUE(del.Child(2).Visible());
    // Admin's tick on Shop shows on the third relation item, while the first, Admin's own, is
    // unticked.
    EXPECT_TRUE(del.Child(2).Value().ToBool());
    EXPECT_FALSE(del.Child(0).Value().ToBool());
    EXPECT_EQ(f->Caption(), "Hobrisk - rights administration - [" + dbName + "]");
    EXPECT_FALSE(f->Modified());
    // Passwords never show: the list masks them.
    EXPECT_EQ(f->PropertiesList1->UiScript("print", "root", {}).value(1), "******");
}

// The fixed groups lead even when the table holds only others, which follow by name, Beta before
// Zeta though inserted after it; without actions list 2 stays empty.
TEST_F(Load, FixedGroupsComeFirstEvenWhenTheTableLacksThem) {
    Exec("INSERT INTO [Group] VALUES ('Zeta'), ('Beta')");
    auto f = Open();
    EXPECT_EQ(Captions(f->PropertiesList1->Model()), QStringList({"Admin", "Gast", "Beta", "Zeta"}));
    EXPECT_EQ(f->PropertiesList2->Model().Count(), 0);
}

TEST_F(Load, RowsWithoutAPlaceInTheListsAreSkipped) {
    Sample();
    // No foreign keys here: the file may come from elsewhere.
    auto db = dao::DBEngine().OpenDatabase(dbName);
    // Foreign keys go off for this batch so rows naming a missing action, group or user can be
    // written at all.
    ASSERT_EQ(sqlite3_exec(db->Handle(),
                           "PRAGMA foreign_keys = OFF;"
                           "INSERT INTO GroupRights VALUES ('Shop', 'Gone', 1);"
                           "INSERT INTO GroupRights VALUES ('Nobody', 'Open', 1);"
                           "INSERT INTO GroupRightsRelations VALUES ('Shop', 'Open', 'Admin');"
                           "INSERT INTO GroupUsers VALUES ('Nobody', 'ghost', 'x');"
                           "PRAGMA foreign_keys = ON;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    db->Close();
    // The load skips those rows without a message, keeps Shop's valid right 1 on Open, and does
    // not show the user of the missing group.
    auto f = Open();
    EXPECT_TRUE(f->Loaded());
    EXPECT_TRUE(prompter->shown.isEmpty());
    EXPECT_EQ(f->PropertyItemTagGroupValue("Open", "Shop"), 1);
    EXPECT_EQ(f->PropertiesList1->Model().Find("ghost"), nullptr);
}

// Of the user's two rows the group first by name, Alpha, wins, together with its password "1".
TEST_F(Load, AUserInTwoGroupsStaysInTheFirstByName) {
    Exec("INSERT INTO [Group] VALUES ('Beta'), ('Alpha')");
    Exec("INSERT INTO GroupUsers VALUES ('Beta', 'sam', '2'), ('Alpha', 'sam', '1')");
    auto f = Open();
    EXPECT_TRUE(f->Loaded());
    ui::PropertyNode& sam = f->PropertiesList1->Model().Item(QString("sam"));
    EXPECT_EQ(sam.Parent()->Caption(), "Alpha");
    EXPECT_EQ(sam.Value().ToString(), "1");
}

// Each case rebuilds the database and ini and then breaks one thing; errorBox says the load
// reports through one box.
TEST_F(Load, BadDatabasesLeaveEmptyListsAndNothingToSave) {
    struct Case {
        const char* name;
        std::function<void()> make;
        bool errorBox;
        bool opened;           // the database was opened before the load failed
        const char* says = ""; // in the box
    };
    const Case cases[] = {
        {"missing file", [&] { QFile::remove(Host(dbName)); }, true, false,
         "53\r\nFile not found: C:\\Data\\Rights.mdb ([Configuration] DbName of Hobrisk.ini)"},
        // no database configured: nothing to name
        {"no DbName", [&] { Ini("EditMode=1\nCountry=044\n"); }, false, false},
        {"missing table", [&] { Exec("DROP TABLE GroupRightsRelations"); }, true, true},
        {"no database",
         [&] {
             dao::CloseIdleConnections(); // no copy of the good file kept open
             dir.Write("c/Data/Rights.mdb", "this is no database file at all");
         },
         true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QFile::remove(Host(dbName));
        MakeDatabase(dbName);
        Ini("DbName=" + dbName + "\nEditMode=1\nCountry=044\n");
        k.make();
        prompter->shown.clear();
        // An expected box needs its OK queued before Open, as it shows during the load.
        if (k.errorBox) prompter->QueueMsgBox(rt::vbOK);
        auto f = Open();
        EXPECT_EQ(f->PropertiesList1->Model().Count(), 0);
        EXPECT_EQ(f->PropertiesList2->Model().Count(), 0);
        EXPECT_FALSE(f->Loaded());
        ASSERT_EQ(prompter->shown.size(), k.errorBox ? 1 : 0);
        if (k.errorBox) {
            // The box's title ends with the load method's name and its text carries the case's
            // words.
            EXPECT_TRUE(prompter->shown[0].title.endsWith("PropertiesListsLoad"));
            EXPECT_TRUE(prompter->shown[0].text.contains(QLatin1String(k.says))) << prompter->shown[0].text.toStdString();
        }
        // A database never opened leaves the caption without a name.
        if (!k.opened) { EXPECT_EQ(f->Caption(), "Hobrisk - rights administration"); }

        // Save refuses without a question.
        prompter->shown.clear();
        // After a failed load the save returns without even asking.
        f->PropertiesListsSave();
        EXPECT_TRUE(prompter->shown.isEmpty());
        f->Unload();
    }
}

// Columns the schema lets be Null read as empty text (a number's text as 0):
// the load goes through, as the editors store such rows themselves.
TEST_F(Load, NullColumnsReadAsEmpty) {
    // Each case rebuilds the sample database, sets one column to Null and checks the load through
    // its own check.
    struct Case {
        const char* name;
        const char* rows;
        std::function<void(frmMain&)> check;
    };
    const Case cases[] = {
        {"right type of a new action", "INSERT INTO Action VALUES ('Action_001', NULL, 'Jobs', 9)",
         [](frmMain& f) {
             ui::PropertyNode* a = f.PropertiesList2->Model().Find("Action_001");
             ASSERT_NE(a, nullptr);
             ASSERT_EQ(a->Choices().size(), 1u); // no right but "none"
             EXPECT_EQ(a->ChildCount(), 0);
         }},
        {"category of an action", "INSERT INTO Action VALUES ('Stray', 1, NULL, 9)",
         [](frmMain& f) {
             EXPECT_EQ(f.PropertiesList2->Model().Find("Stray"), nullptr); // no category to stand under
             EXPECT_NE(f.PropertiesList2->Model().Find("Open"), nullptr);
         }},
        {"a group's right", "UPDATE GroupRights SET ActionRight = NULL WHERE ActionName = 'Open'",
         [](frmMain& f) { EXPECT_EQ(f.PropertyItemTagGroupValue("Open", "Shop"), 0); }},
        {"sort orders", "UPDATE Category SET Sort = NULL WHERE CategoryName = 'AddIns'; UPDATE Action SET Sort = NULL",
         [](frmMain& f) { EXPECT_EQ(Captions(f.PropertiesList2->Model()).first(), "AddIns"); }},
        {"a password", "UPDATE GroupUsers SET UserPassword = NULL",
         [](frmMain& f) { EXPECT_EQ(f.PropertiesList1->Model().Item(QString("root")).Value().ToString(), ""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(Host(dbName));
        MakeDatabase(dbName);
        Sample();
        // Some cases carry two statements, split on "; " and run one by one; every case must load
        // without any message.
        for (const QString& sql : QString::fromLatin1(c.rows).split("; ")) Exec(sql);
        prompter->shown.clear();
        auto f = Open();
        EXPECT_TRUE(f->Loaded());
        EXPECT_TRUE(MessageTexts().isEmpty()) << MessageTexts().join('\n').toStdString();
        c.check(*f);
        f->Unload();
    }
}
