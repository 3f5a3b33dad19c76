#pragma once
// Registry stand-in: one REGEDIT4 text file (Windows-1252) holds the root keys
// HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS and
// HKEY_CURRENT_CONFIG. The file is named by [Registry] File of the platform
// settings, else "registry.reg" beside the platform settings file.
//
// Views: the 64-bit view sees keys as written; the 32-bit view redirects
// HKLM\SOFTWARE\<x> to HKLM\SOFTWARE\WOW6432Node\<x> and HKCR\<x> to
// HKCR\WOW6432Node\<x>, as 64-bit Windows does for a 32-bit process. Which view
// "Default" means is [Registry] ProcessBits (32 or 64, default 64).
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/rt/Variant.h"

namespace reg {

enum class Root : uint32_t {
    ClassesRoot = 0x80000000u,
    CurrentUser = 0x80000001u,
    LocalMachine = 0x80000002u,
    Users = 0x80000003u,
    CurrentConfig = 0x80000005u,
};

enum class View { Default, Bits32, Bits64 };

enum ValueType : uint32_t {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
    REG_DWORD_BIG_ENDIAN = 5,
    REG_LINK = 6,
    REG_MULTI_SZ = 7,
    REG_QWORD = 11,
};

// A stored value: its type and its data bytes as Windows keeps them (text
// types as ANSI bytes with their terminating NUL, DWORD little-endian).
struct Value {
    uint32_t type = REG_NONE;
    QByteArray data;
};

QString RootName(Root r);                           // "HKEY_LOCAL_MACHINE"
std::optional<Root> RootFromName(const QString& s); // also HKLM, HKCU, HKCR, HKU, HKCC

// One registry file in memory. Key and value names are compared without regard
// to case; sub-keys and values keep the order in which the file lists them.
class Hive {
public:
    Hive();
    ~Hive();
    Hive(Hive&&) noexcept;
    Hive& operator=(Hive&&) noexcept;

    // Parses REGEDIT4 (or version 5.00) text; a damaged file raises error 5
    // naming the line (also for a key nested deeper than 512 levels, which
    // Windows refuses). A missing file is an empty registry.
    static Hive Load(const QString& hostPath);
    static Hive Parse(const QByteArray& bytes, const QString& nameForErrors = {});
    // Writes REGEDIT4 text through fs::RewriteFile (temporary file, then
    // rename, under the file's write lock).
    void Save(const QString& hostPath) const;
    QByteArray ToText() const;

    bool KeyExists(Root root, const QString& subKey, View view = View::Default) const;
    std::optional<Value> GetValue(Root root, const QString& subKey, const QString& name, View view = View::Default) const;
    QStringList SubKeys(Root root, const QString& subKey, View view = View::Default) const;
    QStringList ValueNames(Root root, const QString& subKey, View view = View::Default) const;
    // Every value of a key in file order (none for a missing key): a reader
    // of many values of one key finds the key once.
    QList<QPair<QString, Value>> Values(Root root, const QString& subKey, View view = View::Default) const;

    void CreateKey(Root root, const QString& subKey, View view = View::Default);
    void SetValue(Root root, const QString& subKey, const QString& name, const Value& v, View view = View::Default);
    bool DeleteValue(Root root, const QString& subKey, const QString& name, View view = View::Default);
    bool DeleteKey(Root root, const QString& subKey, View view = View::Default); // with its sub-keys

private:
    friend void SaveRegistry(const Hive& h);
    friend struct HiveFile;
    struct Node;
    Node* find(Root root, const QString& subKey, View view) const;
    Node* make(Root root, const QString& subKey, View view);
    std::unique_ptr<Node> top_;
    // Identity of the file the hive was loaded from (device, inode, size,
    // times); empty for a hive not loaded from a file.
    QByteArray stamp_;
};

// Value constructors and readers.
Value StringValue(const QString& s, uint32_t type = REG_SZ); // REG_SZ / REG_EXPAND_SZ
Value MultiStringValue(const QStringList& items);
Value DwordValue(int32_t v, bool bigEndian = false);
Value BinaryValue(const QByteArray& bytes, uint32_t type = REG_BINARY);
// Text of a text value without its final NUL (a multi-string keeps the NULs
// between its items and one at its end).
QString ValueText(const Value& v);
int32_t ValueDword(const Value& v); // REG_DWORD / REG_DWORD_BIG_ENDIAN
// By type: text for 1 and 7, expanded text for 2, a 32-bit number for 4 and 5,
// a byte array (Variant array of Byte) for every other type.
rt::Variant ValueToVariant(const Value& v);
// %name% references by the Windows environment of the platform settings
// (fs::Environ); unknown references stay as written.
QString ExpandEnvStrings(const QString& text);
int32_t ReverseBytes(int32_t v);

// The registry of the platform settings. Reads parse the file once and reuse
// it while its identity (device, inode, size, times to the nanosecond) stays,
// so separate processes see each other's writes; a file changed less than
// 100 ms ago is parsed again on every read, and a read never gives an older
// value than one before it. Writes take the file's write lock
// (fs::FileWriteLock) from the read to the rename, so writers in several
// processes never undo each other; a key deeper than 512 levels, or a key or
// value name holding a CR or LF (its line of the file would break), raises
// error 5 and nothing is written.
QString RegistryFile();
// A fresh copy to change and save. SaveRegistry refuses (error 75) when the
// file changed since that copy was read: another process wrote meanwhile.
// UpdateRegistry is the form that cannot fail that way: it holds the lock
// from the read to the rename.
Hive LoadRegistry();
void SaveRegistry(const Hive& h);
void UpdateRegistry(const std::function<void(Hive&)>& change);
// True when the default view is the 32-bit one ([Registry] ProcessBits=32).
bool DefaultViewIs32();

std::optional<Value> GetValue(Root root, const QString& subKey, const QString& name, View view = View::Default);
QStringList GetSubKeys(Root root, const QString& subKey, View view = View::Default);
QList<QPair<QString, Value>> GetValues(Root root, const QString& subKey, View view = View::Default);
void SetValue(Root root, const QString& subKey, const QString& name, const Value& v, View view = View::Default);
bool DeleteKey(Root root, const QString& subKey, View view = View::Default);

} // namespace reg
