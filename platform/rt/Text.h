#pragma once
// Text functions of the runtime. Positions are 1-based and count UTF-16 units.
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace rt {

enum class Compare { Binary = 0, Text = 1 };

// The one comparison "without regard to case" of the suite: -1, 0 or 1.
int TextCompare(const QString& a, const QString& b);
int TextCompare(QStringView a, QStringView b);
bool TextEqual(const QString& a, const QString& b);
// Key form for hashing text keys without regard to case.
QString TextKey(const QString& s);
// A text as a hash key without regard to case (TextEqual, hashed as its
// TextKey): short ASCII texts are folded on the stack, so neither an insert
// nor a look-up makes a folded copy.
struct NoCaseKey {
    QString text;
};
bool operator==(const NoCaseKey& a, const NoCaseKey& b);
size_t qHash(const NoCaseKey& k, size_t seed = 0);
// Sorting "in locale order" (pinned collator, case-insensitive).
int LocaleCompare(const QString& a, const QString& b);

QString Left(const QString& s, int n);
QString Right(const QString& s, int n);
QString Mid(const QString& s, int start, int length = -1);
// Trim, LTrim, RTrim remove blanks (spaces) only, as the runtime does.
QString Trim(const QString& s);
QString LTrim(const QString& s);
QString RTrim(const QString& s);
QString UCase(const QString& s);
QString LCase(const QString& s);

int InStr(const QString& s, const QString& find, Compare c = Compare::Binary);
int InStr(int start, const QString& s, const QString& find, Compare c = Compare::Binary);
int InStrRev(const QString& s, const QString& find, int start = -1, Compare c = Compare::Binary);
// Replace: with start > 1 the result begins at start, as the runtime's does.
QString Replace(const QString& s, const QString& find, const QString& with, int start = 1, int count = -1,
                Compare c = Compare::Binary);
// Split: an empty text gives an empty list; an empty delimiter the whole text.
QStringList Split(const QString& s, const QString& delimiter = QStringLiteral(" "), int limit = -1, Compare c = Compare::Binary);
QString Join(const QStringList& parts, const QString& delimiter = QStringLiteral(" "));

// The Like operator: * ? # [list] [!list]; Text compare ignores case.
bool Like(const QString& text, const QString& pattern, Compare c = Compare::Binary);

// A Like pattern compiled once for many texts. With Compare::Text letters are
// compared folded, unit by unit, as a case-blind compare of single characters
// does. escape (a UTF-16 unit, or -1) makes the next pattern character a plain
// one outside lists; a trailing escape matches nothing. A list without its "]"
// raises errInvalidCall ("Invalid pattern string") when a match reaches it.
class LikePattern {
public:
    LikePattern(QStringView pattern, Compare c, int escape = -1);
    bool Match(QStringView text) const;
    bool MatchUtf8(const char* utf8, qsizetype bytes) const;

private:
    enum Kind : unsigned char { Char, One, Digit, Star, List, Never, Broken };
    struct Token {
        Kind kind;
        bool neg;
        char16_t c;
        unsigned from, count; // a list's ranges
    };
    char16_t fold(char16_t c) const;
    bool matchAt(size_t ti, size_t pi) const;

    bool text_;
    std::vector<Token> tokens_;
    std::vector<std::pair<char16_t, char16_t>> ranges_;
    mutable std::vector<char16_t> value_; // the folded text, reused match after match
};

QString Chr(int code);
int Asc(const QString& s);
QString Space(int n);
QString String(int n, QChar c);

// Windows-1252 on disk ("ANSI" files).
QString FromAnsi(const QByteArray& bytes);
QByteArray ToAnsi(const QString& text);

} // namespace rt
