#pragma once
// Window captions from the resource texts and each user's window placement.
#include <QString>

namespace ui {
class Control;
class Form;
} // namespace ui

namespace mdlForm {

struct TranslateOptions {
    // Launcher form: grid column captions from
    // "<form>.<grid>.Columns(<name>).Caption", falling back to the name.
    bool gridColumns = false;
    // A form whose empty texts leave the captions as designed.
    bool emptyKeepsCaption = false;
    // A form whose empty texts show names instead, so that an untranslated
    // window still says what is what: the window its Name, labels, buttons
    // and frames their control name, property lists (keys "<prefix>
    // ColumnHeaders(<key>).Text", "PropertyItems(<key>).Caption" and
    // ".Description") their header and item keys. It leaves check boxes,
    // option buttons and menus alone.
    bool emptyShowsName = false;
};

// Library form by default. Ignores every error, control by control.
void TranslateForm(ui::Form& form, const TranslateOptions& options = {});
inline void TranslateFormLauncher(ui::Form& form) { TranslateForm(form, TranslateOptions{true, false}); }
// The rights administration's form: grid columns and names for empty texts.
inline void TranslateFormNamed(ui::Form& form) { TranslateForm(form, TranslateOptions{true, false, true}); }

// How SaveFormPosition writes the numbers.
enum class PlacementStore {
    Layout,       // the user layout file's form
    AddInSettings // an add-in's own settings file: whole numbers, a leading blank when not negative
};

// Variants of the placement a deliverable chooses.
struct PlacementOptions {
    // Height and Width written only for a sizable window.
    bool sizeOnlySizable = false;
    // Top and Left set from the file even when 0 or absent.
    bool topLeftAlways = false;
};

// Section = the window's name in the user layout file (GetUserIniFile, or
// the file given). No error trap: errors reach the caller.
void LoadFormPosition(ui::Form& form, const QString& iniFile = {}, const PlacementOptions& options = {});
void SaveFormPosition(ui::Form& form, const QString& iniFile = {}, PlacementStore store = PlacementStore::Layout,
                      const PlacementOptions& options = {});

// Name of the window that holds the control (at least one step up).
QString GetParentFormName(const ui::Control& control);
// "Text1(3)" for a member of a control array, else "Text1".
QString GetControlName(const ui::Control& control);

} // namespace mdlForm
