#pragma once
// The customer coupling window: the order folders of the exchange folder
// ([ErpExchange] Path of Bellek.ini) in Combo1, the data files of the chosen
// order folder in Combo2, the order's A-file (<order>.000) and the chosen
// data file side by side. OK hands both paths back when both files exist
// inside the exchange folder.
#include <QString>

#include "platform/ui/Form.h"

namespace ui {
class ComboBox;
class CommandButton;
class Frame;
class RichTextBox;
class SSSplitter;
} // namespace ui

namespace Bellek {

class frmKestrova : public ui::Form {
public:
    frmKestrova();
    ~frmKestrova() override;

    QString AFile, PFile;
    bool RetVal = false;

    ui::SSSplitter* SSSplitter1 = nullptr;
    ui::ComboBox* Combo1 = nullptr;
    ui::ComboBox* Combo2 = nullptr;
    ui::RichTextBox* RichTextBox1 = nullptr;
    ui::RichTextBox* RichTextBox2 = nullptr;
    ui::Frame* Frame1 = nullptr;
    ui::CommandButton* Command1[3] = {};

    void Combo1Fill(const QString& xPath);
    // Flag 0: Combo1 changed, 1: Combo2 got the focus.
    void Combo2Fill(int Flag);
    void FillRichTextBox2();
    void Command1_Click(int Index);
    void ComboSIKeyDown(ui::ComboBox& Combo, int& KeyCode, int Shift, QString* Store = nullptr);
    void ComboSIKeyPress(ui::ComboBox& Combo, int& KeyAscii, bool AllowAny = false, QString* Store = nullptr);
    void ComboSIKeyUp(ui::ComboBox& Combo, int& KeyCode, int Shift, bool AllowAny = false, QString* Store = nullptr);
    void ComboSIClear(ui::ComboBox& Combo, bool ResetListIndex = false, QString* Store = nullptr);

    const QString& RootFolder() const { return rootFolder_; }
    const QString& CurrentFolder() const { return currentFolder_; }

protected:
    void Form_Load() override;
    void Form_Resize() override;
    void Form_Unload(int& cancel) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void buildControls();
    void ChangeDir(const QString& path);
    bool GetData();
    void PaneSizesLoad();
    void showError(const QString& procedure);

    QString settingsFile_, rootFolder_, currentFolder_;
    int viewSetting_ = 0, keySetting_ = 0;
};

} // namespace Bellek
