// T-SQL forms of the suite for SQLite sources, and connection string keys.
#include <QList>

#include "platform/odbc/Odbc.h"

namespace odbc {

namespace {

enum class Tok { Word, Text, Name, Number, Space, Punct };

struct Token {
    Tok kind;
    QString text;
};

// Words, 'text' (with '' inside), [name] and "name", numbers, runs of blanks,
// single punctuation characters. Comments do not occur in the suite's SQL.
QList<Token> Tokenize(const QString& s) {
    QList<Token> out;
    int i = 0;
    const int n = static_cast<int>(s.size());
    while (i < n) {
        const QChar c = s[i];
        int j = i + 1;
        Tok kind = Tok::Punct;
        if (c.isSpace()) {
            while (j < n && s[j].isSpace()) ++j;
            kind = Tok::Space;
        } else if (c == QLatin1Char('\'')) {
            for (;;) {
                while (j < n && s[j] != QLatin1Char('\'')) ++j;
                // A doubled quote inside text, as in 'it''s', is part of the literal, so the scan
                // steps over both and goes on.
                if (j + 1 < n && s[j + 1] == QLatin1Char('\'')) {
                    j += 2;
                    continue;
                }
                // Unterminated text runs to the end of the string; min keeps j at n when there is
                // no closing quote.
                j = std::min(j + 1, n);
                break;
            }
            kind = Tok::Text;
        } else if (c == QLatin1Char('[') || c == QLatin1Char('"')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char('"');
            while (j < n && s[j] != close) ++j;
            j = std::min(j + 1, n);
            kind = Tok::Name;
        } else if (c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('@') || c == QLatin1Char('#')) {
            while (j < n && (s[j].isLetterOrNumber() || s[j] == QLatin1Char('_') || s[j] == QLatin1Char('@') ||
                             s[j] == QLatin1Char('#') || s[j] == QLatin1Char('$')))
                ++j;
            kind = Tok::Word;
        } else if (c.isDigit()) {
            while (j < n && (s[j].isDigit() || s[j] == QLatin1Char('.'))) ++j;
            kind = Tok::Number;
        }
        // Any other character, such as '.', '(' or '+', becomes a one-character Punct token, so
        // the tokens joined again give back the input unchanged.
        out.append({kind, s.mid(i, j - i)});
        i = j;
    }
    return out;
}

bool IsWord(const Token& t, const char* w) {
    return t.kind == Tok::Word && t.text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
}

bool IsPunct(const Token& t, char c) { return t.kind == Tok::Punct && t.text == QLatin1Char(c); }

// A name without its brackets or quotes.
QString Bare(const Token& t) {
    if (t.kind == Tok::Name) return t.text.mid(1, t.text.size() - 2);
    return t.text;
}

bool IsNameToken(const Token& t) { return t.kind == Tok::Word || t.kind == Tok::Name; }

} // namespace

QString TranslateTSql(const QString& sql, Dialect dialect) {
    if (dialect != Dialect::Sqlite) return sql;
    QList<Token> t = Tokenize(sql);

    // Schema dbo: the file's own tables.
    for (int i = 0; i + 2 < t.size(); ++i) {
        // Drops a "dbo" name and its dot when a name follows, in bare, bracketed or quoted form,
        // e.g. [dbo].[Kunden] to [Kunden]. A "dbo" that follows a dot is kept, and 'dbo.X' is a
        // Text token and never matches.
        if (IsNameToken(t[i]) && Bare(t[i]).compare(QLatin1String("dbo"), Qt::CaseInsensitive) == 0 && IsPunct(t[i + 1], '.') &&
            IsNameToken(t[i + 2]) && (i == 0 || !IsPunct(t[i - 1], '.'))) {
            t.remove(i, 2);
        }
    }

    // Both helpers skip blank tokens, so "Getdate ( )" matches like "Getdate()".
    auto next = [&](int i) { // next non-blank token after i, or -1
        for (int j = i + 1; j < t.size(); ++j)
            if (t[j].kind != Tok::Space) return j;
        return -1;
    };
    auto prev = [&](int i) {
        for (int j = i - 1; j >= 0; --j)
            if (t[j].kind != Tok::Space) return j;
        return -1;
    };

    bool isUpdate = false;
    QString updated;
    for (int i = 0; i < t.size(); ++i) {
        if (t[i].kind == Tok::Space) continue;
        const int p = prev(i);
        const int nx = next(i);
        if (IsWord(t[i], "Getdate") && nx >= 0 && IsPunct(t[nx], '(')) {
            const int close = next(nx);
            if (close >= 0 && IsPunct(t[close], ')')) {
                t[i].text = QStringLiteral("strftime('%Y-%m-%d %H:%M:%f','now','localtime')");
                // Removes the tokens from "(" through ")", blanks between them included.
                t.remove(nx, close - nx + 1);
            }
        } else if (IsWord(t[i], "ISNULL") && nx >= 0 && IsPunct(t[nx], '(')) {
            t[i].text = QStringLiteral("IFNULL");
        } else if (IsPunct(t[i], '+') && ((p >= 0 && t[p].kind == Tok::Text) || (nx >= 0 && t[nx].kind == Tok::Text))) {
            t[i].text = QStringLiteral("||");
        } else if (IsWord(t[i], "DELETE") && p < 0) {
            if (nx >= 0 && !IsWord(t[nx], "FROM")) t[i].text += QStringLiteral(" FROM");
        } else if (IsWord(t[i], "UPDATE") && p < 0 && nx >= 0 && IsNameToken(t[nx])) {
            isUpdate = true;
            updated = Bare(t[nx]);
        } else if (isUpdate && IsWord(t[i], "FROM") && nx >= 0 && IsNameToken(t[nx]) &&
                   Bare(t[nx]).compare(updated, Qt::CaseInsensitive) == 0) {
            const int after = next(nx);
            if (after < 0 || IsWord(t[after], "WHERE")) {
                // Removes FROM through the table name. The blanks on both sides remain, which
                // gives the double blank before WHERE. After --i the loop looks again at the token
                // that moved into place i.
                t.remove(i, nx - i + 1);
                --i;
            }
        }
    }
    QString out;
    // Untouched tokens keep their original spelling and spacing, because each token holds its
    // exact source text.
    for (const Token& k : t) out += k.text;
    return out;
}

} // namespace odbc
