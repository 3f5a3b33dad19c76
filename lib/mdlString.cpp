#include "lib/mdlString.h"

#include <QStringList>
#include <functional>

#include "platform/rt/Error.h"
#include "platform/rt/Text.h"
#include "platform/rt/Variant.h"

namespace mdlString {

namespace {

// A number of a text macro: the leading number, rounded; false when it does
// not fit (the macro then stays as it is).
bool whole(const QString& s, int* out) {
    try {
        *out = rt::RoundToLong(rt::Val(s));
        return true;
    } catch (const rt::Error&) { return false; }
}

// Splits at every head, takes each piece's text up to its first "))" as the
// inner text, and replaces every occurrence of each macro found in turn.
QString expand(const QString& sText, const QString& head, const std::function<bool(const QString&, QString*)>& part) {
    QStringList pieces = rt::Split(sText, head, -1, rt::Compare::Text);
    if (pieces.size() < 2) return sText;
    QString text = sText;
    const QString close = QStringLiteral("))");
    for (int i = 1; i < pieces.size(); ++i) {
        int end = pieces[i].indexOf(close);
        if (end < 0) continue;
        QString inner = pieces[i].left(end);
        QString value;
        if (!part(inner, &value)) continue;
        text = rt::Replace(text, head + inner + close, value, 1, -1, rt::Compare::Text);
    }
    return text;
}

} // namespace

QString ExpandLeftMacros(const QString& sText, const QString& sValue) {
    return expand(sText, QStringLiteral("$(Left("), [&](const QString& inner, QString* out) {
        int n;
        if (!whole(inner, &n) || n <= 0) return false;
        *out = rt::Left(sValue, n);
        return true;
    });
}

QString ExpandRightMacros(const QString& sText, const QString& sValue) {
    return expand(sText, QStringLiteral("$(Right("), [&](const QString& inner, QString* out) {
        int n;
        if (!whole(inner, &n) || n <= 0) return false;
        *out = rt::Right(sValue, n);
        return true;
    });
}

QString ExpandMidMacros(const QString& sText, const QString& sValue) {
    return expand(sText, QStringLiteral("$(Mid("), [&](const QString& inner, QString* out) {
        QStringList parts = inner.split(u',');
        int start, length = 0;
        if (!whole(parts[0], &start) || start <= 0) return false;
        if (parts.size() > 1 && (!whole(parts[1], &length) || length < 0)) return false;
        *out = start > sValue.size() ? QString() : rt::Mid(sValue, start, length == 0 ? -1 : length);
        return true;
    });
}

bool InList(const QString& sText, const QString& sList, ListMatch match) {
    const QString lower = match == ListMatch::Pattern ? rt::LCase(sText) : QString();
    for (const QString& item : sList.split(u';')) {
        if (item.isEmpty()) continue;
        if (match == ListMatch::Pattern ? rt::Like(lower, rt::LCase(item)) : rt::InStr(sText, item, rt::Compare::Text) > 0)
            return true;
    }
    return false;
}

} // namespace mdlString
