/*
 * Add-in helpers: a base-2 logarithm, an exact single-bit test, a bounds-checked array read that
 * turns any failure into empty text, and level-by-level folder creation.
 */
#include "lib/mdlPublicAddIn.h"

#include <QRegularExpression>
#include <cmath>

#include "lib/clsFso.h"
#include "lib/mdlProperties.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

namespace mdlPublic {

double Log2(double x) {
    // The negated test also catches NaN, which a plain x <= 0 test would let through.
    if (!(x > 0)) rt::Raise(rt::errInvalidCall, QStringLiteral("Invalid procedure call or argument"), QStringLiteral("Log2"));
    return std::log(x) / std::log(2.0);
}

bool IsBitSet(int32_t Value, int32_t Flag, BitArgs bad) {
    if (Flag <= 0 || Value < 0) {
        if (bad == BitArgs::False) return false;
        rt::Raise(rt::errInvalidCall, QStringLiteral("Invalid procedure call or argument"), QStringLiteral("IsBitSet"));
    }
    if (Value == 0) return false;
    // Exact bit arithmetic: the logarithms of the old form round wrongly near 2^31.
    if ((Flag & (Flag - 1)) != 0) return false;
    return (Value & Flag) != 0;
}

QString ArrayItem(const rt::Variant& Values, int32_t Index) {
    try {
        if (!Values.IsArray()) return {};
        rt::ArrayPtr a = Values.RawArray();
        if (!a || a->Dims() != 1 || Index < a->LBound(1) || Index > a->UBound(1)) return {};
        return rt::CStr(a->At(Index));
    } catch (...) { return {}; }
}

bool CreatePath(const QString& PathIn) {
    if (PathIn.isEmpty()) return false;
    QString path = PathIn;
    path.remove(QLatin1Char('"'));
    clsFso& fso = mdlProperties::GetFso();
    const QString drive = fso.GetDriveName(path);
    QString folder = path;
    if (!fso.GetExtensionName(path).isEmpty()) folder = fso.GetParentFolderName(path);
    if (folder.isEmpty() || fso.FolderExists(folder)) return true;
    // For "C:\a\b\f.txt" the folder is "C:\a\b" and the rest "a\b", so the loop creates "C:\a",
    // then "C:\a\b", where missing.
    QString rest = folder.mid(drive.size());
    while (rest.startsWith(QLatin1Char('\\')) || rest.startsWith(QLatin1Char('/'))) rest.remove(0, 1);
    QString at = drive;
    const bool rooted = !drive.isEmpty() || folder.startsWith(QLatin1Char('\\')) || folder.startsWith(QLatin1Char('/'));
    for (const QString& part : rest.split(QRegularExpression(QStringLiteral("[\\\\/]")), Qt::SkipEmptyParts)) {
        // A rooted path without a drive starts from the separator: "\a\b" builds "\a", then
        // "\a\b"; an unrooted one starts with its first part.
        at = at.isEmpty() && !rooted ? part : at + QLatin1Char('\\') + part;
        if (!fso.FolderExists(at)) fso.CreateFolder(at, true);
    }
    return true;
}

} // namespace mdlPublic
