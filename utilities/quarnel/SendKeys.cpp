#include "utilities/quarnel/SendKeys.h"

#include <QHash>

#include "platform/rt/Error.h"

namespace quarnel {
namespace {

[[noreturn]] void reject(const QString& keys) {
    rt::Raise(rt::errInvalidCall, QStringLiteral("Invalid procedure call or argument: ") + keys);
}

const QHash<QString, int>& namedKeys() {
    static const QHash<QString, int> keys = [] {
        QHash<QString, int> k{
            {"BACKSPACE", 8}, {"BS", 8},    {"BKSP", 8},       {"BREAK", 3},      {"CAPSLOCK", 20},    {"DELETE", 46},
            {"DEL", 46},      {"DOWN", 40}, {"END", 35},       {"ENTER", 13},     {"ESC", 27},         {"ESCAPE", 27},
            {"HELP", 47},     {"HOME", 36}, {"INSERT", 45},    {"INS", 45},       {"LEFT", 37},        {"NUMLOCK", 144},
            {"PGDN", 34},     {"PGUP", 33}, {"PRTSC", 44},     {"RIGHT", 39},     {"SCROLLLOCK", 145}, {"TAB", 9},
            {"UP", 38},       {"ADD", 107}, {"SUBTRACT", 109}, {"MULTIPLY", 106}, {"DIVIDE", 111},
        };
        for (int i = 1; i <= 16; ++i) k.insert(QStringLiteral("F%1").arg(i), 111 + i);
        return k;
    }();
    return keys;
}

// The virtual key of a character that a shift state is applied to.
int keyOfChar(QChar c) {
    if (c >= u'a' && c <= u'z') return c.toUpper().unicode();
    if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) return c.unicode();
    if (c == u' ') return 32;
    return 0;
}

class Parser {
public:
    explicit Parser(const QString& keys) : s_(keys) {}
    QList<KeyAction> Run() {
        Sequence(0, false);
        if (i_ < s_.size()) reject(s_); // a ")" without its group
        return out_;
    }

private:
    // Up to the end, or the ")" of a group when inGroup.
    void Sequence(int shift, bool inGroup) {
        while (i_ < s_.size()) {
            if (inGroup && s_[i_] == u')') {
                ++i_;
                return;
            }
            One(shift);
        }
        if (inGroup) reject(s_);
    }

    void One(int shift) {
        const QChar c = s_[i_];
        int mod = 0;
        if (c == u'+')
            mod = 1;
        else if (c == u'^')
            mod = 2;
        else if (c == u'%')
            mod = 4;
        if (mod) {
            ++i_;
            if (i_ >= s_.size()) reject(s_);
            if (s_[i_] == u'(') {
                ++i_;
                Sequence(shift | mod, true);
            } else {
                One(shift | mod);
            }
            return;
        }
        if (c == u'(') {
            ++i_;
            Sequence(shift, true);
            return;
        }
        if (c == u')' || c == u'}') reject(s_);
        if (c == u'~') {
            ++i_;
            Key(13, shift);
            return;
        }
        if (c == u'{') {
            Braced(shift);
            return;
        }
        ++i_;
        Char(c, shift, 1);
    }

    void Braced(int shift) {
        // the character after "{" may itself be a brace: "{{}", "{}}"
        const qsizetype close = s_.indexOf(u'}', i_ + 2);
        if (i_ + 2 > s_.size() || close < 0) reject(s_);
        QString inner = s_.mid(i_ + 1, close - i_ - 1);
        i_ = close + 1;
        int count = 1;
        const qsizetype blank = inner.lastIndexOf(u' ');
        if (blank > 0) {
            bool ok = false;
            count = inner.mid(blank + 1).toInt(&ok);
            if (!ok || count < 0) reject(s_);
            inner = inner.left(blank);
        }
        if (inner.size() == 1) {
            Char(inner[0], shift, count);
            return;
        }
        const auto it = namedKeys().constFind(inner.toUpper());
        if (it == namedKeys().constEnd()) reject(s_);
        for (int n = 0; n < count; ++n) Key(*it, shift);
    }

    void Char(QChar c, int shift, int count) {
        if (!shift) {
            const QString text(count, c);
            if (!out_.isEmpty() && out_.back().isText)
                out_.back().text += text;
            else
                out_.append({true, text, {}});
            return;
        }
        const int code = keyOfChar(c);
        if (!code) reject(s_);
        // an upper-case letter carries its Shift, as typed
        const int own = c.isUpper() ? 1 : 0;
        for (int n = 0; n < count; ++n) Key(code, shift | own);
    }

    void Key(int code, int shift) { out_.append({false, {}, {code, shift}}); }

    QString s_;
    qsizetype i_ = 0;
    QList<KeyAction> out_;
};

} // namespace

QList<KeyAction> ParseKeys(const QString& keys) { return Parser(keys).Run(); }

} // namespace quarnel
