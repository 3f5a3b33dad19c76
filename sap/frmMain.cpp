/*
 * Starts the unattended import program and drives its single window. StartProgram must run first:
 * it sets the path macros, sends library-trapped errors to the daily log, names the log file and
 * copies the manager's database name into the settings. Form_Load starts a one-shot timer. The
 * timer's handler takes the single-instance lock, runs DsImport and then DsRemove with callbacks
 * that fill the two status labels and the progress bar, and finally unloads the window and emits
 * Ended. The two buttons only set stop_, which StopCheck reads whenever the run asks whether to
 * stop.
 */
#include "sap/frmMain.h"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "lib/ExitCodes.h"
#include "lib/ProgramInstance.h"
#include "lib/clsFso.h"
#include "lib/clsResStrs.h"
#include "lib/mdlForm.h"
#include "lib/mdlIniFile.h"
#include "lib/mdlProperties.h"
#include "platform/process/Process.h"
#include "platform/rt/Error.h"
#include "platform/rt/Prompter.h"
#include "platform/rt/Text.h"
#include "platform/ui/Controls.h"
#include "sap/mdlGastrell.h"

namespace gastrell {

namespace {
clsResStrs& strings() { return clsResStrs::Shared(); }
} // namespace

void StartProgram() {
    auto& o = mdlProperties::GetOptions();
    // Macros in setting values are expanded with this program's set of path macros.
    o.pathMacroExpander = [](const QString& t) { return ExpandPathMacros(t); };
    // Nobody watches the run: what the library traps goes to the daily log.
    o.trappedErrorLog = [](int number, const QString& description, const QString& source, const QString& procedure) {
        // The procedure gets the " / " prefix so the entry reads like the ones the window writes
        // itself.
        LogWrite(ErrorEntry(number, description, source, QStringLiteral(" / ") + procedure));
    };
    mdlProperties::SetExeNameOverride(ProgramName());
    const QString settings = SettingsFile();
    mdlProperties::SetHostIniFile(settings);
    // The log name is fixed once from the start time, so a run that goes past midnight keeps
    // writing to the start day's file.
    SetLogFile(LogFileName(QDateTime::currentDateTime()));
    mdlProperties::GetFso().Initialize(settings);
    // The manager's database name wins over the settings file's.
    const QString cfg = mdlProperties::GetComDocsAppPath() + QStringLiteral("\\marbrin.cfg");
    if (mdlProperties::GetFso().FileExists(cfg)) {
        const QString manager = mdlIniFile::ReadIni(cfg, QStringLiteral("MARBRIN"), QStringLiteral("DbName"));
        const QString own = mdlIniFile::ReadIni(settings, QStringLiteral("MARBRIN"), QStringLiteral("DbName"));
        // The settings file is rewritten only when the two names differ, and then the manager's
        // value replaces its own, even when that value is empty.
        if (!rt::TextEqual(manager, own))
            mdlIniFile::WriteIni(settings, QStringLiteral("MARBRIN"), QStringLiteral("DbName"), manager);
    }
    const QString resFile = mdlProperties::GetResourceFile();
    if (!resFile.isEmpty()) strings().Load(resFile);
}

void SetCloseButton(ui::Form& form, bool enabled) { form.SetCloseBoxEnabled(enabled); }

frmMain::frmMain() : ui::Form(QStringLiteral("frmMain")) {
    StatusBar1 = new ui::Label(this, QStringLiteral("StatusBar1"));
    StatusBar2 = new ui::Label(this, QStringLiteral("StatusBar2"));
    ProgressBar1 = new ui::ProgressBar(this, QStringLiteral("ProgressBar1"));
    Command1 = new ui::CommandButton(this, QStringLiteral("Command1"));
    Command2 = new ui::CommandButton(this, QStringLiteral("Command2"));
    Command1->setText(QStringLiteral("Stop"));
    Command2->setText(QStringLiteral("Stop now"));
    SetCaption(QStringLiteral("Gastrell"));
    StatusBar1->setFrameShape(QFrame::StyledPanel);
    StatusBar2->setFrameShape(QFrame::StyledPanel);
    StatusBar1->setMinimumHeight(24);
    StatusBar2->setMinimumHeight(24);
    ProgressBar1->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    layout->addWidget(StatusBar1);
    layout->addWidget(StatusBar2);
    layout->addWidget(ProgressBar1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    layout->addLayout(buttons);
    resize(460, 150);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    Timer1 = new QTimer(this);
    // Single-shot: each Form_Load starts the run once.
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
}

frmMain::~frmMain() = default;

// An error here is logged rather than shown, and it leaves the timer unstarted, so the run does
// not begin.
void frmMain::Form_Load() {
    try {
        // Clears any earlier stop request, so a reloaded window starts a fresh run.
        stop_ = 0;
        mdlForm::TranslateForm(*this);
        mdlForm::LoadFormPosition(*this);
        // The run begins 100 ms later from the event loop, after Form_Load has returned.
        Timer1->setInterval(100);
        Timer1->start();
    } catch (const rt::Error& e) {
        LogWrite(ErrorEntry(e.Number(), e.Description(), e.Source(), QStringLiteral(" / Form_Load")));
    }
}

// stop_ is 0 when no stop was asked for, 1 after Stop and 2 after Stop now. Only 1 asks the user:
// an OK answer clears the request, and any other answer turns it into 2. The result is true only
// for 2, so Stop now ends the run without a question.
bool frmMain::StopCheck() {
    if (stop_ == 1) {
        const int answer = rt::MsgBox(strings().Item(QStringLiteral("Msg(Stop)")), rt::vbOKCancel | rt::vbQuestion,
                                      strings().Item(QStringLiteral("Msg(Question)")));
        stop_ = answer == rt::vbOK ? 0 : 2;
    }
    return stop_ == 2;
}

void frmMain::Timer1_Timer() {
    Timer1->stop();
    try {
        // The lock object lives in instance_ for the whole run and is released before the window
        // unloads.
        instance_ = std::make_unique<proc::SingleInstance>(ProgramName());
        // The code stays at the running code when another instance holds the lock, so that case
        // ends with this code and imports nothing.
        exitCode_ = lib::exitRunning;
        if (lib::TakeProgramInstance(*instance_, ProgramName())) {
            ranImport_ = true;
            // During the run the window stays on top and cannot be closed; both settings are
            // undone after DsRemove on the normal path.
            SetStayOnTop(true);
            SetCloseButton(*this, false);
            RunHost host;
            host.statusPhase = [this](const QString& t) { StatusBar1->setText(t); };
            host.statusItem = [this](const QString& t) { StatusBar2->setText(t); };
            host.progressRange = [this](int lo, int hi) {
                ProgressBar1->SetMin(lo);
                ProgressBar1->SetMax(hi);
                ProgressBar1->SetValue(lo);
            };
            // Steps past the maximum are ignored, so extra machine steps cannot push the bar
            // beyond its range.
            host.progressStep = [this] {
                if (ProgressBar1->Value() < ProgressBar1->Max()) ProgressBar1->SetValue(ProgressBar1->Value() + 1);
            };
            host.progressValue = [this](int v) { ProgressBar1->SetValue(v); };
            // Pumping events keeps the window painted and lets the buttons set stop_ while the run
            // works.
            host.pump = [] { QApplication::processEvents(); };
            host.stopNow = [this] { return StopCheck(); };
            DsImport(host);
            // Any stop request skips the removal, asked about or not.
            if (stop_ == 0) DsRemove(host);
            SetCloseButton(*this, true);
            SetStayOnTop(false);
            exitCode_ = lib::exitDone;
        }
    } catch (const rt::Error& e) {
        LogWrite(ErrorEntry(e.Number(), e.Description(), e.Source(), QStringLiteral(" / Timer1_Timer")));
        exitCode_ = lib::exitFailed;
    }
    // Also after an error: no one is there to close the window of an unattended run.
    instance_.reset();
    Unload();
    emit Ended();
}

void frmMain::Form_Unload(int& cancel) {
    try {
        // The position is saved after failed runs too; a save error is logged, and cancel stays
        // untouched, so the unload goes on.
        mdlForm::SaveFormPosition(*this);
    } catch (const rt::Error& e) {
        LogWrite(ErrorEntry(e.Number(), e.Description(), e.Source(), QStringLiteral(" / Form_Unload")));
    }
}

} // namespace gastrell
