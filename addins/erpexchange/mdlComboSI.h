#pragma once
// The incremental search of a combo box with an edit field: typing shows the
// first item that begins with the typed part, whole, with the typed part
// marked; typing that leads to no item is dropped unless any text is
// allowed. The window forwards its key-down, key-press and key-up events.
// The typed part lives in the combo box's Tag, or in *Store when given.
#include <QString>

namespace ui {
class ComboBox;
}

namespace Bellek {

void ComboSIKeyDown(ui::ComboBox& Combo, int& KeyCode, int Shift, QString* Store = nullptr);
void ComboSIKeyPress(ui::ComboBox& Combo, int& KeyAscii, bool AllowAny = false, QString* Store = nullptr);
void ComboSIKeyUp(ui::ComboBox& Combo, int& KeyCode, int Shift, bool AllowAny = false, QString* Store = nullptr);
void ComboSIClear(ui::ComboBox& Combo, bool ResetListIndex = false, QString* Store = nullptr);

} // namespace Bellek
