/*
 * Describes one report column from a Name=Size;Delimiter parameter and pads names and values to
 * that width. SetParameter fills Name, Name35, Size and Delimiter, which the Str methods then
 * read.
 */
#include "addins/report/clsReportField.h"

#include <QHash>

#include "platform/rt/Text.h"
#include "platform/rt/Variant.h"

namespace Wistral {

// For "Ab=12;|": Name is Ab, Size is 12 and Delimiter is "|". Without an '=', only Name and Name35
// change.
void clsReportField::SetParameter(const QString& sVal) {
    const int eq = sVal.indexOf(u'=');
    Name = eq < 0 ? sVal : sVal.left(eq);
    Name35 = GetName35(Name);
    if (eq < 0) return;
    const QString rest = sVal.mid(eq + 1);
    Size = rt::RoundToLong(rt::Val(rest));
    const int semi = rest.indexOf(u';');
    if (semi >= 0) Delimiter = rest.mid(semi + 1);
}

QString clsReportField::StrName() const { return StrPad(Name); }

QString clsReportField::StrValue(const QString& sValue) const {
    QString v = sValue;
    // Each CRLF becomes a space, so a value keeps to one row.
    return StrPad(v.replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
}

QString clsReportField::StrPad(const QString& s) const {
    if (Size <= 0) return s + Delimiter;
    // The text is padded with spaces, then cut to Size: "Ab" at Size 4 gives "Ab  " plus the
    // delimiter. A Size of 0 or less leaves the text whole.
    return (s + QString(Size, u' ')).left(Size) + Delimiter;
}

QString clsReportField::GetName35(const QString& name) {
    // The table is built once, on first use. Lookups are lower-cased, and unknown names give an
    // empty string.
    static const QHash<QString, QString> map = [] {
        QHash<QString, QString> m;
        for (const char* same :
             {"filename",          "adresstext",    "author",      "createdate",    "dncdate",    "drawingnumber",
              "lasteditdate",      "machine",       "machineset",  "machinesetmax", "material",   "materialformat",
              "materialthickness", "name",          "ordernumber", "partnumber",    "programmer", "programnumber",
              "projectname",       "projectnumber", "quantity",    "released",      "validuntil", "version",
              "nestmode"})
            m.insert(QLatin1String(same), QLatin1String(same));
        const char* elec[] = {"elecposition",    "elecdepth",      "elecid",       "elecnegoffset",      "elecmeasuredata",
                              "elecdimension",   "elecholdername", "elecprogram",  "elecfamily",         "elecmaterial",
                              "elecshape",       "electype",       "elecquality",  "elecprioritypart",   "elecpriority",
                              "elecvirtualname", "elecstartplane", "elecendplane", "elecstartendheight", "electranslmode",
                              "elecreffilename"};
        // The elec names map by position to extra1 to extra21, and text01 to text08 continue at
        // extra22 to extra29.
        for (int i = 0; i < 21; ++i) m.insert(QLatin1String(elec[i]), QStringLiteral("extra%1").arg(i + 1));
        for (int i = 1; i <= 8; ++i) m.insert(QStringLiteral("text0%1").arg(i), QStringLiteral("extra%1").arg(21 + i));
        const char* pairs[][2] = {
            {"dataarchive", "archive"},   {"datacomment", "comment"},    {"datatype", "type"},
            {"drawingdate", "dnctime"},   {"elecfurtherpos", "extra30"}, {"nestcomment", "extra30"},
            {"nestrotation", "rotation"}, {"nestoffset", "offset"},      {"nestpartdistance", "partdistance"}};
        for (const auto& p : pairs) m.insert(QLatin1String(p[0]), QLatin1String(p[1]));
        return m;
    }();
    return map.value(name.toLower());
}

} // namespace Wistral
