/*
 * Gathers machine definitions from two sources, the subkeys of the Marbrin registry key and the
 * MACHINE table of the job database, into one MachineDic of Entry records, each keyed by a fresh
 * GUID. It then writes the user's decisions back to the database. ReadSettings has to run first,
 * because the database name, the recordset options and the key case rule are read from Program().
 * Each entry is finished the same way. Its TorvoCall is split into exe, path and env, and the
 * module name and installation version are derived from them; the version is read from release.ver
 * and cached per folder in VersionCache. Statements are built in two parallel forms, a literal
 * text and a bound text with '?' placeholders plus params. MachineUpdate runs the bound form
 * inside one transaction and rolls it back on any exception.
 */
#include "machines/mdlMachine.h"

#include <QUuid>
#include <cmath>

#include "lib/TrappedError.h"
#include "lib/clsFso.h"
#include "lib/mdlIniFile.h"
#include "lib/mdlProperties.h"
#include "lib/mdlPublic.h"
#include "lib/mdlRegistry.h"
#include "lib/mdlTxtFile.h"
#include "platform/dao/Dao.h"
#include "platform/fs/HostPath.h"
#include "platform/ini/Profile.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

namespace mdlMachine {

// ---- settings -------------------------------------------------------------------------

Settings& Program() {
    // A single settings instance, created on the first call and shared by every function here.
    static Settings s;
    return s;
}

// DbName, OpenRecordsetOptions and KeyValueUpperAndLowerCase are read here and nowhere else, from
// the MARBRIN section of the manager config file, so database and key work before this call sees
// default settings.
void ReadSettings() {
    Settings& s = Program();
    s.cfgFile = mdlProperties::GetManagerConfigFile();
    const QString sec = QStringLiteral("MARBRIN");
    s.openRecordsetOptions = rt::CLng(rt::Val(mdlIniFile::ReadIni(s.cfgFile, sec, QStringLiteral("OpenRecordsetOptions"))));
    s.dbName = mdlIniFile::ReadIni(s.cfgFile, sec, QStringLiteral("DbName"));
    s.keyValueUpperAndLowerCase =
        rt::CInt(rt::Val(mdlIniFile::ReadIni(s.cfgFile, sec, QStringLiteral("KeyValueUpperAndLowerCase"))));
}

// ---- text rules -----------------------------------------------------------------------

QString DbValue(const QString& value) {
    // Empty text becomes the bare Null keyword rather than an empty quoted string. Otherwise inner
    // quotes are doubled and the whole is quoted: ab"c becomes "ab""c".
    if (value.isEmpty()) return QStringLiteral("Null");
    QString v = value;
    v.replace(u'"', QStringLiteral("\"\""));
    return u'"' + v + u'"';
}

// Setting 1 means upper case, 2 means lower case, and any other value leaves the key as it is.
// Machine names pass through here both when stored and when bound into statements, so both sides
// are compared in the same case.
QString ConvertKeyValueCase(const QString& key) {
    switch (Program().keyValueUpperAndLowerCase) {
    case 1: return key.toUpper();
    case 2: return key.toLower();
    default: return key;
    }
}

// A run of quotes at either end shrinks to a single quote: ""x"" becomes "x", and """x becomes "x.
// Inner quotes are untouched.
QString UndoubleEndQuotes(const QString& text) {
    QString t = text;
    while (t.startsWith(QLatin1String("\"\""))) t.remove(0, 1);
    while (t.endsWith(QLatin1String("\"\""))) t.chop(1);
    return t;
}

// Removes every leading and trailing quote, unlike UndoubleEndQuotes which keeps one.
QString StripQuotes(const QString& text) {
    QString t = text;
    while (t.startsWith(u'"')) t.remove(0, 1);
    while (t.endsWith(u'"')) t.chop(1);
    return t;
}

// Empty values are dropped, so no doubled separators appear: {"NC", "", "DAT"} joined with ";"
// gives NC;DAT.
QString JoinNonEmpty(const QString& sep, const QStringList& values) {
    QStringList kept;
    for (const QString& v : values)
        if (!v.isEmpty()) kept << v;
    return kept.join(sep);
}

// Upper case without braces. These keys only need to be unique within one load.
QString NewGuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

// ---- clsMachine -----------------------------------------------------------------------

QString clsMachine::FieldName(Field f) {
    // The array is indexed by the Field value, so its order has to follow the Field enumeration
    // exactly.
    static const char* names[FieldCount] = {"Machine",
                                            "DirectoryType",
                                            "TorvoCall",
                                            "TorvoDirectory",
                                            "TorvoFileExtension",
                                            "TorvoBakFileExtension",
                                            "TorvoRefFileExtension",
                                            "TorvoRefBakFileExtension",
                                            "NcDirectory",
                                            "NcFileExtension",
                                            "SetFileExtension",
                                            "DatFileExtension",
                                            "NestFileExtension",
                                            "OptNcDirectory",
                                            "OptNcFileExtension",
                                            "DncCall",
                                            "TemplateFile",
                                            "NCExportDirectory",
                                            "NCExportFileExtensions",
                                            "ExportDirectory",
                                            "TorvoEnv",
                                            "TorvoExe",
                                            "TorvoPath",
                                            "Machineextra03"};
    return QString::fromLatin1(names[f]);
}

QString clsMachine::Get(Field f) const {
    // DirectoryType lives in dirType_, not in values_, and is handed out as decimal text.
    if (f == DirectoryType) return QString::number(dirType_);
    return values_[f];
}

// Machine names are file-name encoded and then case-converted. DirectoryType goes through Val and
// is narrowed to uint8_t. Every other field only loses doubled end quotes.
void clsMachine::Let(Field f, const QString& value) {
    if (f == Machine)
        values_[f] = mdlMachine::ConvertKeyValueCase(mdlPublic::EncodeFileName(value));
    else if (f == DirectoryType)
        dirType_ = static_cast<uint8_t>(rt::CInt(rt::Val(value)));
    else
        values_[f] = UndoubleEndQuotes(value);
}

QString clsMachine::Db(Field f) const { return DbValue(Get(f)); }

// ---- entries --------------------------------------------------------------------------

QString Entry::Value(const QString& key) const {
    // The lookup ignores case through NoCaseKey. A missing key gives an empty string, which cannot
    // be told apart from a stored empty value.
    auto it = index_.constFind(rt::NoCaseKey{key});
    return it == index_.constEnd() ? QString() : items_[*it].second;
}

// A key already present in any case keeps its first spelling and its position, and only its value
// changes. New keys are appended, so Items() keeps insertion order, which MachineInsertStatement
// uses as its column order.
void Entry::Set(const QString& key, const QString& value) {
    rt::NoCaseKey k{key};
    auto it = index_.constFind(k);
    if (it != index_.constEnd()) {
        items_[*it].second = value;
        return;
    }
    index_.insert(std::move(k), static_cast<int>(items_.size()));
    items_.emplace_back(key, value);
}

// Every MachineDic lookup normalises the key through rt::TextKey, so Exists, Find, Item and Add
// all agree on which keys match.
bool MachineDic::Exists(const QString& key) const { return index_.contains(rt::TextKey(key)); }

const Entry* MachineDic::Find(const QString& key) const {
    auto it = index_.constFind(rt::TextKey(key));
    return it == index_.constEnd() ? nullptr : &list_[*it];
}

// Unlike Find, which returns null, a missing key here throws error 5.
Entry& MachineDic::Item(const QString& key) {
    auto it = index_.constFind(rt::TextKey(key));
    if (it == index_.constEnd())
        throw rt::Error(5, QStringLiteral("The machine '%1' is not in the list").arg(key), QStringLiteral("mdlMachine"));
    return list_[*it];
}

// A duplicate key throws error 457. Positions follow the order of Add, so At(i) lists registry
// entries first and database entries after them, as GetDic loads them.
void MachineDic::Add(const QString& key, Entry e) {
    const QString k = rt::TextKey(key);
    if (index_.contains(k))
        throw rt::Error(457, QStringLiteral("This key is already associated with an element of this collection"));
    index_.insert(k, static_cast<int>(list_.size()));
    list_.push_back(std::move(e));
}

// Both containers are cleared together so that index_ never points past the end of list_.
void MachineDic::Clear() {
    list_.clear();
    index_.clear();
}

// ---- start commands -------------------------------------------------------------------

namespace {
// Wraps a value holding a space in quotes: C:\Program Files\T becomes "C:\Program Files\T".
// Callers strip existing quotes first, so quotes are not doubled.
QString quoteIfBlank(const QString& v) { return v.contains(u' ') ? u'"' + v + u'"' : v; }

// Trimmed of blanks only, as the runtime's Trim.
QString trimBlanks(const QString& s) {
    // Only the space character is trimmed; tabs stay.
    qsizetype a = 0, b = s.size();
    while (a < b && s[a] == u' ') ++a;
    while (b > a && s[b - 1] == u' ') --b;
    return s.mid(a, b - a);
}

// The pieces between " -" outside double quotes.
QStringList splitOutsideQuotes(const QString& call) {
    // The space and the hyphen at each split are both dropped. Example: "C:\a -b\K.exe" -DC:\p -S
    // e gives the pieces "C:\a -b\K.exe", DC:\p and S e, because the first " -" lies inside
    // quotes.
    QStringList out;
    QString cur;
    bool quoted = false;
    for (qsizetype i = 0; i < call.size(); ++i) {
        const QChar c = call[i];
        if (c == u'"') quoted = !quoted;
        if (!quoted && c == u' ' && i + 1 < call.size() && call[i + 1] == u'-') {
            out << cur;
            cur.clear();
            ++i; // the hyphen
            continue;
        }
        cur += c;
    }
    out << cur;
    return out;
}

// Drops the option letter and the quotes around the value. D"C:\x y" loses its trailing quote,
// then its letter, is trimmed, and loses the leading quote, giving C:\x y.
QString optionValue(const QString& piece) { return StripQuotes(trimBlanks(StripQuotes(piece).mid(1))); }

// True when the words of part stand together, whole, in text (case-blind):
// "X" is not held by ".exe".
bool holdsWords(const QString& text, const QString& part) {
    // Whole words are compared in sequence. For example, part -Sx is held by K.exe -Sx, but not by
    // K.exe -Sxy.
    const QStringList t = text.split(u' ', Qt::SkipEmptyParts);
    const QStringList p = part.split(u' ', Qt::SkipEmptyParts);
    if (p.isEmpty()) return true;
    for (qsizetype i = 0; i + p.size() <= t.size(); ++i) {
        qsizetype j = 0;
        while (j < p.size() && rt::TextEqual(t[i + j], p[j])) ++j;
        if (j == p.size()) return true;
    }
    return false;
}

// TorvoCallEnv is read from the config file on each call. It is appended only when it is non-empty
// and not already present, so normalising a call twice does not add it twice.
QString appendCallEnv(QString call) {
    const QString env = mdlIniFile::ReadIni(Program().cfgFile, QStringLiteral("MARBRIN"), QStringLiteral("TorvoCallEnv"));
    if (!env.isEmpty() && !holdsWords(call, env)) call += u' ' + env;
    return call;
}

// Options come in a fixed order: exe, -D, -S, -C, then any others. -C is always written, with
// $(Country) when no country is known. Exe K.exe with path C:\p and no env gives K.exe -DC:\p
// -C$(Country), plus the configured env words.
QString assemble(const TorvoCallParts& p) {
    QString r;
    if (!p.exe.isEmpty()) r += p.exe;
    if (!p.path.isEmpty()) r += QStringLiteral(" -D") + p.path;
    if (!p.env.isEmpty()) r += QStringLiteral(" -S") + p.env;
    r += QStringLiteral(" -C") + (p.country.isEmpty() ? QStringLiteral("$(Country)") : p.country);
    if (!p.other.isEmpty()) r += u' ' + p.other;
    return appendCallEnv(r);
}
} // namespace

// An empty call returns false and leaves parts untouched. Pieces after the first are sorted by
// their first letter, ignoring case. A later D, S or C replaces an earlier one, and unknown
// options are kept with their hyphen restored. The country is never quoted.
bool SplitTorvoCall(const QString& call, TorvoCallParts& parts) {
    if (call.isEmpty()) return false;
    const QStringList pieces = splitOutsideQuotes(call);
    TorvoCallParts p;
    p.exe = quoteIfBlank(StripQuotes(trimBlanks(pieces[0])));
    QStringList others;
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QString piece = trimBlanks(pieces[i]);
        if (piece.isEmpty()) continue;
        const QChar letter = piece[0].toUpper();
        if (letter == u'D')
            p.path = quoteIfBlank(optionValue(piece));
        else if (letter == u'S')
            p.env = quoteIfBlank(optionValue(piece));
        else if (letter == u'C')
            p.country = optionValue(piece);
        else
            others << u'-' + piece;
    }
    p.other = others.join(u' ');
    parts = p;
    return true;
}

// Returns empty text for an empty call instead of a bare -C$(Country).
QString NormalizeTorvoCall(const QString& call) {
    TorvoCallParts p;
    if (!SplitTorvoCall(call, p)) return {};
    return assemble(p);
}

// When no value holds " -", the values are joined and reparsed, and empty ones drop out. Path ""
// gives the piece D, whose value is empty, so no -D is written. Otherwise the parts are assembled
// directly, with no extra options and the $(Country) placeholder.
QString TorvoCallFromParts(const QString& exe, const QString& path, const QString& env) {
    const QString sep = QStringLiteral(" -");
    if (!exe.contains(sep) && !path.contains(sep) && !env.contains(sep))
        return NormalizeTorvoCall(exe + QStringLiteral(" -D") + path + QStringLiteral(" -S") + env);
    // A value holding " -" would be cut apart by the split: each is taken whole.
    TorvoCallParts p;
    p.exe = quoteIfBlank(StripQuotes(trimBlanks(exe)));
    p.path = quoteIfBlank(StripQuotes(trimBlanks(path)));
    p.env = quoteIfBlank(StripQuotes(trimBlanks(env)));
    return assemble(p);
}

// Text before the first '(' is taken and trimmed: Laser (5.2.17) gives Laser. A name without '('
// is returned trimmed.
QString GetModul(const QString& machine) {
    const qsizetype i = machine.indexOf(u'(');
    return trimBlanks(i >= 0 ? machine.left(i) : machine);
}

// An empty or missing folder gives 0.0.0.0. A missing Support folder, a missing release.ver or an
// exception gives empty text. Only a version actually read is cached. Parts 5, 2 and 17 give
// 5.2.17; a blank middle part gives 5..17, and the ".." replacement turns that into 5.17.
QString GetTorvoVer(VersionCache& cache, const QString& folder) {
    try {
        if (folder.isEmpty()) return QStringLiteral("0.0.0.0");
        // Machines of one installation share its version for the load.
        const QString k = rt::TextKey(folder);
        auto it = cache.constFind(k);
        if (it != cache.constEnd()) return *it;
        clsFso& fso = mdlProperties::GetFso();
        if (!fso.FolderExists(folder)) return QStringLiteral("0.0.0.0");
        const QString support = fso.BuildPath(folder, QStringLiteral("Support"));
        if (!fso.FolderExists(support)) return {};
        rt::Collection files = fso.GetAllFiles(support, QStringLiteral("release.ver"), 1);
        if (files.Count() == 0) return {};
        const QString file = files.Item(1).ToString();
        QStringList parts;
        for (const char* key : {"TorvoModuleRelVer", "TorvoModuleSubRelVer", "TorvoModuleBuildNumber"})
            parts << trimBlanks(mdlTxtFile::TxtFileReadValue(file, QString::fromLatin1(key)).remove(u'='));
        QString ver = parts.join(u'.');
        ver.replace(QStringLiteral(".."), QStringLiteral("."));
        cache.insert(k, ver);
        return ver;
    } catch (const std::exception& e) {
        lib::ShowTrappedError(e, QStringLiteral("GetTorvoVer"));
        return {};
    }
}

// ---- sources --------------------------------------------------------------------------

const QString kRegistryKey = QStringLiteral("Software\\Vendrel\\Marbrin");

namespace {
// A machine key's values, read at once: each machine asks for thirteen.
class RegValues {
public:
    explicit RegValues(const QString& key)
        // Marbrin is a 32-bit program: its key is where a 32-bit program sees it.
        : values_(mdlRegistry::GetRegValues(reg::Root::LocalMachine, key, reg::View::Bits32)) {}
    // As GetRegValue gives it: the first value of the name, case ignored.
    QString Text(QLatin1StringView name) const {
        // A missing name or an array value gives empty text, so any absent registry value turns
        // into an empty field.
        for (const auto& [n, v] : values_)
            if (n.compare(name, Qt::CaseInsensitive) == 0) return v.IsArray() ? QString() : v.ToString();
        return {};
    }

private:
    // Name and value pairs in the order the registry read returned them.
    QList<QPair<QString, rt::Variant>> values_;
};

// TorvoEnv, TorvoExe and TorvoPath are always re-derived from TorvoCall, which overwrites any
// database columns of the same names. An empty call leaves all three empty. The order matters:
// Directory is the grandparent of the exe (C:\T\Bin\K.exe gives C:\T), and Version is read from
// that Directory.
void finishEntry(Entry& e, VersionCache& cache) {
    TorvoCallParts p;
    SplitTorvoCall(e.Value(QStringLiteral("TorvoCall")), p);
    e.Set(QStringLiteral("TorvoEnv"), StripQuotes(p.env));
    e.Set(QStringLiteral("TorvoExe"), StripQuotes(p.exe));
    e.Set(QStringLiteral("TorvoPath"), StripQuotes(p.path));
    clsFso& fso = mdlProperties::GetFso();
    e.Set(QStringLiteral("Modul"), GetModul(e.Value(QStringLiteral("Machine"))));
    e.Set(QStringLiteral("Directory"), fso.GetParentFolderName(fso.GetParentFolderName(e.Value(QStringLiteral("TorvoExe")))));
    e.Set(QStringLiteral("Version"), GetTorvoVer(cache, e.Value(QStringLiteral("Directory"))));
}

// The flag records the source, 1 for the registry and 2 for the database. Modul, Directory and
// Version are set here so that they take early places in the item order, before the source fields.
Entry newEntry(int flag) {
    Entry e;
    e.Set(QStringLiteral("Key"), NewGuid());
    e.Set(QStringLiteral("Flag"), QString::number(flag));
    e.Set(QStringLiteral("Modul"), {});
    e.Set(QStringLiteral("Directory"), {});
    e.Set(QStringLiteral("Version"), {});
    return e;
}
} // namespace

// Each subkey under kRegistryKey is one machine named after the subkey. Registry value names are
// mapped onto fields, for example ExportDirectory onto NCExportDirectory. Only machines whose
// TorvoExe holds KelvarnA.exe, in any case, are kept, and only those get the Check mark in
// Machine.ini.
void GetMachineFromReg(MachineDic& dic, VersionCache& cache) {
    using M = clsMachine;
    const QString ini = mdlProperties::GetComDocsAppPath() + QStringLiteral("\\Machine.ini");
    // Resolved once: the marks of all machines are in the one file.
    const QString iniHost = fs::HostPath(ini);
    QStringList names;
    int32_t count = 0;
    mdlRegistry::GetRegSubKeys(reg::Root::LocalMachine, kRegistryKey, names, count, reg::View::Bits32);
    for (const QString& name : names) {
        const RegValues reg(kRegistryKey + u'\\' + name);
        M m;
        m.Let(M::Machine, name);
        // Registry machines always get directory type 0.
        m.SetDirectoryType(0);
        static const std::pair<const char*, M::Field> values[] = {
            {"DncCall", M::DncCall},
            {"ExportDirectory", M::NCExportDirectory},
            {"NcDirectory", M::NcDirectory},
            {"NCFileExtension", M::NcFileExtension},
            {"TorvoDirectory", M::TorvoDirectory},
            {"TorvoFileExtension", M::TorvoFileExtension},
            {"SaveTorvoFileExtension", M::TorvoBakFileExtension},
            {"RefCopy1", M::TorvoRefFileExtension},
            {"SaveRefCopy1", M::TorvoRefBakFileExtension},
            {"SetFileExtension", M::SetFileExtension},
        };
        // Values missing from the key become empty fields through RegValues::Text.
        for (const auto& [value, field] : values) m.Let(field, reg.Text(QLatin1StringView(value)));
        m.Let(M::DatFileExtension, QStringLiteral("DAT"));
        m.Let(M::NestFileExtension, QStringLiteral("CFG"));
        m.Let(M::OptNcFileExtension, QStringLiteral("DEV"));
        // Only non-empty extensions are listed. NC, an empty set extension and DAT give NC;DAT.
        m.Let(M::NCExportFileExtensions, JoinNonEmpty(QStringLiteral(";"), {m.Get(M::NcFileExtension), m.Get(M::SetFileExtension),
                                                                            m.Get(M::DatFileExtension)}));
        m.Let(M::TorvoEnv, reg.Text(QLatin1StringView("TorvoEnv")));
        m.Let(M::TorvoExe, reg.Text(QLatin1StringView("Torvoexe")));
        m.Let(M::TorvoPath, reg.Text(QLatin1StringView("TorvoPath")));
        // TorvoCall is not read from the registry; it is built from the three separate values.
        m.Let(M::TorvoCall, TorvoCallFromParts(m.Get(M::TorvoExe), m.Get(M::TorvoPath), m.Get(M::TorvoEnv)));
        if (!m.Get(M::TorvoExe).contains(QLatin1String("KelvarnA.exe"), Qt::CaseInsensitive)) continue;

        Entry e = newEntry(1);
        // These 17 fields are copied under their FieldName texts. OptNcDirectory, TemplateFile and
        // ExportDirectory are left out. finishEntry then re-derives TorvoEnv, TorvoExe and
        // TorvoPath from TorvoCall.
        for (M::Field f : {M::Machine, M::DirectoryType, M::TorvoCall, M::TorvoDirectory, M::TorvoFileExtension,
                           M::TorvoBakFileExtension, M::TorvoRefFileExtension, M::TorvoRefBakFileExtension, M::NcDirectory,
                           M::NcFileExtension, M::SetFileExtension, M::DatFileExtension, M::NestFileExtension,
                           M::OptNcFileExtension, M::DncCall, M::NCExportDirectory, M::NCExportFileExtensions})
            e.Set(M::FieldName(f), m.Get(f));
        finishEntry(e, cache);
        const QString k = e.Value(QStringLiteral("Key"));
        // Add throws on a duplicate key, which ends the registry load; GetDic catches that.
        dic.Add(k, std::move(e));
        // Each write rewrites the file: a mark already there stays as it is.
        if (iniHost.isEmpty() || ini::GetProfileString(iniHost, m.Get(M::Machine), QStringLiteral("Check")) != QLatin1String("1"))
            mdlIniFile::WriteIni(ini, m.Get(M::Machine), QStringLiteral("Check"), QStringLiteral("1"));
    }
}

// Errors are shown and swallowed, so entries added before the failure stay in dic.
void GetMachineFromDb(MachineDic& dic, VersionCache& cache) {
    try {
        const Settings& s = Program();
        auto db = dao::DBEngine().OpenDatabase(s.dbName);
        // Closes the database on every exit, including a throw. Errors from Close are swallowed so
        // they do not hide the first error.
        struct Closer {
            dao::DatabasePtr& db;
            ~Closer() {
                try {
                    db->Close();
                } catch (...) {}
            }
        } closer{db};
        // Uses the * wildcard of DAO's SQL dialect, so only rows whose TorvoCall contains
        // KelvarnA.exe are read, in Machine order.
        auto rs =
            db->OpenRecordset(QStringLiteral("select * from Machine where TorvoCall like '*KelvarnA.exe*' order by Machine"),
                              dao::dbOpenForwardOnly, s.openRecordsetOptions);
        while (!rs->EOF_()) {
            Entry e = newEntry(2);
            dao::Fields& fields = rs->GetFields();
            // Every column is copied under its own name, and Null becomes empty text. Because
            // Entry keys ignore case, the column names match the same keys as the registry fields.
            for (int i = 0; i < fields.Count(); ++i) {
                rt::Variant v = fields[i].Value();
                e.Set(fields[i].Name(), v.IsNull() ? QString() : v.ToString());
            }
            finishEntry(e, cache);
            const QString k = e.Value(QStringLiteral("Key"));
            dic.Add(k, std::move(e));
            rs->MoveNext();
        }
        rs->Close();
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("GetMachineFromDb")); }
}

void GetDic(MachineDic& dic, VersionCache& cache) {
    dic.Clear();
    cache.clear();
    try {
        GetMachineFromReg(dic, cache);
    } catch (const std::exception& e) {
        lib::ShowTrappedError(e, QStringLiteral("GetDic"));
        return;
    }
    GetMachineFromDb(dic, cache);
}

// Entries are searched from last to first, so a later database entry wins over an earlier registry
// entry. Values are compared in lower case. Empty criteria match the last entry; no match gives
// empty text.
QString FindInDic(const MachineDic& dic, const std::vector<std::pair<QString, QString>>& criteria) {
    for (int i = dic.Count() - 1; i >= 0; --i) {
        const Entry& e = dic.At(i);
        bool all = true;
        for (const auto& [k, v] : criteria)
            if (e.Value(k).toLower() != v.toLower()) {
                all = false;
                break;
            }
        if (all) return e.Value(QStringLiteral("Key"));
    }
    return {};
}

// ---- statements -------------------------------------------------------------------------

namespace {
// Plain SQL text goes unchanged into both forms.
void text(Statement& s, const QString& t) {
    s.text += t;
    s.bound += t;
}

// An empty value is written as Null in both forms and adds no parameter. This keeps the number of
// '?' equal to the number of params.
void literal(Statement& s, const QString& v) {
    s.text += DbValue(v);
    if (v.isEmpty())
        s.bound += QStringLiteral("Null");
    else {
        s.bound += u'?';
        s.params << rt::Variant(v);
    }
}

// Applies the same case rule as clsMachine::Let, so WHERE MACHINE comparisons match stored names.
void nameLiteral(Statement& s, const QString& name) { literal(s, ConvertKeyValueCase(name)); }

// These columns are written unquoted, as whole numbers.
bool isNumberColumn(const QString& lower) {
    return lower == QLatin1String("directorytype") || lower == QLatin1String("machineextra01") ||
           lower == QLatin1String("machineextra02") || lower == QLatin1String("machineextra03") ||
           lower == QLatin1String("machineextra04");
}

// Entry keys outside this list are skipped when inserting, such as Key, Flag, Modul, Directory,
// Version, TorvoEnv, TorvoExe and TorvoPath.
bool isColumn(const QString& lower) {
    static const QStringList cols = {"machine",
                                     "directorytype",
                                     "machineextra01",
                                     "machineextra02",
                                     "machineextra03",
                                     "machineextra04",
                                     "torvocall",
                                     "torvodirectory",
                                     "torvofileextension",
                                     "torvobakfileextension",
                                     "torvoreffileextension",
                                     "torvorefbakfileextension",
                                     "ncdirectory",
                                     "ncfileextension",
                                     "setfileextension",
                                     "datfileextension",
                                     "nestfileextension",
                                     "optncdirectory",
                                     "optncfileextension",
                                     "dnccall",
                                     "templatefile",
                                     "ncexportdirectory",
                                     "ncexportfileextensions",
                                     "exportdirectory"};
    return cols.contains(lower);
}
} // namespace

Statement MachineCountStatement(const QString& name) {
    Statement s;
    text(s, QStringLiteral("SELECT COUNT(*) FROM MACHINE WHERE MACHINE = "));
    nameLiteral(s, name);
    return s;
}

// Columns follow the entry's item order. The machine column takes the name argument, not the
// entry's value. Numeric columns are rounded with nearbyint, so 3.7 becomes 4.
Statement MachineInsertStatement(const Entry& e, const QString& name) {
    Statement cols, vals;
    bool first = true;
    for (const auto& [key, value] : e.Items()) {
        const QString lower = key.toLower();
        if (!isColumn(lower)) continue;
        if (!first) {
            text(cols, QStringLiteral(", "));
            text(vals, QStringLiteral(", "));
        }
        first = false;
        text(cols, key.toUpper());
        if (lower == QLatin1String("machine"))
            nameLiteral(vals, name);
        else if (isNumberColumn(lower))
            text(vals, QString::number(static_cast<qint64>(std::nearbyint(rt::Val(value)))));
        else
            literal(vals, value);
    }
    Statement s;
    // cols only ever receives text(), so its bound form equals its text, and every parameter comes
    // from vals.
    s.text = QStringLiteral("INSERT INTO MACHINE (") + cols.text + QStringLiteral(") VALUES(") + vals.text + u')';
    s.bound = QStringLiteral("INSERT INTO MACHINE (") + cols.bound + QStringLiteral(") VALUES(") + vals.bound + u')';
    s.params = vals.params;
    return s;
}

// Only TorvoCall is set, filtered on the entry's own Machine value. The params are ordered SET
// then WHERE, matching the order of the '?' placeholders.
Statement MachineUpdateStatement(const Entry& e) {
    Statement set, cond;
    for (const auto& [key, value] : e.Items()) {
        const QString lower = key.toLower();
        if (lower == QLatin1String("machine")) {
            cond = Statement();
            text(cond, key.toUpper() + QStringLiteral(" = "));
            nameLiteral(cond, value);
        } else if (lower == QLatin1String("torvocall")) {
            set = Statement();
            text(set, key.toUpper() + QStringLiteral(" = "));
            literal(set, value);
        }
    }
    Statement s;
    s.text = QStringLiteral("UPDATE MACHINE SET ") + set.text + QStringLiteral(" WHERE ") + cond.text;
    s.bound = QStringLiteral("UPDATE MACHINE SET ") + set.bound + QStringLiteral(" WHERE ") + cond.bound;
    s.params = set.params + cond.params;
    return s;
}

// Moves every DATA row from the old machine name to the new one; both names are case-converted.
Statement DataRenameStatement(const QString& newName, const QString& oldName) {
    Statement s;
    text(s, QStringLiteral("UPDATE DATA SET MACHINE = "));
    nameLiteral(s, newName);
    text(s, QStringLiteral(" WHERE MACHINE = "));
    nameLiteral(s, oldName);
    return s;
}

Statement MachineDeleteStatement(const QString& name) {
    Statement s;
    text(s, QStringLiteral("DELETE FROM MACHINE WHERE MACHINE = "));
    nameLiteral(s, name);
    return s;
}

namespace {
// Only the bound form with its params is executed; the literal text is not run.
void run(dao::Database& db, const Statement& s) {
    db.Execute(s.bound, dao::Params(s.params.begin(), s.params.end()), Program().openRecordsetOptions);
}

// Returns 0 when there is no row or the count is Null.
int machineCount(dao::Database& db, const QString& name) {
    const Statement s = MachineCountStatement(name);
    auto rs = db.OpenRecordset(s.bound, dao::Params(s.params.begin(), s.params.end()), dao::dbOpenForwardOnly,
                               Program().openRecordsetOptions);
    int n = 0;
    if (!rs->EOF_()) {
        rt::Variant v = rs->Fields(0).Value();
        n = v.IsNull() ? 0 : rt::CLng(v);
    }
    rs->Close();
    return n;
}

// A versioned name appends the version: Modul Laser with Version 5.2.17 gives Laser (5.2.17),
// which GetModul maps back to Laser.
QString machineName(const Entry& e, bool versioned) {
    const QString modul = e.Value(QStringLiteral("Modul"));
    return versioned ? modul + QStringLiteral(" (") + e.Value(QStringLiteral("Version")) + u')' : modul;
}

// Names that differ only in case count as equal.
bool differ(const QString& a, const QString& b) { return !rt::TextEqual(a, b); }
} // namespace

// Bit 2 of the flag marks a database entry, bit 4 a versioned name and bit 16 a dropped node. A
// dropped registry-only entry needs no work and returns true. A dropped database entry merges into
// keyMerge. Any other entry updates TorvoCall when a row of its new name exists, and is inserted
// otherwise. The result is false after the error box.
bool MachineUpdate(MachineDic& dic, const UpdateRequest& request) {
    dao::Engine& engine = dao::DBEngine();
    bool inTrans = false;
    dao::DatabasePtr db;
    try {
        Entry& entry = dic.Item(request.key);
        const bool act2 = !(request.flag & 2);
        const bool act4 = request.flag & 4;
        const bool dropped = request.flag & 16;
        if (dropped && act2) return true;
        bool act8 = dropped && !act2;
        QString templ;
        if (act2) {
            // The template is the last database entry of the same module. Its directories are
            // copied into an entry that has to be inserted.
            templ = FindInDic(dic, {{QStringLiteral("Modul"), entry.Value(QStringLiteral("Modul"))},
                                    {QStringLiteral("Flag"), QStringLiteral("2")}});
            if (!dic.Exists(templ)) templ.clear();
        }
        const Entry* target = act8 ? dic.Find(request.keyMerge) : nullptr;
        // If the merge target is missing, the request falls back to the update or insert path.
        if (!target) act8 = false;
        const QString oldName = entry.Value(QStringLiteral("Machine"));
        const QString newName = machineName(entry, act4);

        // The database is opened only after all dictionary lookups, so an unknown key throws
        // before any transaction begins.
        db = engine.OpenDatabase(Program().dbName);
        engine.BeginTrans();
        inTrans = true;
        if (act8) {
            const QString mergeName = machineName(*target, act4);
            // Identical names mean the rows already belong to the target, so nothing is moved.
            if (differ(oldName, mergeName)) {
                run(*db, DataRenameStatement(mergeName, oldName));
                run(*db, MachineDeleteStatement(oldName));
            }
        } else {
            if (machineCount(*db, newName) != 0)
                run(*db, MachineUpdateStatement(entry));
            else {
                if (!templ.isEmpty()) {
                    const Entry& t = dic.Item(templ);
                    // The copied directories are written into the dictionary entry itself, so they
                    // stay there after the run.
                    entry.Set(QStringLiteral("TorvoDirectory"), t.Value(QStringLiteral("TorvoDirectory")));
                    entry.Set(QStringLiteral("NcDirectory"), t.Value(QStringLiteral("NcDirectory")));
                }
                run(*db, MachineInsertStatement(entry, newName));
            }
            // The rename and the delete of the old row are done only for entries carrying the
            // database flag.
            if (differ(oldName, newName) && !act2) {
                run(*db, DataRenameStatement(newName, oldName));
                run(*db, MachineDeleteStatement(oldName));
            }
        }
        // Commits before closing; inTrans is cleared so that a failing Close does not trigger a
        // rollback.
        engine.CommitTrans();
        inTrans = false;
        db->Close();
        return true;
    } catch (const std::exception& e) {
        // Rollback and Close errors are swallowed so that the first error still reaches the error
        // box.
        if (inTrans) try {
                engine.Rollback();
            } catch (...) {}
        if (db) try {
                db->Close();
            } catch (...) {}
        lib::ShowTrappedError(e, QStringLiteral("MachineUpdate"));
        return false;
    }
}

} // namespace mdlMachine
