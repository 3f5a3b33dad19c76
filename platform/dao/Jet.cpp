// The Jet dialect at the SQLite boundary: statement text translation and the
// Jet functions as SQLite functions.
#include <QDateTime>

#include "platform/dao/DaoCore.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

namespace dao {

namespace {

bool identStart(QChar c) { return c.isLetter() || c == u'_'; }
bool identChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

QString quoteLiteral(const QString& text) {
    QString out = QStringLiteral("'");
    for (QChar c : text) {
        if (c == u'\'') out += u'\'';
        out += c;
    }
    return out + u'\'';
}

[[noreturn]] void syntax(const QString& jet, const QString& what) {
    RaiseDao(errExpression, QStringLiteral("%1 in query expression '%2'.").arg(what, jet), QStringLiteral("DAO.Database"));
}

} // namespace

Translation JetToSqlite(const QString& jet) {
    Translation t;
    const QString& s = jet;
    const int n = static_cast<int>(s.size());
    QString out;
    out.reserve(n + 16);
    QString top;      // TOP n of the outermost SELECT
    QString lastWord; // previous keyword or identifier (upper case)
    bool afterDelete = false;
    int i = 0;
    // A leading PARAMETERS clause declares names that stand for bound values.
    {
        int j = 0;
        while (j < n && s[j].isSpace()) ++j;
        if (s.mid(j, 10).compare(QLatin1StringView("PARAMETERS"), Qt::CaseInsensitive) == 0 && j + 10 < n &&
            s[j + 10].isSpace()) {
            int end = s.indexOf(u';', j);
            if (end < 0) syntax(jet, QStringLiteral("Syntax error in PARAMETER clause"));
            QString decl = s.mid(j + 10, end - j - 10);
            for (QString part : decl.split(u',')) {
                part = part.trimmed();
                QString name;
                if (part.startsWith(u'['))
                    name = part.mid(1, part.indexOf(u']') - 1);
                else
                    name = part.section(u' ', 0, 0, QString::SectionSkipEmpty);
                if (!name.isEmpty()) t.paramNames << name;
            }
            i = end + 1;
        }
    }
    auto paramIndex = [&](const QString& name) {
        for (int k = 0; k < t.paramNames.size(); ++k)
            if (rt::TextEqual(t.paramNames[k], name)) return k + 1;
        return 0;
    };
    while (i < n) {
        QChar c = s[i];
        if (c == u'\'') {
            int j = i + 1;
            while (j < n) {
                if (s[j] == u'\'') {
                    if (j + 1 < n && s[j + 1] == u'\'') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            if (j >= n) syntax(jet, QStringLiteral("Missing closing quote"));
            out += s.mid(i, j - i + 1);
            i = j + 1;
            lastWord.clear();
            continue;
        }
        if (c == u'"') {
            QString text;
            int j = i + 1;
            while (j < n) {
                if (s[j] == u'"') {
                    if (j + 1 < n && s[j + 1] == u'"') {
                        text += u'"';
                        j += 2;
                        continue;
                    }
                    break;
                }
                text += s[j++];
            }
            if (j >= n) syntax(jet, QStringLiteral("Missing closing quote"));
            out += quoteLiteral(text);
            i = j + 1;
            lastWord.clear();
            continue;
        }
        if (c == u'[') {
            int j = s.indexOf(u']', i);
            if (j < 0) syntax(jet, QStringLiteral("Missing closing bracket"));
            QString name = s.mid(i + 1, j - i - 1);
            int p = paramIndex(name);
            if (p)
                out += QStringLiteral("?%1").arg(p);
            else
                out += s.mid(i, j - i + 1);
            i = j + 1;
            lastWord = QStringLiteral("]");
            continue;
        }
        if (c == u'#') {
            int j = s.indexOf(u'#', i + 1);
            if (j < 0) syntax(jet, QStringLiteral("Syntax error in date"));
            double serial;
            if (!rt::ParseDate(s.mid(i + 1, j - i - 1), &serial)) syntax(jet, QStringLiteral("Syntax error in date"));
            out += u'\'' + DateToStorage(serial) + u'\'';
            i = j + 1;
            lastWord.clear();
            continue;
        }
        if (c == u'&') {
            out += QStringLiteral(" || ");
            ++i;
            lastWord.clear();
            continue;
        }
        if (afterDelete && !c.isSpace()) {
            afterDelete = false;
            if (c == u'*') {
                ++i;
                continue;
            }
            // DELETE table.* FROM
            int j = i;
            while (j < n && (identChar(s[j]) || s[j] == u'[' || s[j] == u']')) ++j;
            if (j + 1 < n && s[j] == u'.' && s[j + 1] == u'*') {
                i = j + 2;
                continue;
            }
        }
        if (identStart(c)) {
            int j = i;
            while (j < n && identChar(s[j])) ++j;
            QString word = s.mid(i, j - i);
            QString up = word.toUpper();
            bool qualified = i > 0 && s[i - 1] == u'.';
            int k = j;
            while (k < n && s[k].isSpace()) ++k;
            bool call = k < n && s[k] == u'(';
            i = j;
            if (qualified) {
                out += word;
                lastWord = up;
                continue;
            }
            int p = paramIndex(word);
            if (p) {
                out += QStringLiteral("?%1").arg(p);
                lastWord.clear();
                continue;
            }
            if (!call && up == QLatin1StringView("TRUE")) {
                out += QStringLiteral("-1");
                lastWord.clear();
                continue;
            }
            if (!call && up == QLatin1StringView("FALSE")) {
                out += QStringLiteral("0");
                lastWord.clear();
                continue;
            }
            if (up == QLatin1StringView("DISTINCTROW")) {
                out += QStringLiteral("DISTINCT");
                lastWord = up;
                continue;
            }
            if (up == QLatin1StringView("MOD") && !call) {
                out += QStringLiteral("%");
                lastWord.clear();
                continue;
            }
            if (call && (up == QLatin1StringView("LEFT") || up == QLatin1StringView("RIGHT"))) {
                out += QStringLiteral("jet_") + word;
                lastWord.clear();
                continue;
            }
            if (up == QLatin1StringView("TOP") && top.isEmpty() &&
                (lastWord == QLatin1StringView("SELECT") || lastWord == QLatin1StringView("DISTINCT"))) {
                int a = k;
                int b = a;
                while (b < n && s[b].isDigit()) ++b;
                if (b > a) {
                    top = s.mid(a, b - a);
                    i = b;
                    continue;
                }
            }
            if (up == QLatin1StringView("WITH") && lastWord == QLatin1StringView(")")) {
                // CREATE INDEX ... WITH DISALLOW NULL / PRIMARY / IGNORE NULL: SQLite has no such options.
                int e = j;
                while (e < n && s[e] != u';') ++e;
                i = e;
                continue;
            }
            if (up == QLatin1StringView("DELETE")) afterDelete = true;
            out += word;
            lastWord = up;
            continue;
        }
        if (c == u')')
            lastWord = QStringLiteral(")");
        else if (!c.isSpace())
            lastWord.clear();
        out += c;
        ++i;
    }
    if (!top.isEmpty()) {
        QString body = out.trimmed();
        while (body.endsWith(u';')) body.chop(1);
        out = body + QStringLiteral(" LIMIT ") + top;
    }
    t.sql = out;
    return t;
}

// ---- Jet functions ---------------------------------------------------------------

namespace {

rt::Variant arg(sqlite3_value* v) { return ValueOf(v, kNone); }

void result(sqlite3_context* ctx, const rt::Variant& v) {
    using rt::VarType;
    switch (v.Type()) {
    case VarType::Empty:
    case VarType::Null: sqlite3_result_null(ctx); return;
    case VarType::Boolean:
    case VarType::Integer:
    case VarType::Long:
    case VarType::LongLong:
    case VarType::Byte: sqlite3_result_int64(ctx, v.RawInt()); return;
    case VarType::Double:
    case VarType::Single:
    case VarType::Currency: sqlite3_result_double(ctx, v.RawDouble()); return;
    case VarType::Date: {
        QByteArray t = DateToStorage(v.RawDouble()).toLatin1();
        sqlite3_result_text(ctx, t.constData(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
        return;
    }
    default: {
        QString s = v.ToString();
        sqlite3_result_text16(ctx, s.utf16(), static_cast<int>(s.size() * 2), SQLITE_TRANSIENT);
    }
    }
}

void fail(sqlite3_context* ctx, int number, const QString& text) {
    QByteArray m = QStringLiteral("dao:%1:%2").arg(number).arg(text).toUtf8();
    sqlite3_result_error(ctx, m.constData(), static_cast<int>(m.size()));
}

using Fn = rt::Variant (*)(int argc, sqlite3_value** argv);

void call(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    auto fn = reinterpret_cast<Fn>(sqlite3_user_data(ctx));
    try {
        result(ctx, fn(argc, argv));
    } catch (const rt::Error& e) {
        fail(ctx, errTypeMismatch, QStringLiteral("Data type mismatch in criteria expression (%1).").arg(e.Description()));
    } catch (const std::exception& e) { fail(ctx, errTypeMismatch, QString::fromUtf8(e.what())); }
}

QString text(sqlite3_value* v) {
    const unsigned char* t = sqlite3_value_text(v);
    return t ? QString::fromUtf8(reinterpret_cast<const char*>(t), sqlite3_value_bytes(v)) : QString();
}
bool isNull(sqlite3_value* v) { return sqlite3_value_type(v) == SQLITE_NULL; }
int whole(sqlite3_value* v) { return rt::CLng(arg(v)); }

rt::Variant fNz(int argc, sqlite3_value** a) {
    if (!isNull(a[0])) return arg(a[0]);
    return argc > 1 ? arg(a[1]) : rt::Variant(QString());
}
rt::Variant fIsNumeric(int, sqlite3_value** a) { return rt::Variant(!isNull(a[0]) && arg(a[0]).IsNumeric()); }
rt::Variant fIsNull(int, sqlite3_value** a) { return rt::Variant(isNull(a[0])); }
rt::Variant fVal(int, sqlite3_value** a) {
    if (isNull(a[0])) return rt::Variant::Null();
    int t = sqlite3_value_type(a[0]);
    if (t == SQLITE_INTEGER || t == SQLITE_FLOAT) return rt::Variant(sqlite3_value_double(a[0]));
    return rt::Variant(rt::Val(text(a[0])));
}
rt::Variant fCDbl(int, sqlite3_value** a) { return isNull(a[0]) ? rt::Variant::Null() : rt::Variant(rt::CDbl(arg(a[0]))); }
rt::Variant fCLng(int, sqlite3_value** a) { return isNull(a[0]) ? rt::Variant::Null() : rt::Variant(rt::CLng(arg(a[0]))); }
rt::Variant fCInt(int, sqlite3_value** a) {
    return isNull(a[0]) ? rt::Variant::Null() : rt::Variant(static_cast<int>(rt::CInt(arg(a[0]))));
}
rt::Variant fCStr(int, sqlite3_value** a) { return isNull(a[0]) ? rt::Variant::Null() : rt::Variant(rt::CStr(arg(a[0]))); }
rt::Variant fCDate(int, sqlite3_value** a) {
    return isNull(a[0]) ? rt::Variant::Null() : rt::Variant::Date(rt::CDate(arg(a[0])));
}
rt::Variant fInt(int, sqlite3_value** a) {
    if (isNull(a[0])) return rt::Variant::Null();
    return rt::Variant(std::floor(rt::CDbl(arg(a[0]))));
}
rt::Variant fNow(int, sqlite3_value**) { return rt::Variant::Date(rt::Now()); }
rt::Variant fDate(int, sqlite3_value**) { return rt::Variant::Date(std::floor(rt::Now())); }
rt::Variant fFormat(int argc, sqlite3_value** a) {
    if (isNull(a[0])) return rt::Variant::Null();
    rt::Variant v = arg(a[0]);
    return rt::Variant(argc > 1 ? rt::Format(v, text(a[1])) : v.ToString());
}
rt::Variant fLeft(int, sqlite3_value** a) {
    return isNull(a[0]) ? rt::Variant::Null() : rt::Variant(rt::Left(text(a[0]), whole(a[1])));
}
rt::Variant fRight(int, sqlite3_value** a) {
    return isNull(a[0]) ? rt::Variant::Null() : rt::Variant(rt::Right(text(a[0]), whole(a[1])));
}
rt::Variant fMid(int argc, sqlite3_value** a) {
    if (isNull(a[0])) return rt::Variant::Null();
    return rt::Variant(rt::Mid(text(a[0]), whole(a[1]), argc > 2 ? whole(a[2]) : -1));
}
rt::Variant fLen(int, sqlite3_value** a) {
    return isNull(a[0]) ? rt::Variant::Null() : rt::Variant(static_cast<int>(text(a[0]).size()));
}
rt::Variant fUCase(int, sqlite3_value** a) { return isNull(a[0]) ? rt::Variant::Null() : rt::Variant(rt::UCase(text(a[0]))); }
rt::Variant fLCase(int, sqlite3_value** a) { return isNull(a[0]) ? rt::Variant::Null() : rt::Variant(rt::LCase(text(a[0]))); }
rt::Variant fTrim(int, sqlite3_value** a) { return isNull(a[0]) ? rt::Variant::Null() : rt::Variant(rt::Trim(text(a[0]))); }
rt::Variant fLTrim(int, sqlite3_value** a) { return isNull(a[0]) ? rt::Variant::Null() : rt::Variant(rt::LTrim(text(a[0]))); }
rt::Variant fRTrim(int, sqlite3_value** a) { return isNull(a[0]) ? rt::Variant::Null() : rt::Variant(rt::RTrim(text(a[0]))); }
// InStr([start,] text, find[, compare]): text compare unless compare is 0.
rt::Variant fInStr(int argc, sqlite3_value** a) {
    int start = 1, k = 0;
    if (argc >= 3) {
        if (isNull(a[0])) return rt::Variant::Null();
        start = whole(a[0]);
        k = 1;
    }
    if (isNull(a[k]) || isNull(a[k + 1])) return rt::Variant::Null();
    rt::Compare cmp = rt::Compare::Text;
    if (argc == 4 && whole(a[3]) == 0) cmp = rt::Compare::Binary;
    return rt::Variant(rt::InStr(start, text(a[k]), text(a[k + 1]), cmp));
}
rt::Variant fYear(int, sqlite3_value** a) {
    return isNull(a[0]) ? rt::Variant::Null() : rt::Variant(rt::DateTimeFromSerial(rt::CDate(arg(a[0]))).date().year());
}
rt::Variant fMonth(int, sqlite3_value** a) {
    return isNull(a[0]) ? rt::Variant::Null() : rt::Variant(rt::DateTimeFromSerial(rt::CDate(arg(a[0]))).date().month());
}
rt::Variant fDay(int, sqlite3_value** a) {
    return isNull(a[0]) ? rt::Variant::Null() : rt::Variant(rt::DateTimeFromSerial(rt::CDate(arg(a[0]))).date().day());
}

// Jet LIKE: * ? # [list] [!list], letter case ignored. like(pattern, text[, escape]).
void like(sqlite3_context* ctx, int argc, sqlite3_value** a) {
    if (isNull(a[0]) || isNull(a[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    QString pattern = text(a[0]);
    QString value = text(a[1]);
    sqlite3_result_int(ctx, rt::Like(value, pattern, rt::Compare::Text) ? 1 : 0);
}

struct Def {
    const char* name;
    int nArg;
    Fn fn;
    bool deterministic;
};

const Def kFunctions[] = {
    {"Nz", 1, fNz, true},         {"Nz", 2, fNz, true},           {"IsNumeric", 1, fIsNumeric, true},
    {"IsNull", 1, fIsNull, true}, {"Val", 1, fVal, true},         {"CDbl", 1, fCDbl, true},
    {"CLng", 1, fCLng, true},     {"CInt", 1, fCInt, true},       {"CStr", 1, fCStr, true},
    {"CDate", 1, fCDate, true},   {"Int", 1, fInt, true},         {"Now", 0, fNow, false},
    {"Date", 0, fDate, false},    {"Format", 1, fFormat, true},   {"Format", 2, fFormat, true},
    {"jet_Left", 2, fLeft, true}, {"jet_Right", 2, fRight, true}, {"Mid", 2, fMid, true},
    {"Mid", 3, fMid, true},       {"Len", 1, fLen, true},         {"UCase", 1, fUCase, true},
    {"LCase", 1, fLCase, true},   {"Trim", 1, fTrim, true},       {"LTrim", 1, fLTrim, true},
    {"RTrim", 1, fRTrim, true},   {"InStr", 2, fInStr, true},     {"InStr", 3, fInStr, true},
    {"InStr", 4, fInStr, true},   {"Year", 1, fYear, true},       {"Month", 1, fMonth, true},
    {"Day", 1, fDay, true},
};

} // namespace

void RegisterJetFunctions(sqlite3* db) {
    for (const Def& d : kFunctions) {
        int flags = SQLITE_UTF8 | (d.deterministic ? SQLITE_DETERMINISTIC : 0);
        sqlite3_create_function_v2(db, d.name, d.nArg, flags, reinterpret_cast<void*>(d.fn), call, nullptr, nullptr, nullptr);
    }
    sqlite3_create_function_v2(db, "like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, like, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "like", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, like, nullptr, nullptr, nullptr);
}

} // namespace dao
