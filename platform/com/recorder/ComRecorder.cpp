// The recording automation server plugin (see platform/com/Recorder.h).
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QStringDecoder>
#include <memory>

#include "platform/com/Dispatch.h"
#include "platform/com/Plugin.h"
#include "platform/registry/Registry.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

namespace {

// A script rule: kind is "CALL", "GET" or "PUT", or empty to match any kind. Each entry of outs
// pairs a 1-based by-reference argument number with the text of its value. used counts the answers
// this rule has given, which lets several rules for one member answer in turn.
struct Rule {
    QString kind; // "" = any
    QString path;
    QString answer;
    QList<std::pair<int, QString>> outs;
    int used = 0;
};

// Shared by the root object and every object reached from it, so they all write one log and keep
// the used counters of one rule list.
struct Session {
    QString logFile;
    QList<Rule> rules;

    // The file is reopened in append mode for every line. When it cannot be opened, the line is
    // dropped without an error.
    void Log(const QString& line) {
        QFile f(logFile);
        if (f.open(QIODevice::Append)) f.write(line.toUtf8() + '\n');
    }
};

QString formatValue(const rt::Variant& v);

class Recording : public com::Dispatch {
public:
    Recording(std::shared_ptr<Session> s, QString name) : s_(std::move(s)), name_(std::move(name)) {}
    QString TypeName() const override { return name_; }
    bool HasMember(const QString&) const override { return true; }

    rt::Variant Invoke(const QString& member, com::Kind kind, com::Args& args) override {
        QString k = kind == com::Kind::Method ? QStringLiteral("CALL")
                    : kind == com::Kind::Get  ? QStringLiteral("GET")
                                              : QStringLiteral("PUT");
        QString full = name_ + QLatin1Char('.') + member;
        QString line = k + QLatin1Char(' ') + full;
        com::Args shown = args;
        rt::Variant put;
        // For a PUT the last argument is the assigned value, so it is shown after " = " and not in
        // the parentheses, e.g. "PUT Excel.Application.Visible = True".
        if (kind == com::Kind::Put && !shown.isEmpty()) put = shown.takeLast();
        // A CALL always gets parentheses, even when empty ("CALL X.Quit()"). A GET gets them only
        // when it has arguments.
        if (!shown.isEmpty() || kind == com::Kind::Method) {
            QStringList parts;
            for (const auto& a : shown) parts << formatValue(a);
            line += QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
        }
        if (kind == com::Kind::Put) line += QStringLiteral(" = ") + formatValue(put);
        s_->Log(line);

        Rule* rule = nullptr;
        Rule* last = nullptr;
        // A rule matches when its kind fits and its path either equals the full name or is a
        // dot-separated tail of it, ignoring case. "Documents.Open" matches
        // "Word.Application.Documents.Open", but "ments.Open" does not.
        for (Rule& r : s_->rules) {
            if (!r.kind.isEmpty() && r.kind != k) continue;
            if (!rt::TextEqual(full, r.path) && !rt::TextKey(full).endsWith(QLatin1Char('.') + rt::TextKey(r.path))) continue;
            last = &r;
            // The first unused match answers. When all matches are used, the last one repeats.
            // With rules A then B, the calls get A, B, B, B.
            if (r.used == 0) {
                rule = &r;
                break;
            }
        }
        if (!rule) rule = last;
        // Without a rule, a PUT gives Empty. Otherwise one child per member name
        // (case-insensitive) is kept, so repeated GETs of the same member return the same object.
        if (!rule) {
            if (kind == com::Kind::Put) return {};
            auto it = children_.find(rt::TextKey(member));
            if (it != children_.end()) return it.value();
            rt::Variant child(std::make_shared<Recording>(s_, full));
            children_.insert(rt::TextKey(member), child);
            return child;
        }
        ++rule->used;
        // By-reference values are written before the answer is parsed, so they stay written even
        // if the answer raises. Argument numbers outside 1..args.size() are ignored.
        for (const auto& [n, text] : rule->outs)
            if (n >= 1 && n <= args.size()) args[n - 1] = parse(text);
        return parse(rule->answer);
    }

private:
    // The order of the checks matters. A quoted answer stays text even if it reads "True" or "5".
    // "@Name" makes a new recording object on each call, sharing this session. "!5 Not found"
    // raises error 5 with that description and this object's name as the source.
    rt::Variant parse(const QString& a) {
        QString t = a.trimmed();
        if (t.startsWith(QLatin1Char('"')) && t.endsWith(QLatin1Char('"')) && t.size() >= 2)
            return t.mid(1, t.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
        if (t.startsWith(QLatin1Char('@'))) return rt::Variant(std::make_shared<Recording>(s_, t.mid(1)));
        if (t.startsWith(QLatin1Char('!'))) {
            QString rest = t.mid(1);
            int sp = rest.indexOf(QLatin1Char(' '));
            int num = (sp < 0 ? rest : rest.left(sp)).toInt();
            rt::Raise(num, sp < 0 ? QString() : rest.mid(sp + 1).trimmed(), name_);
        }
        if (rt::TextEqual(t, QStringLiteral("True"))) return true;
        if (rt::TextEqual(t, QStringLiteral("False"))) return false;
        if (rt::TextEqual(t, QStringLiteral("Null"))) return rt::Variant::Null();
        if (rt::TextEqual(t, QStringLiteral("Nothing"))) return com::Nothing();
        if (t.isEmpty() || rt::TextEqual(t, QStringLiteral("Empty"))) return {};
        bool ok = false;
        // Whole numbers are tried before decimals: "3" gives an integer and "2.5" a double. Any
        // other bare word comes back as text.
        int i = t.toInt(&ok);
        if (ok) return i;
        double d = t.toDouble(&ok);
        if (ok) return d;
        return t;
    }

    std::shared_ptr<Session> s_;
    QString name_;
    QHash<QString, rt::Variant> children_;
};

// Strings are quoted with inner quotes doubled, the same form parse reads back. Objects show their
// TypeName, which for a recording object is its path.
QString formatValue(const rt::Variant& v) {
    switch (v.Type()) {
    case rt::VarType::Empty: return QStringLiteral("Empty");
    case rt::VarType::Null: return QStringLiteral("Null");
    case rt::VarType::Boolean: return v.ToBool() ? QStringLiteral("True") : QStringLiteral("False");
    case rt::VarType::String:
        return QLatin1Char('"') + QString(v.RawString()).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + QLatin1Char('"');
    case rt::VarType::Object: {
        if (!v.RawObject()) return QStringLiteral("Nothing");
        if (auto* d = dynamic_cast<com::Dispatch*>(v.RawObject().get()))
            return QStringLiteral("Object(") + d->TypeName() + QLatin1Char(')');
        return QStringLiteral("Object");
    }
    case rt::VarType::Array: return QStringLiteral("Array");
    default: return rt::CStr(v);
    }
}

// An empty file name or a file that cannot be opened gives no rules. Lines without "=>" are
// skipped.
QList<Rule> loadScript(const QString& file) {
    QList<Rule> rules;
    QFile f(file);
    if (file.isEmpty() || !f.open(QIODevice::ReadOnly)) return rules;
    QString text = QString::fromUtf8(f.readAll());
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#'))) continue;
        int arrow = line.indexOf(QStringLiteral("=>"));
        if (arrow < 0) continue;
        Rule r;
        QString lhs = line.left(arrow).trimmed();
        QString rhs = line.mid(arrow + 2).trimmed();
        int sp = lhs.indexOf(QLatin1Char(' '));
        QString first = (sp < 0 ? lhs : lhs.left(sp)).toUpper();
        // The kind word counts only when a space follows it. A lone "GET => 1" takes "GET" as the
        // path.
        if (sp > 0 && (first == QLatin1String("CALL") || first == QLatin1String("GET") || first == QLatin1String("PUT"))) {
            r.kind = first;
            lhs = lhs.mid(sp + 1).trimmed();
        }
        r.path = lhs;
        // "; &n=value" parts after the answer (outside quotes)
        bool inQ = false;
        int cut = -1;
        for (int i = 0; i < rhs.size(); ++i) {
            if (rhs[i] == QLatin1Char('"'))
                inQ = !inQ;
            else if (!inQ && rhs[i] == QLatin1Char(';')) {
                cut = i;
                break;
            }
        }
        r.answer = cut < 0 ? rhs : rhs.left(cut).trimmed();
        if (cut >= 0) {
            for (QString part : rhs.mid(cut + 1).split(QLatin1Char(';'))) {
                part = part.trimmed();
                int eq = part.indexOf(QLatin1Char('='));
                if (!part.startsWith(QLatin1Char('&')) || eq < 0) continue;
                // "&2=5" gives argument 2 with value text "5". Parts without "&" or "=" are
                // skipped, and a non-numeric number becomes 0, which Invoke's range check ignores.
                r.outs.append({part.mid(1, eq - 1).toInt(), part.mid(eq + 1).trimmed()});
            }
        }
        rules << r;
    }
    return rules;
}

// Reads a value under HKCR\<classKey>\Recorder in the 64-bit view. It gives an empty string when
// the value is absent.
QString setting(const QString& key, const QString& name) {
    auto v = reg::LoadRegistry().GetValue(reg::Root::ClassesRoot, key + QStringLiteral("\\Recorder"), name, reg::View::Bits64);
    return v ? reg::ValueText(*v) : QString();
}

// The script is read once, here. Objects made later from the same session see the same rules and
// counters, while a new CreateObject starts fresh ones.
rt::ObjectPtr make(const com::CreateRequest& req) {
    auto s = std::make_shared<Session>();
    s->logFile = setting(req.classKey, QStringLiteral("LogFile"));
    s->rules = loadScript(setting(req.classKey, QStringLiteral("ScriptFile")));
    return std::make_shared<Recording>(s, req.className);
}

} // namespace

// The recorder declares no class names of its own: the list holds only the terminating null.
NCSUITE_PLUGIN_EXPORT const char* const* NcSuiteClassNames() {
    static const char* const none[] = {nullptr};
    return none;
}

NCSUITE_PLUGIN_EXPORT int NcSuiteCreateObject(const com::CreateRequest& req, rt::ObjectPtr& out, QString& error) {
    try {
        // Without a LogFile setting, creation fails with errCannotCreateObject. Errors raised
        // while making the object are passed back as their number and description.
        if (setting(req.classKey, QStringLiteral("LogFile")).isEmpty()) {
            error = QStringLiteral("The recorder registered for '%1' has no log file").arg(req.className);
            return rt::errCannotCreateObject;
        }
        out = make(req);
        return 0;
    } catch (const rt::Error& e) {
        error = e.Description();
        return e.Number();
    }
}

NCSUITE_PLUGIN_EXPORT int NcSuiteGetActiveObject(const com::CreateRequest& req, rt::ObjectPtr& out, QString& error) {
    // One object per class name (case-insensitive) is kept for the life of the process. Every
    // attach while Running is nonzero returns it, with its rule counters and children as they were
    // left.
    static QHash<QString, rt::ObjectPtr> running;
    try {
        auto v = reg::LoadRegistry().GetValue(reg::Root::ClassesRoot, req.classKey + QStringLiteral("\\Recorder"),
                                              QStringLiteral("Running"), reg::View::Bits64);
        if (!v || reg::ValueDword(*v) == 0) return rt::errCannotCreateObject;
        rt::ObjectPtr& o = running[rt::TextKey(req.className)];
        if (!o) o = make(req);
        out = o;
        return 0;
    } catch (const rt::Error& e) {
        error = e.Description();
        return e.Number();
    }
}
