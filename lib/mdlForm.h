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
};

// Library form by default. Ignores every error, control by control.
void TranslateForm(ui::Form& form, const TranslateOptions& options = {});
inline void TranslateFormLauncher(ui::Form& form) { TranslateForm(form, TranslateOptions{true, false}); }

// How SaveFormPosition writes the numbers.
enum class PlacementStore {
    Layout,       // the user layout file's form
    AddInSettings // an add-in's own settings file: whole numbers, a leading blank when not negative
};

// Section = the window's name in the user layout file (GetUserIniFile, or
// the file given). No error trap: errors reach the caller.
void LoadFormPosition(ui::Form& form, const QString& iniFile = {});
// sizeOnlyWhenSizable: a fixed-size window writes only WindowState, Top and
// Left (the form of the support case add-in and the rights administration).
void SaveFormPosition(ui::Form& form, const QString& iniFile = {}, PlacementStore store = PlacementStore::Layout,
                      bool sizeOnlyWhenSizable = false);

// Name of the window that holds the control (at least one step up).
QString GetParentFormName(const ui::Control& control);
// "Text1(3)" for a member of a control array, else "Text1".
QString GetControlName(const ui::Control& control);

} // namespace mdlForm
