#pragma once
// Text keys without regard to case, in the order of rt::TextCompare, but
// without building folded copies: ASCII is folded in place, anything else
// goes to the runtime's comparison. For the sorted and hashed key indexes of
// the resource texts and the record collections.
#include <QString>
#include <QStringView>
#include <cstddef>

namespace lib {

// Same sign as rt::TextCompare(a, b).
int KeyCompare(QStringView a, QStringView b);
inline bool KeyEqual(QStringView a, QStringView b) { return a.size() == b.size() && KeyCompare(a, b) == 0; }
// Equal for keys that KeyEqual finds equal.
size_t KeyHash(QStringView s);

// A hash key that compares without regard to case.
struct FoldedKey {
    QString text;
    bool operator==(const FoldedKey& o) const { return KeyEqual(text, o.text); }
};
inline size_t qHash(const FoldedKey& k, size_t seed = 0) { return KeyHash(k.text) ^ seed; }

} // namespace lib
