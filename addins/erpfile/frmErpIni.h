#pragma once
// The INI file viewer: every entry of the first order INI file that a
// pattern finds, as INI reference ("[Section]Key") and value, sorted by the
// reference; the chosen reference goes back to the settings dialog.
#include <QString>

#include "platform/ui/Form.h"

namespace ui {
class CommandButton;
class SSDBGrid;
} // namespace ui

namespace Dornik {

class frmErpIni : public ui::Form {
public:
    explicit frmErpIni(QWidget* owner = nullptr);

    // Takes a pattern "<folder>\<name with wildcards>" and keeps the folder
    // with the first entry it finds, or "" when nothing matches.
    void SetFile(const QString& pattern);
    const QString& File() const { return file_; }
    const QString& Value() const { return value_; }
    void SetValue(const QString& v) { value_ = v; }
    int16_t RetVal() const { return retVal_; }

    ui::SSDBGrid* SSDBGrid1;
    ui::CommandButton* Command1[2];
    void Command1_Click(int index);

protected:
    void Form_Load() override;
    void Form_Resize() override;
    void Form_Unload(int& cancel) override;

private:
    void IniFileLoad();
    void SSDBGridFindRow(const QString& text, const QString& column);
    QString file_, value_;
    int16_t retVal_ = 0;
    // While the rows are filled in: a row made current for its cells is no choice.
    bool filling_ = false;
};

} // namespace Dornik
