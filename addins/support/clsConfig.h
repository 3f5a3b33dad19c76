#pragma once
// Settings accessor bound to one INI file and one section.
#include <QString>
#include <cstdint>

namespace Kivrano {

class clsConfig {
public:
    ~clsConfig();
    void Init(const QString& IniFile, const QString& Section);
    const QString& IniFile() const { return iniFile_; }
    const QString& Section() const { return section_; }

    // The value; Default when it is empty. Never fails.
    QString ValStr(const QString& Key, const QString& Default = {}) const;
    // The value as written (empty when missing); errors reach the caller.
    QString Value(const QString& Key) const;
    void SetValue(const QString& Key, const QString& vNewValue) const;
    // Leading number rounded half to even; Default when empty, 0 out of range.
    int16_t ValInt(const QString& Key, int16_t Default = 0) const;
    int32_t ValLng(const QString& Key, int32_t Default = 0) const;

private:
    QString iniFile_, section_;
};

} // namespace Kivrano
