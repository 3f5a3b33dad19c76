#pragma once
// A property list: rows with a key, a caption, a description and a kind,
// grouped under group rows; each value row has an editor by its kind
// (number, text, yes/no, file or folder with a picker, choice list) and may
// carry a row button. The description of the current row shows below the
// list. Window scripts address rows as PropertiesList1:<key>.
#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <vector>

#include "platform/rt/Variant.h"
#include "platform/ui/Control.h"

class QTreeWidget;
class QTreeWidgetItem;
class QLabel;

namespace ui {

class PropertiesList;

// The control's kind codes.
enum PropertyKind : int {
    plGroup = -1,
    plKeyColumn = 0,
    plNumber = 5,
    plText = 8,
    plYesNo = 11,
    plFile = 103,
    plChoice = 105,
    plFolder = 106
};

class PropertyItem {
public:
    const QString& Key() const { return key_; }
    const QString& Caption() const { return caption_; }
    const QString& Description() const { return description_; }
    int Kind() const { return kind_; }
    bool IsGroup() const { return group_; }
    // Yes/no rows hold a Boolean, number rows a Double, the others a text.
    rt::Variant Value() const;
    void SetValue(const rt::Variant& v);
    const QString& FileFilter() const { return filter_; }
    void SetFileFilter(const QString& f) { filter_ = f; }
    int FileDialogKind() const { return dialogKind_; }
    void SetFileDialogKind(int k) { dialogKind_ = k; }
    // A row button raises RowButtonClick (file and folder rows pick through
    // the prompter instead).
    bool HasButton() const { return button_; }
    void SetButton(bool b);
    bool KeyMark() const { return keyMark_; }
    void SetKeyMark(bool b);
    bool Editable() const { return editable_; }
    void SetEditable(bool b);
    // Choice rows: entries of a display text and a value. The row's value is
    // the chosen entry's value; a value set that no entry has leaves no
    // entry chosen (Chosen() -1) and keeps the value as given.
    QStringList Choices() const;           // display texts
    void SetChoices(const QStringList& c); // each text its own value
    void ClearChoices();
    void AddChoice(const QString& display, const rt::Variant& value);
    int ChoiceCount() const { return static_cast<int>(choices_.size()); }
    int Chosen() const { return chosen_; }
    // False when no entry has that display text (nothing changes then).
    bool ChooseText(const QString& display);
    // Emphasis with back and text colours (COLORREF 0x00BBGGRR).
    bool Highlight() const { return highlight_; }
    void SetHighlight(bool on, uint32_t back = 0xE0E0E0, uint32_t fore = 0x800000);
    // A disabled row shows greyed and takes no edits; read back by the window.
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool b);
    // Entries whose stored value differs from the text shown ("0" shown as
    // "Move"); values beyond the texts' count are the texts themselves.
    void SetChoices(const QStringList& texts, const QStringList& values);

private:
    friend class PropertiesList;
    PropertiesList* list_ = nullptr;
    QTreeWidgetItem* item_ = nullptr;
    QWidget* editor_ = nullptr;
    QString key_, caption_, description_, filter_;
    struct Choice {
        QString display;
        rt::Variant value;
    };
    std::vector<Choice> choices_;
    int chosen_ = -1;
    bool highlight_ = false, enabled_ = true;
    uint32_t back_ = 0, fore_ = 0;
    void applyLook();
    int kind_ = plText;
    int dialogKind_ = 0;
    bool group_ = false, button_ = false, keyMark_ = false, editable_ = true;
    rt::Variant value_;
};

class PropertiesList : public QWidget, public Control {
    Q_OBJECT
public:
    PropertiesList(QWidget* parent, const QString& name, int index = -1);
    ~PropertiesList() override;

    void Clear();
    // Headings of the columns "name" and "value".
    void SetColumnHeading(const QString& column, const QString& text);
    QString ColumnHeading(const QString& column) const;
    // Texts of yes/no rows (shown beside their check box).
    void SetYesNoTexts(const QString& yes, const QString& no);
    const QString& YesText() const { return yes_; }
    const QString& NoText() const { return no_; }
    bool Redraw() const { return redraw_; }
    void SetRedraw(bool on);
    // A group row (group true or kind -1) starts a group; value rows go into
    // the last group. Error 457 for a key that is taken.
    PropertyItem& Add(const QString& key, const QString& caption, int kind, const rt::Variant& value, const QString& description,
                      int16_t number = 0, const QString& text = {}, bool group = false);
    int Count() const { return static_cast<int>(items_.size()); }
    PropertyItem& Item(int index) const; // error 9 out of range
    PropertyItem* Find(const QString& key) const;
    PropertyItem* Current() const;
    void SetCurrent(const QString& key);
    // Takes what the editors show into the rows' values (finishes the edit).
    // Values set by the program raise no ValueChanged; only edits do.
    void Commit();
    // Runs a row's button as the user's click.
    void ClickButton(PropertyItem& item);

    // Window scripts: `type`, `check`, `choose`, `click` (the row button),
    // `select` and `print` on PropertiesList1:<key>.
    Q_INVOKABLE QStringList UiScript(const QString& verb, const QString& item, const QStringList& args);

signals:
    void RowButtonClick(ui::PropertyItem* item);
    void ValueChanged(ui::PropertyItem* item);

private:
    friend class PropertyItem;
    void makeEditor(PropertyItem& p);
    void showValue(PropertyItem& p);
    void currentChanged();
    QTreeWidget* tree_;
    QLabel* description_;
    std::vector<std::unique_ptr<PropertyItem>> items_;
    QHash<QString, PropertyItem*> byKey_;
    QTreeWidgetItem* lastGroup_ = nullptr;
    bool redraw_ = true;
    QString yes_ = QStringLiteral("Yes"), no_ = QStringLiteral("No");
};

} // namespace ui
