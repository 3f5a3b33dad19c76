#pragma once
// One report column: field name, its old-schema name, width and the text
// that follows it in the text report.
#include <QString>
#include <cstdint>

namespace Wistral {

class clsReportField {
public:
    QString Name;
    QString Name35;
    int32_t Size = 0;
    QString Delimiter;

    // "<name>=<width>;<delimiter>"; parts left out keep their values.
    void SetParameter(const QString& sVal);
    QString StrName() const;
    QString StrValue(const QString& sValue) const;

private:
    QString StrPad(const QString& s) const;
    static QString GetName35(const QString& name);
};

} // namespace Wistral
