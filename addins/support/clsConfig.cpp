/*
 * Reads and writes settings in one INI file and section through mdlIniFile, bound by Init. ValStr,
 * ValInt and ValLng read the raw text through Value, return their Default when it is empty, and
 * parse the leading number with rt::Val.
 */
#include "addins/support/clsConfig.h"

#include "lib/mdlIniFile.h"
#include "platform/rt/Error.h"
#include "platform/rt/Variant.h"

namespace Kivrano {

clsConfig::~clsConfig() {
    iniFile_.clear();
    section_.clear();
}

void clsConfig::Init(const QString& IniFile, const QString& Section) {
    iniFile_ = IniFile;
    section_ = Section;
}

QString clsConfig::ValStr(const QString& Key, const QString& Default) const {
    try {
        const QString v = Value(Key);
        // Both a missing key and a key present but empty yield Default.
        return v.isEmpty() ? Default : v;
    } catch (const std::exception&) { return Default; }
}

QString clsConfig::Value(const QString& Key) const { return mdlIniFile::ReadIni(iniFile_, section_, Key); }

void clsConfig::SetValue(const QString& Key, const QString& vNewValue) const {
    mdlIniFile::WriteIni(iniFile_, section_, Key, vNewValue);
}

int16_t clsConfig::ValInt(const QString& Key, int16_t Default) const {
    try {
        const QString v = Value(Key);
        if (v.isEmpty()) return Default;
        // rt::Val reads the leading number, so "2.5abc" gives 2.5, which rounds half to even to 2.
        return rt::RoundToInt(rt::Val(v));
    } catch (const std::exception&) { return 0; }
}

int32_t clsConfig::ValLng(const QString& Key, int32_t Default) const {
    try {
        const QString v = Value(Key);
        if (v.isEmpty()) return Default;
        return rt::RoundToLong(rt::Val(v));
    } catch (const std::exception&) { return 0; }
}

} // namespace Kivrano
