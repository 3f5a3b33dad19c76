// Hobrisk's load and save of the rights lists against the SQLite C API:
//  1. PropertiesListsLoad of 100 groups and 1,000 actions (100,000 rights)
//     vs the same six statements read raw into a QTreeWidget with the same
//     items (at most 3x); twice the groups about twice the time;
//  2. PropertiesListsSave vs the same inserts raw in one transaction (at
//     most 2x);
//  3. PropertiesList1_SelChange on 2,000 actions about twice 1,000.
// Every side of a comparison, sizes too, in turns in one run. Exits non-zero
// when a ratio is missed.
#include <sqlite3.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "bench/BenchTiming.h"
#include "lib/mdlProperties.h"
#include "platform/dao/Dao.h"
#include "platform/rt/Prompter.h"
#include "platform/ui/PropertyTree.h"
#include "rights/Hobrisk.h"
#include "rights/frmMain.h"
#include "platform/testkit/BuildPaths.h"

namespace {

// If the schema file cannot be opened, readAll returns nothing and the exec in makeDb runs no
// statement.
QString schema() {
    QFile f(testkit::SourceDir() + QStringLiteral("/rights/rights.sql"));
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

// Builds a rights database from scratch: the groups are Admin, Gast and then G002 up to
// G<groups-1>, so exactly groups of them, and the actions are A0 to A<actions-1>.
void makeDb(const QString& path, int groups, int actions) {
    QFile::remove(path);
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_exec(db, schema().toUtf8().constData(), nullptr, nullptr, nullptr);
    // One transaction around all inserts, so the 100,000 rights rows are not committed one by one.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "INSERT INTO Category VALUES ('C1', 1), ('C2', 2)", nullptr, nullptr, nullptr);
    auto exec = [&](const QString& sql) { sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr); };
    // Every tenth action gets type 15 and the rest type 7; even actions go to C1 and odd ones to
    // C2, and Sort equals the index. For example, a = 10 gives ('A10', 15, 'C1', 10) and a = 3
    // gives ('A3', 7, 'C2', 3).
    for (int a = 0; a < actions; ++a)
        exec(QStringLiteral("INSERT INTO Action VALUES ('A%1', %2, 'C%3', %4)")
                 .arg(a)
                 .arg(a % 10 == 0 ? 15 : 7)
                 .arg(a % 2 + 1)
                 .arg(a));
    exec(QStringLiteral("INSERT INTO [Group] VALUES ('Admin'), ('Gast')"));
    for (int g = 2; g < groups; ++g) exec(QStringLiteral("INSERT INTO [Group] VALUES ('G%1')").arg(g, 3, 10, QChar('0')));
    // The cross join gives every group right 1 on every action: 100 groups × 1,000 actions make
    // 100,000 rows.
    exec(QStringLiteral("INSERT INTO GroupRights SELECT g.GroupName, a.ActionName, 1 FROM [Group] g, Action a"));
    // Only the G groups get a user, e.g. ('G007', 'u007', 'pw'); Admin and Gast get none.
    for (int g = 2; g < groups; ++g)
        exec(QStringLiteral("INSERT INTO GroupUsers VALUES ('G%1', 'u%1', 'pw')").arg(g, 3, 10, QChar('0')));
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// The six statements read raw, the same items put into a tree widget.
void rawLoad(const QString& path, QTreeWidget& tree) {
    // clear drops the previous turn's items, so the tree does not grow across turns; updates stay
    // off until the fill ends.
    tree.setUpdatesEnabled(false);
    tree.clear();
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    // Runs one statement over all its rows; a statement that fails to prepare simply yields no
    // rows.
    auto each = [&](const char* sql, const std::function<void(sqlite3_stmt*)>& f) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW) f(s);
        sqlite3_finalize(s);
    };
    auto text = [](sqlite3_stmt* s, int i) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, i)));
    };
    QHash<QString, QTreeWidgetItem*> items;
    QHash<QString, int> types;
    QList<QTreeWidgetItem*> groups;
    // Local, so the group items it owns are destroyed when rawLoad returns; only tree keeps its
    // items.
    QTreeWidget groupTree;
    each("SELECT ActionName, ActionRightType from [Action]",
         [&](sqlite3_stmt* s) { types.insert(text(s, 0), sqlite3_column_int(s, 1)); });
    each("SELECT CategoryName from [Category] Order By Sort", [&](sqlite3_stmt* s) {
        auto* it = new QTreeWidgetItem(&tree, {text(s, 0), QString()});
        items.insert(text(s, 0), it);
    });
    // Sort DESC combined with inserting at index 0 leaves each category's actions in ascending
    // Sort order.
    each("SELECT CategoryName, ActionName, ActionRightType from [Action] Order By CategoryName ASC, Sort DESC",
         [&](sqlite3_stmt* s) {
             auto* it = new QTreeWidgetItem({text(s, 1), QStringLiteral("0")});
             items.value(text(s, 0))->insertChild(0, it);
             items.insert(text(s, 1), it);
         });
    // Admin and Gast come first, then the other groups in name order without duplicates.
    QStringList groupNames{QStringLiteral("Admin"), QStringLiteral("Gast")};
    each("SELECT GroupName from [Group] Order By GroupName", [&](sqlite3_stmt* s) {
        if (!groupNames.contains(text(s, 0))) groupNames << text(s, 0);
    });
    for (const QString& g : groupNames) groups << new QTreeWidgetItem(&groupTree, {g, QString()});
    // Every action whose type has bit 8, which 15 has and 7 lacks (so every tenth action here),
    // gets one hidden row per group. Going through the groups backwards with insert at 0 leaves
    // those rows in groupNames order; with 100 groups that makes 10,000 rows.
    for (int g = static_cast<int>(groupNames.size()) - 1; g >= 0; --g)
        for (auto it = types.begin(); it != types.end(); ++it)
            if (it.value() & 8) {
                auto* r = new QTreeWidgetItem({groupNames[g], QStringLiteral("-")});
                r->setHidden(true);
                items.value(it.key())->insertChild(0, r);
            }
    // Users sorted UserName DESC and inserted at index 0 end up ascending under their group.
    each("SELECT GroupName, UserName, UserPassword from [GroupUsers] Order By GroupName ASC, UserName DESC",
         [&](sqlite3_stmt* s) {
             groups[groupNames.indexOf(text(s, 0))]->insertChild(0, new QTreeWidgetItem({text(s, 1), text(s, 2)}));
         });
    // Rights are keyed by action and then group; relation rows use the key "action;groupaction".
    QHash<QString, QHash<QString, int>> rights;
    each("SELECT Groupname, ActionName, ActionRight from [GroupRights] Order By ActionName, GroupName",
         [&](sqlite3_stmt* s) { rights[text(s, 1)].insert(text(s, 0), sqlite3_column_int(s, 2)); });
    each("SELECT GroupName, ActionName, GroupNameAction from [GroupRightsRelations] Order By ActionName, GroupName",
         [&](sqlite3_stmt* s) { rights[text(s, 1) + ';' + text(s, 2)].insert(text(s, 0), 1); });
    sqlite3_close(db);
    tree.setUpdatesEnabled(true);
}

// Rewrites, in one transaction, the same groups, rights (right 1 for each group and action) and
// users that makeDb made.
void rawSave(const QString& path, int groups, int actions) {
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_exec(db, "PRAGMA foreign_keys = ON; BEGIN; DELETE FROM [Group]", nullptr, nullptr, nullptr);
    sqlite3_stmt *g = nullptr, *r = nullptr, *u = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO [Group] (GroupName) VALUES (?)", -1, &g, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO GroupRights (GroupName, ActionName, ActionRight) VALUES (?, ?, ?)", -1, &r, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO GroupUsers (GroupName, UserName, UserPassword) VALUES (?, ?, ?)", -1, &u, nullptr);
    QStringList names{QStringLiteral("Admin"), QStringLiteral("Gast")};
    for (int i = 2; i < groups; ++i) names << QStringLiteral("G%1").arg(i, 3, 10, QChar('0'));
    auto bind = [](sqlite3_stmt* s, int i, const QString& t) {
        // The length is in bytes (two per UTF-16 unit). SQLITE_TRANSIENT makes SQLite copy the
        // text, which matters because temporaries such as the "A%1" string are gone before
        // sqlite3_step runs.
        sqlite3_bind_text16(s, i, t.utf16(), static_cast<int>(t.size() * 2), SQLITE_TRANSIENT);
    };
    for (const QString& n : names) {
        bind(g, 1, n);
        sqlite3_step(g);
        sqlite3_reset(g);
    }
    for (const QString& n : names)
        for (int a = 0; a < actions; ++a) {
            bind(r, 1, n);
            bind(r, 2, QStringLiteral("A%1").arg(a));
            sqlite3_bind_int(r, 3, 1);
            sqlite3_step(r);
            sqlite3_reset(r);
        }
    for (int i = 2; i < groups; ++i) {
        bind(u, 1, names[i]);
        bind(u, 2, QStringLiteral("u%1").arg(i, 3, 10, QChar('0')));
        bind(u, 3, QStringLiteral("pw"));
        sqlite3_step(u);
        sqlite3_reset(u);
    }
    // The statements are finalized before COMMIT.
    for (sqlite3_stmt* s : {g, r, u}) sqlite3_finalize(s);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// Says Yes to the save question.
class Yes : public rt::ScriptedPrompter {
    // Queues a Yes each time an answer is asked for, so a question never waits for input.
    void NeedAnswer() override { QueueMsgBox(rt::vbYes); }
};

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir tmp;
    const QString root = tmp.path();
    {
        QFile p(root + QStringLiteral("/platform.ini"));
        p.open(QIODevice::WriteOnly);
        p.write(QStringLiteral("[Folders]\nCommonDocuments=%1/docs\n").arg(root).toUtf8());
    }
    // Set before QApplication and before any settings path is looked up.
    qputenv("NCSUITE_PLATFORM", QFile::encodeName(root + QStringLiteral("/platform.ini")));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    rt::SetPrompter(std::make_shared<Yes>());
    mdlProperties::SetExeNameOverride(QStringLiteral("Hobrisk"));
    mdlProperties::SetAddInPathOverride(root + QStringLiteral("/AddIns/Hobrisk"));
    rights::UseProgramOptions();
    const QString ini = rights::GetIniFile();
    // Rewrites the program's ini to name db; each timed call runs it first, so the form loads the
    // intended database.
    auto useDb = [&](const QString& db) {
        QFile f(QString(ini).replace(u'\\', u'/'));
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("[Configuration]\r\nDbName=%1\r\nEditMode=1\r\n").arg(db).toUtf8());
    };
    bool ok = true;
    const QString ours = root + QStringLiteral("/ours.mdb"), base = root + QStringLiteral("/base.mdb");
    const QString ours2 = root + QStringLiteral("/ours2.mdb");
    // ours and base get the same data, so both sides of the comparison read equal rows; ours2
    // doubles the groups.
    makeDb(ours, 100, 1000);
    makeDb(base, 100, 1000);
    makeDb(ours2, 200, 1000);
    // One window per database, so each load clears what the same size left.
    rights::frmMain form, form2;
    QTreeWidget tree;
    // The closure copies the form pointer and path; only the load itself is inside the timing.
    auto loadOf = [&](rights::frmMain* f, const QString& db) {
        return [f, db, &useDb] {
            useDb(db);
            return bench::Ms([&] { f->PropertiesListsLoad(); });
        };
    };
    const std::vector<double> loads = bench::TakeTurns(
        {loadOf(&form, ours), [&] { return bench::Ms([&] { rawLoad(base, tree); }); }, loadOf(&form2, ours2)}, 5);
    const bench::Paired load{loads[0], loads[1]};
    ok &= bench::Report("PropertiesListsLoad, 100 groups x 1,000 actions", load, 3.0);
    // The lists are checked only after the timings; too few rows exits with 2, which is distinct
    // from the 1 returned for a missed ratio.
    if (!form.Loaded() || form.PropertiesList1->Model().Count() < 198 ||
        form.PropertiesList2->Model().Count() < 1000 + 100 * 100) {
        std::printf("the load did not fill the lists\n");
        return 2;
    }
    useDb(ours);
    // The save writes into ours, the database form loaded, while the raw side writes into base.
    const bench::Paired save = bench::PairedMedianMs([&] { form.PropertiesListsSave(); }, [&] { rawSave(base, 100, 1000); }, 5);
    ok &= bench::Report("PropertiesListsSave, 100,000 rights", save, 2.0);
    const double twice = loads[2];
    if (form2.PropertiesList1->Model().Count() < 398) {
        std::printf("the second load did not fill the lists\n");
        return 2;
    }
    // 200-group load over 100-group load against a limit of 2.6: for example, 50 ms against 22 ms
    // gives 2.27, which is ok.
    const double ratio = twice / load.ours;
    std::printf("%-44s %9.3f ms  ratio to 100 groups %5.2f  (limit 2.6) %s\n", "PropertiesListsLoad, 200 groups", twice, ratio,
                ratio <= 2.6 ? "ok" : "MISSED");
    ok &= ratio <= 2.6;

    // 3. The second list refilled for another group: linear in the actions.
    auto switching = [&](rights::frmMain* f, const QString& db) {
        useDb(db);
        f->PropertiesListsLoad();
        ui::PropertyTreeModel& l1 = f->PropertiesList1->Model();
        ui::PropertyNode* a = l1.Find(QStringLiteral("[Admin]"));
        ui::PropertyNode* g = l1.Find(QStringLiteral("[Gast]"));
        return [f, a, g] {
            return bench::Ms([&] {
                for (int i = 0; i < 10; ++i) f->PropertiesList1_SelChange(i % 2 ? *a : *g);
            });
        };
    };
    const QString more = root + QStringLiteral("/more.mdb");
    // Same 100 groups as ours but 2,000 actions, loaded into form2 so form keeps ours.
    makeDb(more, 100, 2000);
    const std::vector<double> sw = bench::TakeTurns({switching(&form, ours), switching(&form2, more)}, 5);
    const double t1 = sw[0], t2 = sw[1];
    // The 2,000-action time over the 1,000-action time, with the same limit of 2.6.
    const double sel = t2 / t1;
    std::printf("%-44s %9.3f ms  2,000 actions %9.3f ms  ratio %5.2f  (limit 2.6) %s\n",
                "PropertiesList1_SelChange x10, 1,000 actions", t1, t2, sel, sel <= 2.6 ? "ok" : "MISSED");
    ok &= sel <= 2.6;
    return ok ? 0 : 1;
}
