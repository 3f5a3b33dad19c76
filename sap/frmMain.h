#pragma once
// Gastrell's one window: the phase and order texts, the progress and the two
// stop buttons of an unattended import run that starts by itself and ends
// the program.
#include <QTimer>
#include <memory>

#include "platform/ui/Form.h"

namespace proc {
class SingleInstance;
}
namespace ui {
class CommandButton;
class Label;
class ProgressBar;
} // namespace ui

namespace gastrell {

class frmMain : public ui::Form {
    Q_OBJECT
public:
    frmMain();
    ~frmMain() override;

    ui::Label* StatusBar1 = nullptr;
    ui::Label* StatusBar2 = nullptr;
    ui::ProgressBar* ProgressBar1 = nullptr;
    ui::CommandButton* Command1 = nullptr;
    ui::CommandButton* Command2 = nullptr;
    QTimer* Timer1 = nullptr;

    int StopRequest() const { return stop_; }
    void Command1_Click() { stop_ = 1; }
    void Command2_Click() { stop_ = 2; }
    // Asks when the user asked to stop; true when the run is to stop now.
    bool StopCheck();
    // The run as the timer starts it (public for tests).
    void Timer1_Timer();
    // False when another instance runs (the run then touches nothing).
    bool RanImport() const { return ranImport_; }
    // What the run ends the program with (lib::ExitCode); errors of the
    // import itself go to the log, as before.
    int ExitCode() const { return exitCode_; }

signals:
    // The run is over and the window unloaded: the program ends.
    void Ended();

protected:
    void Form_Load() override;
    void Form_Unload(int& cancel) override;

private:
    int stop_ = 0;
    bool ranImport_ = false;
    int exitCode_ = 0;
    std::unique_ptr<proc::SingleInstance> instance_;
};

// The window's close item on or off (the close box of the window layer).
void SetCloseButton(ui::Form& form, bool enabled);

// Program start: settings folder options, the settings file as host
// settings, the log file of the start day, the resource texts.
void StartProgram();

} // namespace gastrell
