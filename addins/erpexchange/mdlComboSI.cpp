/*
 * Keeps an incremental search for a combo box, driven by its key events. Key-down swallows Left
 * and Right with a modifier and some Home/End combinations, and otherwise moves the typed part one
 * character along the shown text with Left and Right. Key-press builds the typed part from the
 * shown text up to the end of the selection plus the new character, then swallows the key. Key-up
 * re-runs the search after Left, Right, Delete and End, takes the whole item after Up and Down,
 * and clears the typed part on Home. All handlers share the typed part, kept in *store when given
 * and otherwise in the combo box's Tag. Every handler swallows exceptions.
 */
#include "addins/erpexchange/mdlComboSI.h"

#include <QLineEdit>

#include "platform/rt/Text.h"
#include "platform/ui/Controls.h"

namespace Bellek {

namespace {

// kBack is compared with the KeyAscii of a key press; the others are compared with the KeyCode of
// key-down and key-up.
enum : int { kBack = 8, kEnd = 35, kHome = 36, kLeft = 37, kUp = 38, kRight = 39, kDown = 40, kDelete = 46 };

QString searchText(const ui::ComboBox& c, const QString* store) { return store ? *store : c.Tag(); }
void setSearchText(ui::ComboBox& c, QString* store, const QString& s) {
    if (store)
        *store = s;
    else
        c.SetTag(s);
}
// A length of zero or less gives an empty string.
QString left(const QString& s, qsizetype n) { return n <= 0 ? QString() : s.left(n); }

// Shows the item found for the search text; true when none begins with it
// and free text is not allowed.
bool ComboSISearch(ui::ComboBox& c, bool allowAny, QString* store) {
    // FindString gives the index of an item matching the typed part, or -1 when none does.
    const QString s = searchText(c, store);
    const int idx = c.FindString(s);
    if (idx == -1) {
        if (!allowAny) return true;
        // With free text allowed, the typed part stays as typed with the caret at its end, and the
        // caller is told a match was found.
        c.setEditText(s);
        c.SetSelStart(static_cast<int>(c.currentText().size()));
        return false;
    }
    // t is the typed part followed by the rest of the shown text; typed "Al" over shown "Alpha"
    // gives "Alpha". An exact item for t that comes at or before the first prefix match is chosen.
    const QString t = s + c.currentText().mid(s.size());
    const int idx2 = c.FindStringExact(t);
    int chosen = idx;
    if (idx2 != -1) {
        if (idx >= idx2) {
            chosen = idx2;
        } else {
            // An item between the first prefix match and the exact one that
            // still matches the typed part keeps the shown item stable.
            for (int i = idx; i < idx2; ++i)
                if (rt::Like(left(c.itemText(i), s.size()), s, rt::Compare::Text)) {
                    chosen = i;
                    break;
                }
        }
    }
    // The chosen item is shown whole with its first s.size() characters selected, e.g. "Alpha"
    // with "Al" marked. The next key press reads SelStart+SelLength as the typed length.
    c.setCurrentIndex(chosen);
    c.setEditText(c.itemText(chosen));
    c.SetSelStart(0);
    c.SetSelLength(static_cast<int>(s.size()));
    return false;
}

} // namespace

void ComboSIKeyDown(ui::ComboBox& c, int& KeyCode, int Shift, QString* store) {
    try {
        switch (KeyCode) {
        case kLeft:
            // Left or Right with any modifier is swallowed. Otherwise Left drops one character,
            // re-reading the typed part from the shown text. With an empty typed part n is -1 and
            // nothing changes.
            if (Shift != 0) {
                KeyCode = 0;
            } else {
                const qsizetype n = searchText(c, store).size() - 1;
                if (n >= 0) setSearchText(c, store, left(c.currentText(), n));
            }
            break;
        // Right takes one more character of the shown text into the typed part. Key-up then
        // searches with it.
        case kRight:
            if (Shift != 0)
                KeyCode = 0;
            else
                setSearchText(c, store, left(c.currentText(), searchText(c, store).size() + 1));
            break;
        case kHome:
        case kEnd:
            // Shift 2 with Home or End selects the first or last item and swallows the key. Shift
            // 1 is only swallowed, and other states reach key-up.
            if (Shift == 2) {
                if (c.count() > 0) c.setCurrentIndex(KeyCode == kHome ? 0 : c.count() - 1);
                KeyCode = 0;
            } else if (Shift == 1) {
                KeyCode = 0;
            }
            break;
        default: break;
        }
    } catch (...) {}
}

void ComboSIKeyPress(ui::ComboBox& c, int& KeyAscii, bool allowAny, QString* store) {
    try {
        if (KeyAscii >= 32) {
            // Shown "Alpha" with "Al" marked and "p" typed gives "Alp". KeyAscii 0 stops the
            // control from inserting the character itself.
            setSearchText(c, store, left(c.currentText(), c.SelStart() + c.SelLength()) + QChar(KeyAscii));
            KeyAscii = 0;
            try {
                ComboSISearch(c, allowAny, store);
            } catch (...) {}
        } else if (KeyAscii == kBack) {
            // Backspace shortens the typed part by one: "Alpha" marked 0..3 gives n 2 and "Al".
            // Below 1 the typed part is emptied, and when the Tag holds it the selection is
            // cleared too.
            const int n = c.SelStart() + c.SelLength() - 1;
            if (n < 1) {
                setSearchText(c, store, QString());
                if (!store) {
                    c.SetSelStart(0);
                    c.SetSelLength(0);
                }
            } else {
                setSearchText(c, store, left(c.currentText(), n));
            }
            KeyAscii = 0;
            try {
                ComboSISearch(c, allowAny, store);
            } catch (...) {}
        }
    } catch (...) {}
}

void ComboSIKeyUp(ui::ComboBox& c, int& KeyCode, int Shift, bool allowAny, QString* store) {
    try {
        switch (KeyCode) {
        case kDown:
        case kUp:
            // After arrow navigation the shown item becomes the whole typed part, fully selected.
            c.SetSelStart(0);
            c.SetSelLength(static_cast<int>(c.currentText().size()));
            setSearchText(c, store, c.currentText());
            break;
        case kRight:
        case kLeft: try { ComboSISearch(c, allowAny, store);
            } catch (...) {}
            break;
        case kHome:
            // Home returns before the final check, so the list index is kept.
            setSearchText(c, store, QString());
            if (Shift == 1) c.SetSelStart(0);
            return;
        case kDelete:
            // With free text, Delete keeps the text up to the caret as the typed part. Otherwise
            // the whole shown text is searched, and when no item matches it the edit text and
            // typed part are emptied.
            if (allowAny) {
                setSearchText(c, store, left(c.currentText(), c.SelStart()));
            } else {
                setSearchText(c, store, c.currentText());
                bool none = false;
                try {
                    none = ComboSISearch(c, allowAny, store);
                } catch (...) {}
                if (none) {
                    c.setEditText(QString());
                    setSearchText(c, store, QString());
                }
            }
            break;
        case kEnd:
            setSearchText(c, store, c.currentText());
            try {
                ComboSISearch(c, allowAny, store);
            } catch (...) {}
            break;
        default: break;
        }
        // With nothing marked no item stays chosen.
        if (c.SelLength() == 0) c.SetListIndex(-1);
    } catch (...) {}
}

void ComboSIClear(ui::ComboBox& c, bool ResetListIndex, QString* store) {
    c.setEditText(QString());
    setSearchText(c, store, QString());
    if (ResetListIndex) c.SetListIndex(-1);
}

} // namespace Bellek
