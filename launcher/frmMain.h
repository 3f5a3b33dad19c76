#pragma once
// Tavrel's program configuration window: the program list (Progams.xml) in a
// grid with drop-downs for the program type and window style, detection of
// the installed applications, find, copy, delete, sort, the test start of a
// row, and the export into the job manager's add-in list and machine table,
// all on the docking command bars.
#include <QString>
#include <functional>
#include <memory>

#include "launcher/clsProgram.h"
#include "platform/ui/Form.h"

class clsPicClip;
class clsSSDBGridOrderBy;

namespace ui {
class DockStudio;
class DsCommand;
class PictureClip;
class SSDBDropDown;
class SSDBGrid;
class Timer;
} // namespace ui

namespace launcher {

// Seconds since midnight (the runtime's Timer); tests set their own.
std::function<double()>& TimeOfDayClock();

// Makes "/c" show the window (Tavrel's start does it before Main); the
// program ends when the window is unloaded.
void InstallConfigurationWindow();
// Deletes the window of the configuration run (before the application object goes).
void ReleaseConfigurationWindow();

class frmMain : public ui::Form {
    Q_OBJECT
public:
    frmMain();
    ~frmMain() override;

    ui::DockStudio* DockStudio1 = nullptr;
    ui::SSDBGrid* SSDBGrid1 = nullptr;
    ui::SSDBDropDown* SSDBDropDown1[2] = {nullptr, nullptr};
    ui::Timer* TimerIDsXpStaticText = nullptr;
    ui::PictureClip* PictureClip1 = nullptr;

    // The list shown (created on first use).
    clsPrograms& Programs();
    bool Modified() const { return modified_; }
    bool Loading() const { return loading_; }

    void DataLoad(bool reload);
    void DataImport();
    void DataSave();
    void ProgramTypeListLoad();
    void WinStyleListLoad();
    void GridColumnsLoad();
    void DataFind(bool ask);
    void DataRemoveSelected();
    void DataCopy();
    void TimerIDsXpStaticText_Timer();

    // Command bars.
    bool IDsXpCommandBarLoad();
    void DockStudio1_CommandClick(const QString& key);
    void CommandBarRestore();

    // Test start of the current row by the cell button of the current column.
    void SSDBGrid1_BtnClick();
    void GetObjectByClassName(const QString& className);

signals:
    void Unloaded();

protected:
    void Form_Load() override;
    void Form_QueryUnload(int& cancel, int unloadMode) override;
    void Form_Unload(int& cancel) override;

private:
    void SSDBGrid1_BeforeUpdate(int* cancel);
    void SSDBGrid1_AfterUpdate();
    void SSDBGrid1_BeforeDelete(int* cancel, int* dispPromptMsg);
    void SSDBGrid1_AfterDelete();
    void SSDBGrid1_MouseUp(int button, double x, double y);
    void SSDBGrid1_ColResize(int colIndex, double newWidth);
    void SSDBGrid1_RowColChange(const rt::Variant& lastRow);
    void statusTimerRestart();
    // Removes the stored program of a row: by its key, or by its place when it has none.
    void removeStored(int row, const QString& key);

    std::shared_ptr<clsPrograms> programs_;
    std::unique_ptr<clsSSDBGridOrderBy> orderBy_;
    std::unique_ptr<clsPicClip> picClip_;
    bool modified_ = false;
    bool loading_ = false;
    int deletePosition_ = 0;
    QString findName_, findCaption_, findText_;
    bool sort_ = false, sortAsc_ = false;
    QString sortText_;
};

} // namespace launcher
