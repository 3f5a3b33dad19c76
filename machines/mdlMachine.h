#pragma once
// Ulvenor's machines: the record of one machine, machine entries (ordered,
// keys without regard to case) gathered from the registry and the job
// database, the Torvo start command rules, and the statements that write a
// consolidation decision back to MACHINE and DATA.
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/rt/Text.h"
#include "platform/rt/Variant.h"

namespace mdlMachine {

// ---- program-wide settings, read once at start from marbrin.cfg ------------
struct Settings {
    QString cfgFile;
    int32_t openRecordsetOptions = 0;
    QString dbName;
    int16_t keyValueUpperAndLowerCase = 0;
};
Settings& Program();
// Reads the four values of [MARBRIN] (GetCfgFile, GetOpenRecordsetOptions,
// GetDbName, GetKeyValueUpperAndLowerCase). Overflow raises error 6.
void ReadSettings();

// ---- text rules ------------------------------------------------------------------
// "" gives Null; else the text in double quotes with each double quote doubled.
QString DbValue(const QString& value);
// The key case rule with the setting read at start (1 upper, 2 lower).
QString ConvertKeyValueCase(const QString& key);
QString UndoubleEndQuotes(const QString& text);
QString StripQuotes(const QString& text);
QString JoinNonEmpty(const QString& sep, const QStringList& values);
QString NewGuid();

// ---- the machine record ------------------------------------------------------------
class clsMachine {
public:
    enum Field : int {
        Machine,
        DirectoryType,
        TorvoCall,
        TorvoDirectory,
        TorvoFileExtension,
        TorvoBakFileExtension,
        TorvoRefFileExtension,
        TorvoRefBakFileExtension,
        NcDirectory,
        NcFileExtension,
        SetFileExtension,
        DatFileExtension,
        NestFileExtension,
        OptNcDirectory,
        OptNcFileExtension,
        DncCall,
        TemplateFile,
        NCExportDirectory,
        NCExportFileExtensions,
        ExportDirectory,
        TorvoEnv,
        TorvoExe,
        TorvoPath,
        Machineextra03,
        FieldCount
    };
    static QString FieldName(Field f);
    QString Get(Field f) const;
    // Machine: EncodeFileName and the key case rule; DirectoryType as given
    // (a byte); the others lose doubled quotes at their ends.
    void Let(Field f, const QString& value);
    uint8_t GetDirectoryType() const { return dirType_; }
    void SetDirectoryType(uint8_t v) { dirType_ = v; }
    // The value as SQL literal (DbDirectoryType: the digits in quotes).
    QString Db(Field f) const;

private:
    QString values_[FieldCount];
    uint8_t dirType_ = 0;
};

// ---- machine entries ---------------------------------------------------------------
class Entry {
public:
    bool Exists(const QString& key) const { return index_.contains(rt::NoCaseKey{key}); }
    QString Value(const QString& key) const;
    // Adds the key at the end, or replaces its value in place.
    void Set(const QString& key, const QString& value);
    const std::vector<std::pair<QString, QString>>& Items() const { return items_; }

private:
    std::vector<std::pair<QString, QString>> items_;
    // Field names are short: the key hashes without a folded copy.
    QHash<rt::NoCaseKey, int> index_;
};

// Entries by "Key" in the order added (registry machines first).
class MachineDic {
public:
    bool Exists(const QString& key) const;
    Entry& Item(const QString& key); // error 5 when missing
    const Entry* Find(const QString& key) const;
    void Add(const QString& key, Entry e);
    int Count() const { return static_cast<int>(list_.size()); }
    const Entry& At(int i) const { return list_[i]; }
    void Clear();

private:
    std::vector<Entry> list_;
    QHash<QString, int> index_;
};

// Installation folder -> version text (case-blind).
using VersionCache = QHash<QString, QString>;

// ---- start commands ------------------------------------------------------------------
struct TorvoCallParts {
    QString exe, path, env, country, other;
};
// False for an empty command. Cuts at " -" outside double quotes; options
// other than D, S and C are kept with their hyphen, in order, blank-separated.
bool SplitTorvoCall(const QString& call, TorvoCallParts& parts);
QString NormalizeTorvoCall(const QString& call);
// The registry machine's start command from its three values, each taken
// whole (a value may hold " -" inside).
QString TorvoCallFromParts(const QString& exe, const QString& path, const QString& env);
QString GetModul(const QString& machine);
QString GetTorvoVer(VersionCache& cache, const QString& folder);

// ---- sources -------------------------------------------------------------------------
extern const QString kRegistryKey; // "Software\Vendrel\Marbrin"
void GetMachineFromReg(MachineDic& dic, VersionCache& cache);
void GetMachineFromDb(MachineDic& dic, VersionCache& cache);
// Both anew, registry first, then the database; errors show the box
// "GetDic" (the database's own errors the box "GetMachineFromDb").
void GetDic(MachineDic& dic, VersionCache& cache);
// Key of the entry added last whose values match every criterion
// (lower-case text compare); empty when none.
QString FindInDic(const MachineDic& dic, const std::vector<std::pair<QString, QString>>& criteria);

// ---- statements -------------------------------------------------------------------------
// A statement as the builders write it, and the same with every literal a
// bound parameter (what is executed).
struct Statement {
    QString text;
    QString bound;
    QList<rt::Variant> params;
};
Statement MachineCountStatement(const QString& name);
Statement MachineInsertStatement(const Entry& e, const QString& name);
Statement MachineUpdateStatement(const Entry& e);
Statement DataRenameStatement(const QString& newName, const QString& oldName);
Statement MachineDeleteStatement(const QString& name);
inline QString BuildMachineCount(const QString& n) { return MachineCountStatement(n).text; }
inline QString BuildMachineInsert(const Entry& e, const QString& n) { return MachineInsertStatement(e, n).text; }
inline QString BuildMachineUpdate(const Entry& e) { return MachineUpdateStatement(e).text; }
inline QString BuildDataRename(const QString& n, const QString& o) { return DataRenameStatement(n, o).text; }
inline QString BuildMachineDelete(const QString& n) { return MachineDeleteStatement(n).text; }

struct UpdateRequest {
    QString key;
    int flag = 0;
    QString keyMerge;
};
// One request in one transaction; false after an error (box "MachineUpdate",
// nothing of the request written).
bool MachineUpdate(MachineDic& dic, const UpdateRequest& request);

} // namespace mdlMachine
