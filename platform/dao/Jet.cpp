// The Jet dialect at the SQLite boundary: statement text translation and the
// Jet functions as SQLite functions.
#include <QDateTime>
#include <QSet>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/dao/DaoCore.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

namespace dao {

namespace {

// A start may be any Unicode letter or an underscore, and later characters may also be digits.
// Dots, brackets and other punctuation end a word, so "t.x" is read as two words.
bool identStart(QChar c) { return c.isLetter() || c == u'_'; }
bool identChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// Doubles each single quote and wraps the text in single quotes, so O'Neil becomes 'O''Neil'.
QString quoteLiteral(const QString& text) {
    QString out = QStringLiteral("'");
    for (QChar c : text) {
        if (c == u'\'') out += u'\'';
        out += c;
    }
    return out + u'\'';
}

// Never returns: raises errExpression with the whole Jet text in the message, so the error points
// at the query and not at a single token.
[[noreturn]] void syntax(const QString& jet, const QString& what) {
    RaiseDao(errExpression, QStringLiteral("%1 in query expression '%2'.").arg(what, jet), QStringLiteral("DAO.Database"));
}

// The Jet functions registered below (and IIf), whose arguments read an
// untyped text in the stored date form as a date.
bool isJetFunction(const QString& up) {
    // Built once on first use. The names are upper case, so callers pass the word already
    // upper-cased.
    static const QSet<QString> names = {
        QStringLiteral("NZ"),    QStringLiteral("ISNUMERIC"), QStringLiteral("ISNULL"), QStringLiteral("VAL"),
        QStringLiteral("CDBL"),  QStringLiteral("CLNG"),      QStringLiteral("CINT"),   QStringLiteral("CSTR"),
        QStringLiteral("CDATE"), QStringLiteral("INT"),       QStringLiteral("FORMAT"), QStringLiteral("MID"),
        QStringLiteral("LEN"),   QStringLiteral("UCASE"),     QStringLiteral("LCASE"),  QStringLiteral("TRIM"),
        QStringLiteral("LTRIM"), QStringLiteral("RTRIM"),     QStringLiteral("INSTR"),  QStringLiteral("YEAR"),
        QStringLiteral("MONTH"), QStringLiteral("DAY"),       QStringLiteral("LEFT"),   QStringLiteral("RIGHT"),
        QStringLiteral("IIF")};
    return names.contains(up);
}

// Calls whose result is a date in itself. A select item that is one of these calls, with nothing
// around it, is noted as a date column.
bool isDateFunction(const QString& up) {
    return up == QLatin1StringView("NOW") || up == QLatin1StringView("DATE") || up == QLatin1StringView("CDATE");
}

// Only texts of 10 or 19 characters are handed to ParseStorageDate. The serial it parses is
// discarded, because only the yes or no answer is needed.
bool looksLikeStoredDate(const QString& text) {
    if (text.size() != 10 && text.size() != 19) return false;
    QByteArray b = text.toLatin1();
    double serial;
    return ParseStorageDate(b.constData(), static_cast<int>(b.size()), &serial);
}

// Follows the items of the outermost select list and notes those that are
// dates by themselves: "#date#", "Now()", "CDate(...)", each with an alias.
class SelectItems {
public:
    // Word is a keyword or bare identifier, Call is an identifier followed by "(", Name is a
    // bracketed identifier, and Other is any other operand or operator.
    enum Token { Word, Call, DateLiteral, Name, Other, Open, Close, Comma, Star };
    void token(Token t, const QString& up = {}) {
        if (done_) return;
        // Until the first SELECT at depth 0, the class only counts parentheses. This skips a
        // SELECT inside a subquery or an INSERT column list, but still finds "INSERT INTO t (a)
        // SELECT ...", because the depth is back at 0 by then.
        if (!active_) {
            if (t == Word && up == QLatin1StringView("SELECT") && depth_ == 0) {
                active_ = true;
                state_ = Start;
            } else if (t == Open) {
                ++depth_;
            } else if (t == Close) {
                --depth_;
            }
            return;
        }
        // Tokens inside parentheses never change the item's state. Only returning to depth 0 after
        // a date call makes that item a DateValue, so "CDate(f(x))" counts, but "CDate(x) + 1"
        // ends as Not.
        if (t == Open) {
            ++depth_;
            return;
        }
        if (t == Close) {
            if (--depth_ == 0 && state_ == InDateCall) state_ = DateValue;
            return;
        }
        // The item state moves as follows. Start becomes DateValue on "#...#" or after a closed
        // date call. DateValue becomes AfterAs on AS, then Aliased on the next word or name. Any
        // other token makes the item Not.
        if (depth_ > 0) return;
        switch (t) {
        case Comma:
            finishItem();
            ++item_;
            state_ = Start;
            return;
        case Star:
            // Columns of "*" cannot be told apart from the items that follow.
            done_ = true;
            return;
        case Word:
            if (up == QLatin1StringView("FROM")) {
                finishItem();
                done_ = true;
                return;
            }
            // These keywords before the first item leave the state at Start. The TOP count is
            // removed from the text before it reaches this class.
            if (state_ == Start && (up == QLatin1StringView("DISTINCT") || up == QLatin1StringView("ALL") ||
                                    up == QLatin1StringView("DISTINCTROW") || up == QLatin1StringView("TOP")))
                return;
            if (state_ == DateValue && up == QLatin1StringView("AS")) {
                state_ = AfterAs;
                return;
            }
            [[fallthrough]];
        // A word or name right after a date value is an alias without AS, as in "#1/1/2000# d". A
        // second word makes the item Not again.
        case Name: state_ = state_ == DateValue || state_ == AfterAs ? Aliased : Not; return;
        case Call: state_ = state_ == Start && isDateFunction(up) ? InDateCall : Not; return;
        case DateLiteral: state_ = state_ == Start ? DateValue : Not; return;
        default: state_ = Not; return;
        }
    }
    // Closes the last item when the text had no FROM, as in "SELECT Now()". Items after a "*" stay
    // unreported.
    void end() {
        if (active_ && !done_) finishItem();
        done_ = true;
    }
    // Zero-based positions of the date items. For "SELECT a, #1/1/2000# AS d, Now() FROM t" this
    // holds 1 and 2.
    QList<int> dates;

private:
    void finishItem() {
        if (state_ == DateValue || state_ == Aliased) dates << item_;
    }
    enum State { Start, InDateCall, DateValue, AfterAs, Aliased, Not };
    // item_ counts commas at depth 0 after SELECT. Commas inside calls are at depth 1 or more, so
    // they do not start a new item.
    bool active_ = false, done_ = false;
    int depth_ = 0, item_ = 0;
    State state_ = Start;
};

} // namespace

// Scans the Jet text once, character by character, copying it to SQLite text. Along the way it
// rewrites literals, dates, parameters, operators and the keywords Jet spells differently. It
// feeds every token to SelectItems and returns the text, the parameter names and the date items.
Translation JetToSqlite(const QString& jet) {
    Translation t;
    const QString& s = jet;
    const int n = static_cast<int>(s.size());
    QString out;
    out.reserve(n + 16);
    // Only the first TOP that directly follows SELECT or DISTINCT is taken. It becomes a LIMIT at
    // the end of the whole statement.
    QString top;      // TOP n of the outermost SELECT
    QString lastWord; // previous keyword or identifier (upper case)
    bool afterDelete = false;
    SelectItems items;
    // Holds one flag per open parenthesis. A nested parenthesis inside a Jet function's arguments
    // pushes 0, so only its direct arguments get the date-text protection.
    std::vector<char> parens;  // per open parenthesis: the argument list of a Jet function
    bool nextParenJet = false; // the name just read calls a Jet function
    // A date-like text passed to a Jet function is wrapped as "jet_text('...')". Its result then
    // carries kTextSubtype, so the function reads it as a text and not as a date.
    auto emitText = [&](const QString& text) {
        // A date-like text handed to a Jet function stays a text.
        if (!parens.empty() && parens.back() && looksLikeStoredDate(text))
            out += QStringLiteral("jet_text(") + quoteLiteral(text) + u')';
        else
            out += quoteLiteral(text);
        items.token(SelectItems::Other);
    };
    int i = 0;
    // A leading PARAMETERS clause declares names that stand for bound values.
    {
        int j = 0;
        while (j < n && s[j].isSpace()) ++j;
        // "PARAMETERS" must come first, after optional spaces, and be followed by a space.
        // Otherwise the word is handled like any other identifier.
        if (s.mid(j, 10).compare(QLatin1StringView("PARAMETERS"), Qt::CaseInsensitive) == 0 && j + 10 < n &&
            s[j + 10].isSpace()) {
            // The clause runs up to the first ';'. It is dropped from the output: translation
            // resumes after the ';'. A clause with no ';' is a syntax error.
            int end = s.indexOf(u';', j);
            if (end < 0) syntax(jet, QStringLiteral("Syntax error in PARAMETER clause"));
            QString decl = s.mid(j + 10, end - j - 10);
            // "PARAMETERS [Start Date] DateTime, Qty Long;" gives the names "Start Date" and
            // "Qty". Each name is either the bracketed text or the first word of its part, and the
            // type word is ignored.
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
    // Returns the 1-based position of a declared parameter, compared with rt::TextEqual, or 0 when
    // the name is not a parameter. Each use becomes "?N", so a name used twice binds the same
    // value.
    auto paramIndex = [&](const QString& name) {
        for (int k = 0; k < t.paramNames.size(); ++k)
            if (rt::TextEqual(t.paramNames[k], name)) return k + 1;
        return 0;
    };
    while (i < n) {
        QChar c = s[i];
        // Inside the literal, '' is an escaped quote and not its end. The contents are unescaped
        // here and quoted again by emitText, so Jet and SQLite escaping agree.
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
            emitText(s.mid(i + 1, j - i - 1).replace(QStringLiteral("''"), QStringLiteral("'")));
            i = j + 1;
            lastWord.clear();
            nextParenJet = false;
            continue;
        }
        // A Jet double-quoted text is a text value, whereas SQLite reads double quotes as an
        // identifier. So the text is rebuilt with "" unescaped and emitted as a single-quoted
        // literal.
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
            emitText(text);
            i = j + 1;
            lastWord.clear();
            nextParenJet = false;
            continue;
        }
        // A bracketed name ends at the first ']'. A declared parameter becomes "?N"; any other
        // name is copied with its brackets.
        if (c == u'[') {
            int j = s.indexOf(u']', i);
            if (j < 0) syntax(jet, QStringLiteral("Missing closing bracket"));
            QString name = s.mid(i + 1, j - i - 1);
            int p = paramIndex(name);
            if (p)
                out += QStringLiteral("?%1").arg(p);
            else
                out += s.mid(i, j - i + 1);
            items.token(p ? SelectItems::Other : SelectItems::Name);
            i = j + 1;
            lastWord = QStringLiteral("]");
            nextParenJet = false;
            continue;
        }
        // The text between the '#' marks is parsed by rt::ParseDate. It is written as a quoted
        // DateToStorage text, so it compares like stored dates. A text that does not parse raises
        // a syntax error.
        if (c == u'#') {
            int j = s.indexOf(u'#', i + 1);
            if (j < 0) syntax(jet, QStringLiteral("Syntax error in date"));
            double serial;
            if (!rt::ParseDate(s.mid(i + 1, j - i - 1), &serial)) syntax(jet, QStringLiteral("Syntax error in date"));
            out += u'\'' + DateToStorage(serial) + u'\'';
            items.token(SelectItems::DateLiteral);
            i = j + 1;
            lastWord.clear();
            nextParenJet = false;
            continue;
        }
        // Jet's '&' concatenation becomes SQLite's '||'. The spaces around it keep it from joining
        // the tokens on either side.
        if (c == u'&') {
            out += QStringLiteral(" || ");
            items.token(SelectItems::Other);
            ++i;
            lastWord.clear();
            nextParenJet = false;
            continue;
        }
        // Jet allows "DELETE * FROM t" and "DELETE t.* FROM t", which SQLite does not. The '*' or
        // the "name.*" that first follows DELETE is left out of the output. Anything else is
        // translated as usual.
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
            // A word that comes right after a dot is a qualified column, as in "t.Date". It is
            // copied as written and never treated as a parameter, keyword or date call.
            bool qualified = i > 0 && s[i - 1] == u'.';
            int k = j;
            while (k < n && s[k].isSpace()) ++k;
            // Spaces are skipped when looking for '(', so "Nz (x)" is still a call. The '(' itself
            // is left for the punctuation path, which reads nextParenJet.
            bool call = k < n && s[k] == u'(';
            i = j;
            nextParenJet = call && isJetFunction(up);
            if (qualified) {
                items.token(SelectItems::Other);
                out += word;
                lastWord = up;
                continue;
            }
            // Bare declared parameter names are checked before any keyword rewriting, so they
            // always become "?N".
            int p = paramIndex(word);
            if (p) {
                out += QStringLiteral("?%1").arg(p);
                items.token(SelectItems::Other);
                lastWord.clear();
                continue;
            }
            items.token(call ? SelectItems::Call : SelectItems::Word, up);
            // Jet's True is -1, so TRUE and FALSE become -1 and 0. This keeps comparisons with
            // stored Jet booleans working.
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
            // MOD becomes SQLite's '%' operator. It is only rewritten when not followed by '('.
            if (up == QLatin1StringView("MOD") && !call) {
                out += QStringLiteral("%");
                lastWord.clear();
                continue;
            }
            // Left( and Right( become calls to the jet_Left and jet_Right functions registered
            // below. The word keeps its case after the prefix, which works because SQLite function
            // names ignore case.
            if (call && (up == QLatin1StringView("LEFT") || up == QLatin1StringView("RIGHT"))) {
                out += QStringLiteral("jet_") + word;
                lastWord.clear();
                continue;
            }
            // For "SELECT TOP 5 * FROM t;", TOP and its digits are dropped, and the end result is
            // "SELECT  * FROM t LIMIT 5". A TOP with no digits after it is copied as a word.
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
            // For example, "CREATE INDEX i ON t (a) WITH PRIMARY;" becomes "CREATE INDEX i ON t
            // (a) ;". Everything up to the ';' is skipped, and the ';' itself is copied by the
            // loop.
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
        // lastWord remembers a ')' for the WITH check. Any other punctuation clears it, and spaces
        // leave it unchanged.
        if (c == u')')
            lastWord = QStringLiteral(")");
        else if (!c.isSpace())
            lastWord.clear();
        // Each '(' pushes whether the name just read was a Jet function call. ')' pops the flag,
        // and an unmatched ')' does not underflow.
        if (c == u'(') {
            parens.push_back(nextParenJet ? 1 : 0);
            items.token(SelectItems::Open);
        } else if (c == u')') {
            if (!parens.empty()) parens.pop_back();
            items.token(SelectItems::Close);
        } else if (c == u',') {
            items.token(SelectItems::Comma);
        } else if (c == u'*') {
            items.token(SelectItems::Star);
        } else if (!c.isSpace()) {
            items.token(SelectItems::Other);
        }
        // nextParenJet is cleared only after the '(' has used it. Spaces between the name and '('
        // therefore keep it.
        if (!c.isSpace()) nextParenJet = false;
        out += c;
        ++i;
    }
    items.end();
    t.dateItems = items.dates;
    // Trailing semicolons are removed before appending, so the LIMIT is not left after the
    // statement's end. It goes after any ORDER BY.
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

// Reads an argument with no declared column kind, so ValueOf decides by the value alone.
rt::Variant arg(sqlite3_value* v) { return ValueOf(v, kNone); }

// Maps a runtime value to an SQLite result. Empty and Null give NULL, whole-number kinds including
// Boolean give an int64, and Double, Single and Currency give a double.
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
    // Dates are returned as DateToStorage text, in the same form as stored date columns.
    // SQLITE_TRANSIENT makes SQLite copy the local buffer before it goes away.
    case VarType::Date: {
        QByteArray t = DateToStorage(v.RawDouble()).toLatin1();
        sqlite3_result_text(ctx, t.constData(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
        return;
    }
    // Any other value becomes UTF-16 text; the byte count is twice the code units. It is tagged
    // kTextSubtype so that a Jet function receiving it does not read it as a date.
    default: {
        QString s = v.ToString();
        sqlite3_result_text16(ctx, s.utf16(), static_cast<int>(s.size() * 2), SQLITE_TRANSIENT);
        sqlite3_result_subtype(ctx, kTextSubtype);
    }
    }
}

// Puts the DAO error number into the SQLite error message as "dao:number:text".
void fail(sqlite3_context* ctx, int number, const QString& text) {
    QByteArray m = QStringLiteral("dao:%1:%2").arg(number).arg(text).toUtf8();
    sqlite3_result_error(ctx, m.constData(), static_cast<int>(m.size()));
}

using Fn = rt::Variant (*)(int argc, sqlite3_value** argv);

// The single C entry point for every kFunctions entry. The function to run is the Fn stored as
// user data at registration.
void call(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    auto fn = reinterpret_cast<Fn>(sqlite3_user_data(ctx));
    // Runtime errors are turned into SQLite errors here instead of passing through SQLite.
    // Overflow keeps its own number, and any other failure is reported as a type mismatch.
    try {
        result(ctx, fn(argc, argv));
    } catch (const rt::Error& e) {
        // A date or number out of the runtime's range stays the runtime's overflow.
        if (e.Number() == rt::errOverflow)
            fail(ctx, rt::errOverflow, e.Description());
        else
            fail(ctx, errTypeMismatch, QStringLiteral("Data type mismatch in criteria expression (%1).").arg(e.Description()));
    } catch (const std::exception& e) { fail(ctx, errTypeMismatch, QString::fromUtf8(e.what())); }
}

// Decodes the argument as UTF-8 using its byte count, read after sqlite3_value_text. NULL gives a
// null QString.
QString text(sqlite3_value* v) {
    const unsigned char* t = sqlite3_value_text(v);
    return t ? QString::fromUtf8(reinterpret_cast<const char*>(t), sqlite3_value_bytes(v)) : QString();
}
bool isNull(sqlite3_value* v) { return sqlite3_value_type(v) == SQLITE_NULL; }
int whole(sqlite3_value* v) { return rt::CLng(arg(v)); }

// Nz(NULL) gives an empty text, and Nz(NULL, 0) gives 0. A non-NULL first argument is returned as
// it is.
rt::Variant fNz(int argc, sqlite3_value** a) {
    if (!isNull(a[0])) return arg(a[0]);
    return argc > 1 ? arg(a[1]) : rt::Variant(QString());
}
rt::Variant fIsNumeric(int, sqlite3_value** a) { return rt::Variant(!isNull(a[0]) && arg(a[0]).IsNumeric()); }
rt::Variant fIsNull(int, sqlite3_value** a) { return rt::Variant(isNull(a[0])); }
// Stored numbers skip text parsing and come back as a double, so 42 becomes 42.0. Texts go through
// rt::Val.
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
// Uses floor and not truncation, so Int(-2.5) is -3.
rt::Variant fInt(int, sqlite3_value** a) {
    if (isNull(a[0])) return rt::Variant::Null();
    return rt::Variant(std::floor(rt::CDbl(arg(a[0]))));
}
rt::Variant fNow(int, sqlite3_value**) { return rt::Variant::Date(rt::Now()); }
// Keeps the whole-number part of Now's serial, dropping the fraction. Registered as
// non-deterministic, like Now.
rt::Variant fDate(int, sqlite3_value**) { return rt::Variant::Date(std::floor(rt::Now())); }
// With one argument, the value's ToString text is returned. With two, the second argument is the
// format text for rt::Format.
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
// When the length is omitted, -1 is passed to rt::Mid as the length.
rt::Variant fMid(int argc, sqlite3_value** a) {
    if (isNull(a[0])) return rt::Variant::Null();
    return rt::Variant(rt::Mid(text(a[0]), whole(a[1]), argc > 2 ? whole(a[2]) : -1));
}
// Counts UTF-16 code units of the decoded text, not UTF-8 bytes.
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
    // Three or more arguments always mean the first is the start. InStr('abc','b') reads start 1
    // and the text at a[0]. InStr(2,'abcb','b') reads start 2 and shifts the text and search to
    // a[1] and a[2].
    int start = 1, k = 0;
    if (argc >= 3) {
        if (isNull(a[0])) return rt::Variant::Null();
        start = whole(a[0]);
        k = 1;
    }
    if (isNull(a[k]) || isNull(a[k + 1])) return rt::Variant::Null();
    rt::Compare cmp = rt::Compare::Text;
    // Only the four-argument form has a compare argument, and only 0 selects a binary compare.
    if (argc == 4 && whole(a[3]) == 0) cmp = rt::Compare::Binary;
    return rt::Variant(rt::InStr(start, text(a[k]), text(a[k + 1]), cmp));
}
// Year, Month and Day convert through rt::CDate first, so date texts and serial numbers both work.
rt::Variant fYear(int, sqlite3_value** a) {
    return isNull(a[0]) ? rt::Variant::Null() : rt::Variant(rt::DateTimeFromSerial(rt::CDate(arg(a[0]))).date().year());
}
rt::Variant fMonth(int, sqlite3_value** a) {
    return isNull(a[0]) ? rt::Variant::Null() : rt::Variant(rt::DateTimeFromSerial(rt::CDate(arg(a[0]))).date().month());
}
rt::Variant fDay(int, sqlite3_value** a) {
    return isNull(a[0]) ? rt::Variant::Null() : rt::Variant(rt::DateTimeFromSerial(rt::CDate(arg(a[0]))).date().day());
}

// A text literal that the translation keeps from being read as a date.
void jetText(sqlite3_context* ctx, int, sqlite3_value** a) {
    // Passes the value through unchanged. Only text values get kTextSubtype; NULL and numbers are
    // returned without it.
    sqlite3_result_value(ctx, a[0]);
    if (sqlite3_value_type(a[0]) == SQLITE_TEXT) sqlite3_result_subtype(ctx, kTextSubtype);
}

// Jet LIKE is rt::Like with text compare. like(pattern, text[, escape]): an
// escape character outside a list makes the next pattern character a plain one.
//
// The pattern is compiled once per statement and kept with it (auxiliary data
// of the pattern argument) while the pattern stays the same, so a scan pays
// per row only for folding the value.
struct LikePattern {
    // source must stay declared before pattern. Members are initialised in declaration order, and
    // pattern is built from source.
    LikePattern(const char* utf8, int bytes, int escape)
        : source(utf8, bytes), escape(escape), pattern(QString::fromUtf8(source), rt::Compare::Text, escape) {}
    bool Is(const char* utf8, int bytes, int e) const {
        return e == escape && bytes == source.size() && std::memcmp(utf8, source.constData(), size_t(bytes)) == 0;
    }
    // A copy of the pattern's bytes, because the argument's buffer is only valid during the call.
    // Is compares it byte for byte, together with the escape, to tell whether the kept compilation
    // still applies.
    QByteArray source;
    int escape;
    rt::LikePattern pattern;
};

void dropLikePattern(void* p) { delete static_cast<LikePattern*>(p); }

// SQLite runs "x LIKE y" as like(y, x), so a[0] is the pattern and a[1] the value. A NULL pattern,
// value or escape gives NULL.
void like(sqlite3_context* ctx, int argc, sqlite3_value** a) {
    if (isNull(a[0]) || isNull(a[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    // -1 means no escape character. An escape must be exactly one UTF-16 unit, or the call fails
    // with errInvalidArgument.
    int escape = -1;
    if (argc > 2) {
        if (isNull(a[2])) {
            sqlite3_result_null(ctx);
            return;
        }
        const QString e = text(a[2]);
        if (e.size() != 1) {
            fail(ctx, errInvalidArgument, QStringLiteral("The escape character of LIKE must be a single character."));
            return;
        }
        escape = e[0].unicode();
    }
    // A NULL text pointer is read as an empty text, so the byte comparison in Is and the match
    // still have a valid buffer.
    const char* p = reinterpret_cast<const char*>(sqlite3_value_text(a[0]));
    const int pn = sqlite3_value_bytes(a[0]);
    if (!p) p = "";
    const char* v = reinterpret_cast<const char*>(sqlite3_value_text(a[1]));
    const int vn = sqlite3_value_bytes(a[1]);
    if (!v) v = "";
    try {
        // Slot 0 is tied to the pattern argument. A kept pattern with different bytes or a
        // different escape is compiled again.
        auto* kept = static_cast<LikePattern*>(sqlite3_get_auxdata(ctx, 0));
        if (kept && kept->Is(p, pn, escape)) {
            sqlite3_result_int(ctx, kept->pattern.MatchUtf8(v, vn) ? 1 : 0);
            return;
        }
        auto made = std::make_unique<LikePattern>(p, pn, escape);
        // The match is taken before handing the object to SQLite, because SQLite may destroy it at
        // once inside sqlite3_set_auxdata.
        const bool hit = made->pattern.MatchUtf8(v, vn);
        // Kept for the next row while the pattern argument is constant; SQLite
        // owns it from here on and drops it when it cannot keep it.
        sqlite3_set_auxdata(ctx, 0, made.release(), dropLikePattern);
        sqlite3_result_int(ctx, hit ? 1 : 0);
    } catch (const rt::Error& e) {
        fail(ctx, errTypeMismatch, QStringLiteral("Data type mismatch in criteria expression (%1).").arg(e.Description()));
    } catch (const std::bad_alloc&) { sqlite3_result_error_nomem(ctx); }
}

// One registration: the SQL name, the exact argument count, the runtime function, and whether
// SQLite may treat equal arguments as giving equal results.
struct Def {
    const char* name;
    int nArg;
    Fn fn;
    bool deterministic;
};

// SQLite registers a function per argument count, so optional arguments need one entry per count.
// For example, Nz has entries for 1 and 2, and InStr for 2, 3 and 4.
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
        // SQLITE_SUBTYPE declares that these functions read argument subtypes, which is how
        // kTextSubtype from result and jet_text reaches them. Now and Date get no
        // SQLITE_DETERMINISTIC.
        int flags = SQLITE_UTF8 | SQLITE_SUBTYPE | (d.deterministic ? SQLITE_DETERMINISTIC : 0);
        sqlite3_create_function_v2(db, d.name, d.nArg, flags, reinterpret_cast<void*>(d.fn), call, nullptr, nullptr, nullptr);
    }
    // jet_text has no user data. It is the wrapper the translation puts around date-like texts
    // passed to Jet functions.
    sqlite3_create_function_v2(db, "jet_text", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, jetText, nullptr, nullptr,
                               nullptr);
    // Replaces SQLite's own like for the plain and ESCAPE forms, so every LIKE in the statement
    // uses Jet's pattern rules.
    sqlite3_create_function_v2(db, "like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, like, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "like", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, like, nullptr, nullptr, nullptr);
}

} // namespace dao
