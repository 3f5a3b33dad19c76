// Moves, bookmarks, deleted rows, adds and requeries in all four recordset
// types, each step's observable state against a trace that pins it.
#include <gtest/gtest.h>

#include "platform/dao/Dao.h"
#include "platform/rt/Error.h"
#include "platform/testkit/TestKit.h"

namespace {

// A failing step shows as "!" and the error number, so the trace records which error it raised in
// place of the state.
QString errText(const rt::Error& e) { return QStringLiteral("!%1").arg(e.Number()); }

// Runs f and returns its text; an rt::Error becomes errText, and any other exception passes
// through to the test.
template <typename F>
QString attempt(F f) {
    try {
        return f();
    } catch (const rt::Error& e) { return errText(e); }
}

// EOF, BOF, RecordCount, AbsolutePosition and the current Name.
QString state(dao::Recordset& rs) {
    // One token per state: E or -, B or -, the count, @position, =Name. The first of six rows,
    // with neither flag set, reads "--6@0=a".
    QString s = rs.EOF_() ? QStringLiteral("E") : QStringLiteral("-");
    s += rs.BOF() ? u'B' : u'-';
    s += QString::number(rs.RecordCount());
    // Position and Name can raise an error when there is no current row, and it then shows as
    // !number inside the state.
    s += u'@' + attempt([&] { return QString::number(rs.AbsolutePosition()); });
    s += u'=' + attempt([&] { return rs.Fields(QStringLiteral("Name")).Value().ToString(); });
    return s;
}

// One letter a step: F first, L last, N next, P previous, +k/-k Move(k),
// Sk AbsolutePosition = k, D delete, Ax add row x, R requery, B keep the
// bookmark, G go to it, X go to LastModified, Qx FindFirst Name = 'x'.
QString run(dao::Recordset& rs, const QString& script) {
    QStringList out{state(rs)};
    // kept lasts the whole script, so G goes to the bookmark of the latest B before it.
    QByteArray kept;
    for (const QString& step : script.split(u' ', Qt::SkipEmptyParts)) {
        const QChar op = step[0];
        const QString arg = step.mid(1);
        QString r = attempt([&] {
            switch (op.unicode()) {
            case 'F': rs.MoveFirst(); break;
            case 'L': rs.MoveLast(); break;
            case 'N': rs.MoveNext(); break;
            case 'P': rs.MovePrevious(); break;
            case '+': rs.Move(arg.toInt()); break;
            case '-': rs.Move(-arg.toInt()); break;
            case 'S': rs.SetAbsolutePosition(arg.toInt()); break;
            case 'D': rs.Delete(); break;
            case 'A':
                // Each added row gets N = 100 and its Name from the step, so "Ag" adds row g.
                rs.AddNew();
                rs.Fields(QStringLiteral("Name")).SetValue(arg);
                rs.Fields(QStringLiteral("N")).SetValue(100);
                rs.Update();
                break;
            case 'R': rs.Requery(); break;
            case 'B': kept = rs.Bookmark(); break;
            case 'G': rs.SetBookmark(kept); break;
            case 'X': rs.SetBookmark(rs.LastModified()); break;
            case 'Q': rs.FindFirst(QStringLiteral("Name = '%1'").arg(arg)); break;
            }
            // An empty result means success, so the state is printed after the step.
            return QString();
        });
        out << step + u':' + (r.isEmpty() ? state(rs) : r);
    }
    return out.join(u' ');
}

// T is created keyed on Name, then closed and reopened with OpenDatabase, so every test here works
// on an opened file.
class Navigation : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.File(QStringLiteral("nav.db"));
        auto db = dao::DBEngine().CreateDatabase(path);
        db->Execute(QStringLiteral("CREATE TABLE T (Name VARCHAR(10) COLLATE NOCASE PRIMARY KEY, N INTEGER)"));
        db->Close();
        this->db = dao::DBEngine().OpenDatabase(path);
    }
    void TearDown() override { db->Close(); }
    testkit::TempDir dir;
    QString path;
    dao::DatabasePtr db;
};

struct Case {
    int type;
    const char* script;
    const char* trace;
};

TEST_F(Navigation, EveryRecordsetTypeKeepsItsMovesBookmarksAndDeletedRows) {
    const int T = dao::dbOpenTable, D = dao::dbOpenDynaset, S = dao::dbOpenSnapshot, W = dao::dbOpenForwardOnly;
    const Case cases[] = {
#include "navigation_traces.inc"
    };
    for (const Case& c : cases) {
        // Each case starts from the same six rows, a to f with N 0 to 5, in a fresh recordset.
        db->Execute(QStringLiteral("DELETE FROM T"));
        for (int i = 0; i < 6; ++i) db->Execute(QStringLiteral("INSERT INTO T VALUES (?, ?)"), {QString(QChar(u'a' + i)), i});
        // The table type opens T by name; the other types open a query sorted by Name.
        auto rs = c.type == T ? db->OpenRecordset(QStringLiteral("T"), T)
                              : db->OpenRecordset(QStringLiteral("SELECT * FROM T ORDER BY Name"), c.type);
        const QString got = run(*rs, QString::fromLatin1(c.script));
        // With NAV_PRINT set, each case is printed in the table's own form instead of being
        // checked; the type constant indexes the string to get its letter.
        if (qEnvironmentVariableIsSet("NAV_PRINT"))
            std::printf("{%c, \"%s\",\n \"%s\"},\n", "?TD?S???W"[c.type], c.script, got.toLatin1().constData());
        else
            EXPECT_EQ(got, QString::fromLatin1(c.trace)) << "type " << c.type << ": " << c.script;
        rs->Close();
    }
}

} // namespace

namespace {

// Positions after many deletes and adds agree with a plain list of the live rows.
TEST_F(Navigation, PositionsFollowTheLiveRowsAfterManyDeletesAndAdds) {
    db->Execute(QStringLiteral("DELETE FROM T"));
    dao::DBEngine().BeginTrans();
    for (int i = 0; i < 300; ++i)
        db->Execute(QStringLiteral("INSERT INTO T VALUES (?, ?)"), {QStringLiteral("r%1").arg(i, 3, 10, QChar(u'0')), i});
    dao::DBEngine().CommitTrans();
    auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM T ORDER BY Name"), dao::dbOpenDynaset);
    QStringList model;
    for (int i = 0; i < 300; ++i) model << QStringLiteral("r%1").arg(i, 3, 10, QChar(u'0'));
    unsigned seed = 7;
    auto next = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        // A linear congruential step; the bits above the low eight, taken modulo n, give 0 to n-1.
        return static_cast<int>((seed >> 8) % static_cast<unsigned>(n));
    };
    // Every fifth round adds a row and the other four delete one. That makes 320 deletes and 80
    // adds, which leave 60 live rows.
    for (int round = 0; round < 400; ++round) {
        const int at = next(static_cast<int>(model.size()));
        rs->SetAbsolutePosition(at);
        ASSERT_EQ(rs->Fields(QStringLiteral("Name")).Value().ToString(), model[at]);
        if (round % 5 == 4) {
            // Added names start with n, which sorts before r, so only the recordset's own rule
            // puts them after the rows it had.
            const QString name = QStringLiteral("n%1").arg(round, 3, 10, QChar(u'0'));
            rs->AddNew();
            rs->Fields(QStringLiteral("Name")).SetValue(name);
            rs->Update();
            model << name; // added rows come last, as in Jet
            continue;
        }
        rs->Delete();
        model.removeAt(at);
        // next(8) - 4 gives -4 to 3; raising the non-negative values gives -4 to -1 and 1 to 4.
        int step = next(8) - 4; // -4..4 without 0
        if (step >= 0) ++step;
        rs->Move(step);
        // From a deleted row, n moves land on the n-th live row either way.
        const int want = step > 0 ? at + step - 1 : at + step;
        if (want < 0)
            ASSERT_TRUE(rs->BOF());
        else if (want >= model.size())
            ASSERT_TRUE(rs->EOF_());
        else {
            ASSERT_EQ(rs->AbsolutePosition(), want) << round;
            ASSERT_EQ(rs->Fields(QStringLiteral("Name")).Value().ToString(), model[want]);
        }
        ASSERT_EQ(rs->RecordCount(), model.size());
    }
}

} // namespace
