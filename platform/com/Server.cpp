/*
 * Provides the base for plugin servers. Registration stores each class's log, script and state
 * file names under its registry entry. Session::Open reads them back when an object is created;
 * the session then logs every call, matches script rules and keeps JSON state either in memory or
 * in a state file that several processes can share. ServerObject::Invoke logs a call, then answers
 * it from a matching script rule, else from a registered AutoObject member, else from Missing;
 * RecordingObject turns misses into child objects so that chained calls work. CreateObject and
 * GetActiveObject implement the plugin entry points over a ServerClass table and share the active
 * table, so a running object is handed out again. Every state change goes through Session::Change,
 * which holds a file write lock around load, change and store.
 */
#include "platform/com/Server.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include "platform/com/Factory.h"
#include "platform/fs/Rewrite.h"
#include "platform/registry/Registry.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

namespace com {

namespace {
// A subkey below the class's CLSID entry that holds the server's values.
const QString kEntry = QStringLiteral("\\Server");

// Relative names are stored absolute so that a plugin running in another working directory finds
// the same files; an empty name stays empty.
QString absolute(const QString& f) { return f.isEmpty() ? QString() : QFileInfo(f).absoluteFilePath(); }

ServerFiles filesAt(const reg::Hive& h, const QString& classKey) {
    ServerFiles f;
    // An unknown class (empty key) gives all-empty file names and running = false.
    if (classKey.isEmpty()) return f;
    auto text = [&](const char* name) {
        auto v = h.GetValue(reg::Root::ClassesRoot, classKey + kEntry, QString::fromLatin1(name), reg::View::Bits64);
        return v ? reg::ValueText(*v) : QString();
    };
    f.logFile = text("LogFile");
    f.scriptFile = text("ScriptFile");
    f.stateFile = text("StateFile");
    auto run = h.GetValue(reg::Root::ClassesRoot, classKey + kEntry, QStringLiteral("Running"), reg::View::Bits64);
    // Any nonzero dword counts as running.
    f.running = run && reg::ValueDword(*run) != 0;
    return f;
}
} // namespace

void RegisterServerClass(const QString& libraryPath, const QString& className, const ServerFiles& files) {
    // RegisterServer writes the class id entries first, so that ClassKey on the next line can find
    // the key.
    RegisterServer(libraryPath, {className});
    const QString key = ClassKey(className) + kEntry;
    reg::UpdateRegistry([&](reg::Hive& h) {
        const auto cr = reg::Root::ClassesRoot;
        const auto v64 = reg::View::Bits64;
        h.SetValue(cr, key, QStringLiteral("LogFile"), reg::StringValue(absolute(files.logFile)), v64);
        h.SetValue(cr, key, QStringLiteral("ScriptFile"), reg::StringValue(absolute(files.scriptFile)), v64);
        h.SetValue(cr, key, QStringLiteral("StateFile"), reg::StringValue(absolute(files.stateFile)), v64);
        h.SetValue(cr, key, QStringLiteral("Running"), reg::DwordValue(files.running ? 1 : 0), v64);
    });
}

ServerFiles ServerFilesOf(const QString& className) { return filesAt(reg::LoadRegistry(), ClassKey(className)); }

QString ServerLibrary(const QString& fileBase) {
    const QString name = fileBase + QStringLiteral(".so");
    // Servers/ beside the job manager's programs, seen from a program there,
    // from an add-in's folder below AddIns/, or from the build tree's tests/
    // and bench/ beside bin/
    const QString app = QCoreApplication::applicationDirPath();
    QString first;
    // The first candidate that exists wins. If none exists, the first candidate's path is still
    // returned, so a later "not found" error names where the library was expected.
    for (const QString& dir :
         {app + QStringLiteral("/Servers"), app + QStringLiteral("/../../Servers"), app + QStringLiteral("/../bin/Servers")}) {
        const QString p = QFileInfo(dir + u'/' + name).absoluteFilePath();
        if (QFileInfo(p).isFile()) return p;
        if (first.isEmpty()) first = p;
    }
    return first;
}

namespace server {

namespace {

// Each line has the form "[CALL|GET|PUT] path => answer ; &n=value ; ...". Blank lines, lines
// starting with ';' or '#', and lines without "=>" are skipped.
QList<Session::Rule> loadScript(const QString& file) {
    QList<Session::Rule> rules;
    QFile f(file);
    if (file.isEmpty() || !f.open(QIODevice::ReadOnly)) return rules;
    const QString text = QString::fromUtf8(f.readAll());
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#'))) continue;
        const int arrow = line.indexOf(QStringLiteral("=>"));
        if (arrow < 0) continue;
        Session::Rule r;
        QString lhs = line.left(arrow).trimmed();
        const QString rhs = line.mid(arrow + 2).trimmed();
        const int sp = lhs.indexOf(QLatin1Char(' '));
        const QString first = (sp < 0 ? lhs : lhs.left(sp)).toUpper();
        // A kind is recognised only when a space follows it: "get App.Name => 1" gives kind GET
        // and path App.Name, while a bare "Get" is taken as a path.
        if (sp > 0 && (first == QLatin1String("CALL") || first == QLatin1String("GET") || first == QLatin1String("PUT"))) {
            r.kind = first;
            lhs = lhs.mid(sp + 1).trimmed();
        }
        r.path = lhs;
        // "; &n=value" parts after the answer (outside quotes)
        bool inQ = false;
        int cut = -1;
        // Cuts at the first ';' outside double quotes, so an answer such as "a;b" keeps its
        // semicolon.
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
                const int eq = part.indexOf(QLatin1Char('='));
                if (!part.startsWith(QLatin1Char('&')) || eq < 0) continue;
                // "&2=5" becomes out-argument 2 with text "5". A non-numeric number gives 0, which
                // answer then ignores.
                r.outs.append({part.mid(1, eq - 1).toInt(), part.mid(eq + 1).trimmed()});
            }
        }
        rules << r;
    }
    return rules;
}

// Identity of a file (device, inode, size, change time); empty when missing.
QByteArray stampOf(const QString& file) {
    // Any change in device, inode, size or modification time (with nanoseconds, so that rewrites
    // within one second show) counts as a different file. A failed stat gives an empty stamp.
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0) return {};
    return QByteArray::number(static_cast<qulonglong>(st.st_dev)) + ':' + QByteArray::number(static_cast<qulonglong>(st.st_ino)) +
           ':' + QByteArray::number(static_cast<qlonglong>(st.st_size)) + ':' +
           QByteArray::number(static_cast<qlonglong>(st.st_mtim.tv_sec)) + '.' +
           QByteArray::number(static_cast<qlonglong>(st.st_mtim.tv_nsec));
}

bool endsWithPath(const QString& full, const QString& rulePath) {
    // Matches when the paths are equal or when the full path ends with "." plus the rule path,
    // ignoring case. For example "App.Docs.Item" matches "Docs.Item" and "Item" but not
    // "ocs.Item".
    if (rt::TextEqual(full, rulePath)) return true;
    return rt::TextKey(full).endsWith(QLatin1Char('.') + rt::TextKey(rulePath));
}

QString indexText(const rt::Variant& index) {
    // Strings are quoted with inner quotes doubled, so a"b becomes "a""b"; other values use CStr,
    // e.g. 2 becomes 2.
    if (index.IsString()) return QLatin1Char('"') + QString(index.RawString()).replace(u'"', QStringLiteral("\"\"")) + u'"';
    return rt::CStr(index);
}

} // namespace

Session::Session(QString className, ServerFiles files) : className_(std::move(className)), files_(std::move(files)) {
    // Rules are read once per session, and each keeps its own use count for the life of the
    // session.
    rules_ = loadScript(files_.scriptFile);
}

std::shared_ptr<Session> Session::Open(const CreateRequest& req) {
    return std::make_shared<Session>(req.className, filesAt(reg::LoadRegistry(), req.classKey));
}

void Session::Log(const QString& line) {
    if (files_.logFile.isEmpty()) return;
    QFile f(files_.logFile);
    if (f.open(QIODevice::Append)) f.write(line.toUtf8() + '\n');
}

// Returns the first matching rule that has not yet been used, else the last matching one. With
// rules "GET X => 1" and "GET X => 2", successive reads give 1, 2, 2, ...
Session::Rule* Session::Match(const QString& kind, const QString& path, const QString& plainPath) {
    Rule* first = nullptr;
    Rule* last = nullptr;
    for (Rule& r : rules_) {
        if (!r.kind.isEmpty() && r.kind != kind) continue;
        // Both the indexed path and the plain path are tried, so a rule "Docs.Item" also matches a
        // call on App.Docs(2).Item.
        if (!endsWithPath(path, r.path) && !endsWithPath(plainPath, r.path)) continue;
        last = &r;
        if (r.used == 0) {
            first = &r;
            break;
        }
    }
    return first ? first : last;
}

QJsonObject Session::load() {
    // Without a state file, memory holds the state. A missing file is treated as empty state and
    // clears the cache. An unchanged stamp returns the cache without reading the file.
    if (files_.stateFile.isEmpty()) return memory_;
    const QByteArray stamp = stampOf(files_.stateFile);
    if (stamp.isEmpty()) {
        cached_ = {};
        stamp_.clear();
        return cached_;
    }
    if (stamp == stamp_) return cached_;
    QFile f(files_.stateFile);
    if (!f.open(QIODevice::ReadOnly))
        rt::Raise(errAutomation,
                  QStringLiteral("Automation error: the state file '%1' of %2 cannot be read (%3)")
                      .arg(files_.stateFile, className_, f.errorString()),
                  className_);
    QJsonParseError pe{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
    // A parse error or a top-level value that is not an object raises errAutomation instead of
    // being treated as empty state.
    if (pe.error != QJsonParseError::NoError || !doc.isObject())
        rt::Raise(errAutomation,
                  QStringLiteral("Automation error: the state file '%1' of %2 is damaged (%3)")
                      .arg(files_.stateFile, className_,
                           pe.error != QJsonParseError::NoError ? pe.errorString() : QStringLiteral("not an object")),
                  className_);
    cached_ = doc.object();
    stamp_ = stamp;
    return cached_;
}

void Session::store(const QJsonObject& state) {
    if (files_.stateFile.isEmpty()) {
        memory_ = state;
        return;
    }
    const int err = fs::RewriteFile(files_.stateFile, QJsonDocument(state).toJson(QJsonDocument::Indented));
    if (err != 0)
        rt::Raise(errAutomation,
                  QStringLiteral("Automation error: the state file '%1' of %2 cannot be written (%3)")
                      .arg(files_.stateFile, className_, fs::RewriteErrorText(err)),
                  className_);
    // The cache and stamp are updated after the write, so the next load does not read back this
    // process's own write.
    cached_ = state;
    stamp_ = stampOf(files_.stateFile);
}

bool Session::Running() {
    // Without a state file, the Running flag from the registry or the in-memory key is enough.
    // With a state file, only the file's Running key counts.
    if (files_.stateFile.isEmpty()) return files_.running || memory_.value(QStringLiteral("Running")).toBool();
    return load().value(QStringLiteral("Running")).toBool();
}

QJsonObject Session::State() { return load(); }

void Session::Change(const std::function<void(QJsonObject&)>& change) {
    if (files_.stateFile.isEmpty()) {
        change(memory_);
        return;
    }
    // The lock is held from before load until after store, so two processes changing the same file
    // cannot overwrite each other's update.
    fs::FileWriteLock lock(files_.stateFile);
    if (!lock.Held())
        rt::Raise(errAutomation,
                  QStringLiteral("Automation error: the state file '%1' of %2 is busy (%3)")
                      .arg(files_.stateFile, className_, fs::RewriteErrorText(lock.Error())),
                  className_);
    QJsonObject state = load();
    change(state);
    store(state);
}

void Session::Start(QJsonObject initial) {
    // The whole state is replaced by initial plus Running = true. Because this goes through
    // Change, a damaged file raises during load and is not overwritten.
    initial.insert(QStringLiteral("Running"), true);
    // A damaged file is reported, not silently replaced.
    Change([&](QJsonObject& state) { state = initial; });
}

ObjectName ObjectName::Child(const QString& member, const rt::Variant& index) const {
    ObjectName n;
    // The member is appended to both names, but the index only to path. For example, App.Docs with
    // index 2 gives path "App.Docs(2)" and plain "App.Docs".
    n.path = (path.isEmpty() ? member : path + u'.' + member);
    n.plain = (plain.isEmpty() ? member : plain + u'.' + member);
    if (!index.IsEmpty()) n.path += u'(' + indexText(index) + u')';
    return n;
}

ObjectName ObjectName::At(const rt::Variant& index) const {
    // Indexing extends only path; plain stays unindexed for rule matching.
    ObjectName n = *this;
    n.path += u'(' + indexText(index) + u')';
    return n;
}

ServerObject::ServerObject(SessionPtr session, ObjectName name)
    : AutoObject(name.path), session_(std::move(session)), name_(std::move(name)) {}

bool ServerObject::HasMember(const QString& member) const { return AutoObject::HasMember(member); }

void ServerObject::StateBool(const QString& name) {
    // A read-write bool backed by the session state. Writes go through Change, so with a state
    // file other processes see them.
    Property(
        name, [this, name](Args&) { return rt::Variant(S().State().value(name).toBool()); },
        [this, name](Args&, const rt::Variant& v) {
            const bool on = rt::CBool(v);
            S().Change([&](QJsonObject& st) { st.insert(name, on); });
        });
}

void ServerObject::StateText(const QString& name) {
    Property(
        name, [this, name](Args&) { return rt::Variant(S().State().value(name).toString()); },
        [this, name](Args&, const rt::Variant& v) {
            const QString t = rt::CStr(v);
            S().Change([&](QJsonObject& st) { st.insert(name, t); });
        });
}

void ServerObject::StateInt(const QString& name) {
    // Read-only: no put is given, so assigning to it raises "cannot be set".
    Property(name, [this, name](Args&) { return rt::Variant(static_cast<int>(S().State().value(name).toInteger())); });
}

rt::Variant ServerObject::Invoke(const QString& member, Kind kind, Args& args) {
    // Log lines look like "GET App.Item(1)", "CALL App.Quit()" or "PUT App.Visible = True".
    const QString k = kind == Kind::Method ? QStringLiteral("CALL")
                      : kind == Kind::Get  ? QStringLiteral("GET")
                                           : QStringLiteral("PUT");
    const QString full = name_.path + u'.' + member;
    QString line = k + u' ' + full;
    Args shown = args;
    rt::Variant put;
    // The assigned value is taken out of the shown arguments and logged after " = " instead.
    if (kind == Kind::Put && !shown.isEmpty()) put = shown.takeLast();
    // Calls always show parentheses, even with no arguments; gets and puts show them only when
    // indexed.
    if (!shown.isEmpty() || kind == Kind::Method) {
        QStringList parts;
        for (const auto& a : shown) parts << FormatValue(a);
        line += u'(' + parts.join(QStringLiteral(", ")) + u')';
    }
    if (kind == Kind::Put) line += QStringLiteral(" = ") + FormatValue(put);
    session_->Log(line);

    // Script rules take precedence over registered members, so a script can override any built-in
    // answer.
    if (Session::Rule* rule = session_->Match(k, full, name_.plain + u'.' + member)) return answer(*rule, args);
    if (AutoObject::HasMember(member)) return AutoObject::Invoke(member, kind, args);
    return Missing(member, kind, args);
}

QList<rt::Variant> ServerObject::Enumerate() {
    const QString full = name_.path + QStringLiteral("._NewEnum");
    session_->Log(QStringLiteral("GET ") + full);
    if (Session::Rule* rule = session_->Match(QStringLiteral("GET"), full, name_.plain + QStringLiteral("._NewEnum"))) {
        Args none;
        rt::Variant v = answer(*rule, none);
        // An array answer enumerates its elements; any other answer goes to com::Items, so a rule
        // may also answer with a collection object.
        if (v.IsArray()) return v.RawArray()->data;
        return com::Items(v);
    }
    return Items();
}

// The base behaviour raises the no-such-member error for _NewEnum; subclasses override Items to
// enumerate.
QList<rt::Variant> ServerObject::Items() { return Dispatch::Enumerate(); }

rt::Variant ServerObject::Missing(const QString& member, Kind, Args&) {
    rt::Raise(rt::errNoSuchMember,
              QStringLiteral("Object doesn't support this property or method (%1.%2)").arg(name_.path, member),
              session_->ClassName());
}

rt::Variant ServerObject::answer(Session::Rule& rule, Args& args) {
    // The use is counted before anything is parsed, so a rule that raises still counts as used and
    // Match moves on to the next rule.
    ++rule.used;
    auto parse = [&](const QString& a) -> rt::Variant {
        const QString t = a.trimmed();
        if (t.startsWith(u'"') && t.endsWith(u'"') && t.size() >= 2)
            return t.mid(1, t.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
        if (t.startsWith(u'@')) {
            ObjectName n;
            n.path = n.plain = t.mid(1);
            // "@App.Docs" answers a new RecordingObject whose path and plain name are both
            // App.Docs.
            return rt::Variant(std::make_shared<RecordingObject>(session_, n));
        }
        if (t.startsWith(u'!')) {
            const QString rest = t.mid(1);
            const int sp = rest.indexOf(u' ');
            const int num = (sp < 0 ? rest : rest.left(sp)).toInt();
            // "!5 Bad thing" raises error 5 with the description "Bad thing" and the object's path
            // as its source; "!5" alone raises with an empty description.
            rt::Raise(num, sp < 0 ? QString() : rest.mid(sp + 1).trimmed(), name_.path);
        }
        if (rt::TextEqual(t, QStringLiteral("True"))) return true;
        if (rt::TextEqual(t, QStringLiteral("False"))) return false;
        if (rt::TextEqual(t, QStringLiteral("Null"))) return rt::Variant::Null();
        if (rt::TextEqual(t, QStringLiteral("Nothing"))) return Nothing();
        if (t.isEmpty() || rt::TextEqual(t, QStringLiteral("Empty"))) return {};
        bool ok = false;
        // Integers are tried before doubles, so "3" gives an Integer and "3.5" a Double; other
        // text is returned as a String.
        const int i = t.toInt(&ok);
        if (ok) return i;
        const double d = t.toDouble(&ok);
        if (ok) return d;
        return t;
    };
    for (const auto& [n, text] : rule.outs)
        if (n >= 1 && n <= args.size()) args[n - 1] = parse(text);
    return parse(rule.answer);
}

rt::Variant RecordingObject::Missing(const QString& member, Kind kind, Args&) {
    // Puts are accepted silently. Gets and calls return one cached child per case-folded member
    // name, so reading App.Docs twice gives the same object.
    if (kind == Kind::Put) return {};
    auto it = children_.find(rt::TextKey(member));
    if (it != children_.end()) return it.value();
    ObjectName n = Name().Child(member);
    rt::Variant child(std::make_shared<RecordingObject>(SessionRef(), n));
    children_.insert(rt::TextKey(member), child);
    return child;
}

namespace {

const ServerClass* classFor(const ServerClass* classes, int count, const QString& name) {
    for (int i = 0; i < count; ++i)
        if (!classes[i].className || rt::TextEqual(QString::fromUtf8(classes[i].className), name)) return &classes[i];
    return nullptr;
}

// Objects that CreateObject or GetObject gave out, by class: a later
// GetObject in the same process gets the same one while the instance runs.
QHash<QString, rt::ObjectPtr>& active() {
    static QHash<QString, rt::ObjectPtr> objs;
    return objs;
}

// The same class may be registered again with other files (tests do).
// A changed script makes a new connection, as a new process would.
QString activeKey(const QString& className, const ServerFiles& f) {
    // The key includes the file names and the script's stamp, so a class registered with other
    // files, or with an edited script, gets its own entry.
    return rt::TextKey(className) + u'|' + f.logFile + u'|' + f.stateFile + u'|' + f.scriptFile + u'|' +
           QString::fromLatin1(stampOf(f.scriptFile));
}

template <class F>
int guarded(QString& error, F&& f) {
    try {
        // Turns exceptions into an error number and text for the plugin boundary. An rt::Error
        // numbered 0 and any std::exception both map to errAutomation.
        return f();
    } catch (const rt::Error& e) {
        error = e.Description();
        return e.Number() != 0 ? e.Number() : errAutomation;
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
        return errAutomation;
    }
}

} // namespace

const char* const* ClassNames(const ServerClass* classes, int count) {
    static std::vector<const char*> names;
    // Built once, on the first call, and then reused. The null terminator matches the loop in
    // RegisterServer that reads this list.
    if (names.empty()) {
        for (int i = 0; i < count; ++i)
            if (classes[i].className) names.push_back(classes[i].className);
        names.push_back(nullptr);
    }
    return names.data();
}

int CreateObject(const ServerClass* classes, int count, const CreateRequest& req, rt::ObjectPtr& out, QString& error) {
    return guarded(error, [&] {
        const ServerClass* c = classFor(classes, count, req.className);
        if (!c) {
            error = QStringLiteral("The server does not serve the class '%1'").arg(req.className);
            return static_cast<int>(rt::errCannotCreateObject);
        }
        SessionPtr s = Session::Open(req);
        // A class registered without a log file is refused.
        if (s->Files().logFile.isEmpty()) {
            error = QStringLiteral("The server registered for '%1' has no log file").arg(req.className);
            return static_cast<int>(rt::errCannotCreateObject);
        }
        // The initial state is applied unless the class is single-instance and already running, so
        // a running single instance keeps its state. Classes without initialState never call
        // Start.
        if (c->initialState && !(c->singleInstance && s->Running())) s->Start(c->initialState());
        out = c->make(s);
        // Recorded under the same key that GetActiveObject computes, so a later GetObject with the
        // same settings receives this object.
        active().insert(activeKey(req.className, s->Files()), out);
        return 0;
    });
}

int GetActiveObject(const ServerClass* classes, int count, const CreateRequest& req, rt::ObjectPtr& out, QString& error) {
    return guarded(error, [&] {
        const ServerClass* c = classFor(classes, count, req.className);
        if (!c) return static_cast<int>(rt::errCannotCreateObject);
        SessionPtr s = Session::Open(req);
        const QString key = activeKey(req.className, s->Files());
        // When the class is not running, any remembered object is dropped, so a later start makes
        // a fresh one.
        if (s->Files().logFile.isEmpty() || !s->Running()) {
            active().remove(key);
            return static_cast<int>(rt::errCannotCreateObject);
        }
        // operator[] inserts an empty slot, so the object is made once and then shared.
        rt::ObjectPtr& o = active()[key];
        if (!o) o = c->make(s);
        out = o;
        return 0;
    });
}

int NewId(QJsonObject& state) {
    // Ids start at 1 when NextId is missing; the caller gets id and NextId becomes id + 1.
    const int id = state.value(QStringLiteral("NextId")).toInt(1);
    state.insert(QStringLiteral("NextId"), id + 1);
    return id;
}

// A linear search by the item's "Id" field; returns -1 when no item matches.
int IndexOfId(const QJsonArray& list, int id) {
    for (int i = 0; i < list.size(); ++i)
        if (list[i].toObject().value(QStringLiteral("Id")).toInt() == id) return i;
    return -1;
}

void Disconnected(const QString& what) {
    rt::Raise(-2147417848,
              QStringLiteral("Automation error: the object invoked has disconnected from its clients (%1)").arg(what), what);
}

QJsonObject ItemOf(const QJsonObject& state, const QString& list, int id, const QString& what) {
    const QJsonArray items = state.value(list).toArray();
    const int i = IndexOfId(items, id);
    // An id that is no longer in the list, for example an item removed by another process, raises
    // the disconnected error.
    if (i < 0) Disconnected(what);
    return items[i].toObject();
}

void ChangeItem(Session& s, const QString& list, int id, const QString& what, const std::function<void(QJsonObject&)>& change) {
    // The lookup and the write happen inside one Change, so both see the same state under the same
    // lock.
    s.Change([&](QJsonObject& state) {
        QJsonArray items = state.value(list).toArray();
        const int i = IndexOfId(items, id);
        if (i < 0) Disconnected(what);
        QJsonObject item = items[i].toObject();
        change(item);
        items[i] = item;
        state.insert(list, items);
    });
}

StateDocuments::StateDocuments(SessionPtr session, ObjectName name, QString key, Make make)
    : ServerObject(std::move(session), std::move(name)), key_(std::move(key)), make_(std::move(make)) {
    Property(QStringLiteral("Count"), [this](Args&) { return rt::Variant(static_cast<int>(Docs().size())); });
    // Item is 1-based: Item(1) is the first array element.
    Method(QStringLiteral("Item"), [this](Args& a) {
        const QJsonArray d = Docs();
        const int i = com::Arg(a, 0).ToLong() - 1;
        // Item(0), or an index past Count, raises errSubscript.
        if (i < 0 || i >= d.size()) rt::Raise(rt::errSubscript, QStringLiteral("Invalid index."), Name().path);
        return Made(d[i].toObject());
    });
}

QJsonArray StateDocuments::Docs() { return S().State().value(key_).toArray(); }

rt::Variant StateDocuments::AddDocument(const std::function<QJsonObject(QJsonObject& state)>& build) {
    QJsonObject doc;
    // build runs inside the locked Change and may update st (for example with NewId). The new
    // document is appended, and its Id becomes the state's Active value.
    S().Change([&](QJsonObject& st) {
        doc = build(st);
        QJsonArray list = st.value(key_).toArray();
        list.append(doc);
        st.insert(key_, list);
        st.insert(QStringLiteral("Active"), doc.value(QStringLiteral("Id")));
    });
    return Made(doc);
}

QList<rt::Variant> StateDocuments::Items() {
    QList<rt::Variant> out;
    for (const auto& d : Docs()) out << Made(d.toObject());
    return out;
}

QString FileNameOf(const QString& path) {
    // Either separator counts. A path without one gives cut = -1, so the whole path is returned.
    const int cut = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    return path.mid(cut + 1);
}

QString FormatValue(const rt::Variant& v) {
    // Strings, booleans, Null, Empty and Nothing are written in the same syntax that script
    // answers parse.
    switch (v.Type()) {
    case rt::VarType::Empty: return QStringLiteral("Empty");
    case rt::VarType::Null: return QStringLiteral("Null");
    case rt::VarType::Boolean: return v.ToBool() ? QStringLiteral("True") : QStringLiteral("False");
    case rt::VarType::String:
        return QLatin1Char('"') + QString(v.RawString()).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + QLatin1Char('"');
    case rt::VarType::Object: {
        if (!v.RawObject()) return QStringLiteral("Nothing");
        if (auto* d = dynamic_cast<Dispatch*>(v.RawObject().get())) return QStringLiteral("Object(") + d->TypeName() + u')';
        return QStringLiteral("Object");
    }
    case rt::VarType::Array: return QStringLiteral("Array");
    default: return rt::CStr(v);
    }
}

} // namespace server
} // namespace com
