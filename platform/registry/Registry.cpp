#include "platform/registry/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSaveFile>
#include <QStringDecoder>
#include <functional>
#include <vector>

#include "platform/fs/Platform.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

namespace reg {

struct Hive::Node {
    QString name;
    std::vector<std::unique_ptr<Node>> children;
    std::vector<std::pair<QString, Value>> values;

    Node* child(const QString& n) const {
        for (const auto& c : children)
            if (rt::TextEqual(c->name, n)) return c.get();
        return nullptr;
    }
    Node* addChild(const QString& n) {
        if (Node* c = child(n)) return c;
        children.push_back(std::make_unique<Node>());
        children.back()->name = n;
        return children.back().get();
    }
    Value* value(const QString& n) {
        for (auto& v : values)
            if (rt::TextEqual(v.first, n)) return &v.second;
        return nullptr;
    }
};

namespace {

struct RootInfo {
    Root root;
    const char* name;
    const char* shortName;
};
const RootInfo kRoots[] = {
    {Root::ClassesRoot, "HKEY_CLASSES_ROOT", "HKCR"},     {Root::CurrentUser, "HKEY_CURRENT_USER", "HKCU"},
    {Root::LocalMachine, "HKEY_LOCAL_MACHINE", "HKLM"},   {Root::Users, "HKEY_USERS", "HKU"},
    {Root::CurrentConfig, "HKEY_CURRENT_CONFIG", "HKCC"},
};

QStringList splitKey(const QString& subKey) {
    QStringList parts;
    for (const QString& p : subKey.split(QLatin1Char('\\')))
        if (!p.isEmpty()) parts << p;
    return parts;
}

// The key path a view actually addresses.
QStringList viewPath(Root root, const QString& subKey, View view) {
    QStringList parts = splitKey(subKey);
    bool is32 = view == View::Bits32 || (view == View::Default && DefaultViewIs32());
    if (!is32) return parts;
    static const QString wow = QStringLiteral("WOW6432Node");
    if (root == Root::LocalMachine && !parts.isEmpty() && rt::TextEqual(parts[0], QStringLiteral("SOFTWARE")) &&
        !(parts.size() > 1 && rt::TextEqual(parts[1], wow))) {
        if (parts.size() > 1) parts.insert(1, wow);
    } else if (root == Root::ClassesRoot && !parts.isEmpty() && rt::TextEqual(parts[0], QStringLiteral("CLSID"))) {
        parts.insert(0, wow);
    }
    return parts;
}

[[noreturn]] void damaged(const QString& file, int line, const QString& why) {
    rt::Raise(rt::errInvalidCall,
              QStringLiteral("Registry file '%1' is damaged (line %2): %3")
                  .arg(file.isEmpty() ? QStringLiteral("<text>") : file)
                  .arg(line)
                  .arg(why),
              QStringLiteral("Registry"));
}

// Reads a quoted text starting at s[pos] == '"'; pos ends after the closing quote.
bool readQuoted(const QString& s, int& pos, QString& out) {
    if (pos >= s.size() || s[pos] != QLatin1Char('"')) return false;
    ++pos;
    out.clear();
    while (pos < s.size()) {
        QChar c = s[pos++];
        if (c == QLatin1Char('\\') && pos < s.size()) {
            QChar n = s[pos++];
            if (n == QLatin1Char('n'))
                out += QLatin1Char('\n');
            else if (n == QLatin1Char('r'))
                out += QLatin1Char('\r');
            else if (n == QLatin1Char('0'))
                out += QChar(0);
            else
                out += n;
        } else if (c == QLatin1Char('"')) {
            return true;
        } else {
            out += c;
        }
    }
    return false;
}

QString quote(const QString& s) {
    QString r = QStringLiteral("\"");
    for (QChar c : s) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"')) r += QLatin1Char('\\');
        r += c;
    }
    return r + QLatin1Char('"');
}

QByteArray utf16ToAnsi(const QByteArray& le) {
    QString s;
    for (int i = 0; i + 1 < le.size(); i += 2)
        s += QChar(static_cast<char16_t>(static_cast<uint8_t>(le[i]) | (static_cast<uint8_t>(le[i + 1]) << 8)));
    return rt::ToAnsi(s);
}

} // namespace

QString RootName(Root r) {
    for (const auto& ri : kRoots)
        if (ri.root == r) return QString::fromLatin1(ri.name);
    return {};
}

std::optional<Root> RootFromName(const QString& s) {
    for (const auto& ri : kRoots)
        if (rt::TextEqual(s, QString::fromLatin1(ri.name)) || rt::TextEqual(s, QString::fromLatin1(ri.shortName))) return ri.root;
    return std::nullopt;
}

Hive::Hive() : top_(std::make_unique<Node>()) {}
Hive::~Hive() = default;
Hive::Hive(Hive&&) noexcept = default;
Hive& Hive::operator=(Hive&&) noexcept = default;

Hive Hive::Load(const QString& hostPath) {
    QFile f(hostPath);
    if (!f.exists()) return Hive();
    if (!f.open(QIODevice::ReadOnly))
        rt::Raise(rt::errPermissionDenied, QStringLiteral("Registry file '%1' cannot be read").arg(hostPath),
                  QStringLiteral("Registry"));
    return Parse(f.readAll(), hostPath);
}

Hive Hive::Parse(const QByteArray& bytes, const QString& file) {
    QString text;
    bool v5 = false;
    if (bytes.startsWith("\xFF\xFE")) {
        text = QStringDecoder(QStringDecoder::Utf16LE).decode(bytes.mid(2));
        v5 = true;
    } else {
        text = rt::FromAnsi(bytes);
    }
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList raw = text.split(QLatin1Char('\n'));

    Hive h;
    Node* cur = nullptr;
    bool header = false;
    for (int i = 0; i < raw.size(); ++i) {
        int lineNo = i + 1;
        QString line = raw[i].trimmed();
        // hex data continues on the next line after a trailing backslash
        while (line.endsWith(QLatin1Char('\\')) && line.contains(QLatin1String("=hex")) && i + 1 < raw.size())
            line = line.left(line.size() - 1) + raw[++i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) continue;
        if (!header) {
            if (line == QLatin1String("REGEDIT4"))
                header = true;
            else if (line == QLatin1String("Windows Registry Editor Version 5.00"))
                header = v5 = true;
            else
                damaged(file, lineNo, QStringLiteral("the first line is not REGEDIT4"));
            continue;
        }
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']'))) damaged(file, lineNo, QStringLiteral("key line without ']'"));
            QString path = line.mid(1, line.size() - 2);
            bool del = path.startsWith(QLatin1Char('-'));
            if (del) path = path.mid(1);
            int bs = path.indexOf(QLatin1Char('\\'));
            auto root = RootFromName(bs < 0 ? path : path.left(bs));
            if (!root) damaged(file, lineNo, QStringLiteral("unknown root key"));
            QString sub = bs < 0 ? QString() : path.mid(bs + 1);
            if (del) {
                h.DeleteKey(*root, sub, View::Bits64);
                cur = nullptr;
            } else {
                cur = h.make(*root, sub, View::Bits64);
            }
            continue;
        }
        if (!cur) damaged(file, lineNo, QStringLiteral("value outside a key"));
        QString name;
        int pos = 0;
        if (line.startsWith(QLatin1Char('@'))) {
            pos = 1;
        } else if (!readQuoted(line, pos, name)) {
            damaged(file, lineNo, QStringLiteral("value name not quoted"));
        }
        while (pos < line.size() && line[pos].isSpace()) ++pos;
        if (pos >= line.size() || line[pos] != QLatin1Char('=')) damaged(file, lineNo, QStringLiteral("'=' missing"));
        QString data = line.mid(pos + 1).trimmed();
        if (data == QLatin1String("-")) {
            auto& vals = cur->values;
            for (auto it = vals.begin(); it != vals.end(); ++it)
                if (rt::TextEqual(it->first, name)) {
                    vals.erase(it);
                    break;
                }
            continue;
        }
        Value v;
        if (data.startsWith(QLatin1Char('"'))) {
            QString s;
            int p = 0;
            if (!readQuoted(data, p, s) || p != data.size()) damaged(file, lineNo, QStringLiteral("bad text value"));
            v = StringValue(s);
        } else if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
            bool ok = false;
            QString hex = data.mid(6);
            uint32_t d = hex.toUInt(&ok, 16);
            if (!ok || hex.size() > 8) damaged(file, lineNo, QStringLiteral("bad dword value"));
            v = DwordValue(static_cast<int32_t>(d));
        } else if (data.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
            int colon = data.indexOf(QLatin1Char(':'));
            if (colon < 0) damaged(file, lineNo, QStringLiteral("bad hex value"));
            QString kind = data.left(colon);
            uint32_t type = REG_BINARY;
            if (kind.size() > 3) {
                if (!kind.startsWith(QLatin1String("hex("), Qt::CaseInsensitive) || !kind.endsWith(QLatin1Char(')')))
                    damaged(file, lineNo, QStringLiteral("bad hex type"));
                bool ok = false;
                type = kind.mid(4, kind.size() - 5).toUInt(&ok, 16);
                if (!ok) damaged(file, lineNo, QStringLiteral("bad hex type"));
            }
            QByteArray bytes;
            QString list = data.mid(colon + 1);
            list.remove(QLatin1Char(' '));
            if (!list.isEmpty()) {
                for (const QString& b : list.split(QLatin1Char(','))) {
                    bool ok = false;
                    uint v8 = b.toUInt(&ok, 16);
                    if (!ok || b.size() > 2 || v8 > 255) damaged(file, lineNo, QStringLiteral("bad hex byte '%1'").arg(b));
                    bytes.append(static_cast<char>(v8));
                }
            }
            if (v5 && (type == REG_EXPAND_SZ || type == REG_MULTI_SZ)) bytes = utf16ToAnsi(bytes);
            v = BinaryValue(bytes, type);
        } else {
            damaged(file, lineNo, QStringLiteral("unknown value form"));
        }
        if (Value* old = cur->value(name))
            *old = v;
        else
            cur->values.emplace_back(name, v);
    }
    if (!header && !text.trimmed().isEmpty()) damaged(file, 1, QStringLiteral("the first line is not REGEDIT4"));
    return h;
}

QByteArray Hive::ToText() const {
    QString out = QStringLiteral("REGEDIT4\r\n");
    std::function<void(const Node*, const QString&)> walk = [&](const Node* n, const QString& path) {
        out += QStringLiteral("\r\n[") + path + QStringLiteral("]\r\n");
        for (const auto& [name, v] : n->values) {
            QString line = name.isEmpty() ? QStringLiteral("@=") : quote(name) + QLatin1Char('=');
            bool plainText = v.type == REG_SZ && v.data.endsWith('\0') && v.data.count('\0') == 1 && !v.data.contains('\n') &&
                             !v.data.contains('\r');
            if (plainText) {
                line += quote(rt::FromAnsi(v.data.left(v.data.size() - 1)));
            } else if (v.type == REG_DWORD && v.data.size() == 4) {
                line += QStringLiteral("dword:") +
                        QStringLiteral("%1").arg(static_cast<uint32_t>(ValueDword(v)), 8, 16, QLatin1Char('0'));
            } else {
                line += v.type == REG_BINARY ? QStringLiteral("hex:") : QStringLiteral("hex(%1):").arg(v.type, 0, 16);
                for (int i = 0; i < v.data.size(); ++i) {
                    if (i) line += QLatin1Char(',');
                    if (line.size() - line.lastIndexOf(QLatin1Char('\n')) > 76) line += QStringLiteral("\\\r\n  ");
                    line += QStringLiteral("%1").arg(static_cast<uint8_t>(v.data[i]), 2, 16, QLatin1Char('0'));
                }
            }
            out += line + QStringLiteral("\r\n");
        }
        for (const auto& c : n->children) walk(c.get(), path + QLatin1Char('\\') + c->name);
    };
    for (const auto& r : top_->children) walk(r.get(), r->name);
    out += QStringLiteral("\r\n");
    return rt::ToAnsi(out);
}

void Hive::Save(const QString& hostPath) const {
    QDir().mkpath(QFileInfo(hostPath).absolutePath());
    QSaveFile f(hostPath);
    if (!f.open(QIODevice::WriteOnly) || f.write(ToText()) < 0 || !f.commit())
        rt::Raise(rt::errPathFileAccess, QStringLiteral("Registry file '%1' cannot be written").arg(hostPath),
                  QStringLiteral("Registry"));
}

Hive::Node* Hive::find(Root root, const QString& subKey, View view) const {
    Node* n = top_->child(RootName(root));
    if (!n) return nullptr;
    for (const QString& p : viewPath(root, subKey, view)) {
        n = n->child(p);
        if (!n) return nullptr;
    }
    return n;
}

Hive::Node* Hive::make(Root root, const QString& subKey, View view) {
    Node* n = top_->addChild(RootName(root));
    for (const QString& p : viewPath(root, subKey, view)) n = n->addChild(p);
    return n;
}

bool Hive::KeyExists(Root root, const QString& subKey, View view) const { return find(root, subKey, view); }

std::optional<Value> Hive::GetValue(Root root, const QString& subKey, const QString& name, View view) const {
    Node* n = find(root, subKey, view);
    if (!n) return std::nullopt;
    if (Value* v = n->value(name)) return *v;
    return std::nullopt;
}

QStringList Hive::SubKeys(Root root, const QString& subKey, View view) const {
    QStringList out;
    if (Node* n = find(root, subKey, view))
        for (const auto& c : n->children) out << c->name;
    return out;
}

QStringList Hive::ValueNames(Root root, const QString& subKey, View view) const {
    QStringList out;
    if (Node* n = find(root, subKey, view))
        for (const auto& v : n->values) out << v.first;
    return out;
}

void Hive::CreateKey(Root root, const QString& subKey, View view) { make(root, subKey, view); }

void Hive::SetValue(Root root, const QString& subKey, const QString& name, const Value& v, View view) {
    Node* n = make(root, subKey, view);
    if (Value* old = n->value(name))
        *old = v;
    else
        n->values.emplace_back(name, v);
}

bool Hive::DeleteValue(Root root, const QString& subKey, const QString& name, View view) {
    Node* n = find(root, subKey, view);
    if (!n) return false;
    for (auto it = n->values.begin(); it != n->values.end(); ++it)
        if (rt::TextEqual(it->first, name)) {
            n->values.erase(it);
            return true;
        }
    return false;
}

bool Hive::DeleteKey(Root root, const QString& subKey, View view) {
    QStringList parts = viewPath(root, subKey, view);
    if (parts.isEmpty()) return false;
    QString last = parts.takeLast();
    Node* n = top_->child(RootName(root));
    for (const QString& p : parts) {
        if (!n) return false;
        n = n->child(p);
    }
    if (!n) return false;
    for (auto it = n->children.begin(); it != n->children.end(); ++it)
        if (rt::TextEqual((*it)->name, last)) {
            n->children.erase(it);
            return true;
        }
    return false;
}

Value StringValue(const QString& s, uint32_t type) {
    Value v;
    v.type = type;
    v.data = rt::ToAnsi(s);
    v.data.append('\0');
    return v;
}

Value MultiStringValue(const QStringList& items) {
    Value v;
    v.type = REG_MULTI_SZ;
    for (const QString& s : items) v.data += rt::ToAnsi(s) + QByteArray(1, '\0');
    v.data.append('\0');
    return v;
}

Value DwordValue(int32_t d, bool bigEndian) {
    Value v;
    v.type = bigEndian ? REG_DWORD_BIG_ENDIAN : REG_DWORD;
    uint32_t u = static_cast<uint32_t>(d);
    for (int i = 0; i < 4; ++i) v.data.append(static_cast<char>((u >> (bigEndian ? 24 - 8 * i : 8 * i)) & 0xFF));
    return v;
}

Value BinaryValue(const QByteArray& bytes, uint32_t type) { return Value{type, bytes}; }

QString ValueText(const Value& v) {
    if (v.data.isEmpty()) return {};
    QByteArray d = v.data;
    if (d.endsWith('\0')) d.chop(1);
    return rt::FromAnsi(d);
}

int32_t ValueDword(const Value& v) {
    uint32_t u = 0;
    for (int i = 0; i < 4 && i < v.data.size(); ++i) u |= static_cast<uint32_t>(static_cast<uint8_t>(v.data[i])) << (8 * i);
    int32_t r = static_cast<int32_t>(u);
    return v.type == REG_DWORD_BIG_ENDIAN ? ReverseBytes(r) : r;
}

int32_t ReverseBytes(int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    return static_cast<int32_t>(((u & 0xFF) << 24) | ((u & 0xFF00) << 8) | ((u >> 8) & 0xFF00) | (u >> 24));
}

rt::Variant ValueToVariant(const Value& v) {
    switch (v.type) {
    case REG_SZ:
    case REG_MULTI_SZ: return ValueText(v);
    case REG_EXPAND_SZ: return ExpandEnvStrings(ValueText(v));
    case REG_DWORD:
    case REG_DWORD_BIG_ENDIAN: return rt::Variant::Long(ValueDword(v));
    default: {
        rt::Variant a = rt::Variant::NewArray(0, static_cast<int>(v.data.size()));
        auto arr = a.RawArray();
        for (int i = 0; i < v.data.size(); ++i) arr->At(i) = rt::Variant::Byte(static_cast<uint8_t>(v.data[i]));
        return a;
    }
    }
}

QString ExpandEnvStrings(const QString& text) {
    QString out;
    int i = 0;
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    while (i < text.size()) {
        int a = text.indexOf(QLatin1Char('%'), i);
        int b = a < 0 ? -1 : text.indexOf(QLatin1Char('%'), a + 1);
        if (a < 0 || b < 0) {
            out += text.mid(i);
            break;
        }
        out += text.mid(i, a - i);
        QString name = text.mid(a + 1, b - a - 1);
        QString val = name.isEmpty() ? QString() : fs::Environ(name);
        if (val.isEmpty() && !name.isEmpty()) {
            for (const QString& k : env.keys())
                if (rt::TextEqual(k, name)) {
                    val = env.value(k);
                    break;
                }
        }
        if (val.isEmpty()) {
            out += text.mid(a, b - a + 1);
            i = b + 1;
            continue;
        }
        out += val;
        i = b + 1;
    }
    return out;
}

QString RegistryFile() {
    QString dir = QFileInfo(fs::PlatformSettingsFile()).absolutePath();
    QString f = fs::PlatformValue(QStringLiteral("Registry"), QStringLiteral("File"));
    if (f.isEmpty()) return dir + QStringLiteral("/registry.reg");
    if (QFileInfo(f).isRelative()) return dir + QLatin1Char('/') + f;
    return f;
}

bool DefaultViewIs32() {
    return fs::PlatformValue(QStringLiteral("Registry"), QStringLiteral("ProcessBits")) == QLatin1String("32");
}

Hive LoadRegistry() { return Hive::Load(RegistryFile()); }
void SaveRegistry(const Hive& h) { h.Save(RegistryFile()); }

std::optional<Value> GetValue(Root root, const QString& subKey, const QString& name, View view) {
    return LoadRegistry().GetValue(root, subKey, name, view);
}

QStringList GetSubKeys(Root root, const QString& subKey, View view) { return LoadRegistry().SubKeys(root, subKey, view); }

void SetValue(Root root, const QString& subKey, const QString& name, const Value& v, View view) {
    Hive h = LoadRegistry();
    h.SetValue(root, subKey, name, v, view);
    SaveRegistry(h);
}

bool DeleteKey(Root root, const QString& subKey, View view) {
    Hive h = LoadRegistry();
    bool r = h.DeleteKey(root, subKey, view);
    if (r) SaveRegistry(h);
    return r;
}

} // namespace reg
