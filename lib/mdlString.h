#pragma once
// Text macros of folder values and the ";"-list test of extension lists.
#include <QString>

namespace mdlString {

// Every "$(Left(n))" becomes the first n characters of sValue (n > 0; the
// macro stays otherwise). Heads are found without regard to case.
QString ExpandLeftMacros(const QString& sText, const QString& sValue);
// "$(Right(n))": the last n characters.
QString ExpandRightMacros(const QString& sText, const QString& sValue);
// "$(Mid(start,length))": length characters from start (1 = first); no length
// or 0 gives the rest. Start 0 or less, or a negative length, leaves the macro.
QString ExpandMidMacros(const QString& sText, const QString& sValue);
// How InList tries an item of its list.
enum class ListMatch {
    Substring, // the item occurs in the text (case ignored)
    Pattern,   // the whole text matches the item as a Like pattern, both lower-cased
};
// True when a non-empty item of the ";"-list matches sText, items tried from
// the left; an empty list gives False.
bool InList(const QString& sText, const QString& sList, ListMatch match = ListMatch::Substring);

} // namespace mdlString
