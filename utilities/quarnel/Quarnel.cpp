#include "utilities/quarnel/Quarnel.h"

#include <QElapsedTimer>
#include <QThread>
#include <cmath>

#include "lib/clsFso.h"
#include "lib/mdlIniFile.h"
#include "lib/mdlProperties.h"
#include "platform/process/Process.h"
#include "platform/rt/Error.h"
#include "platform/rt/Prompter.h"
#include "platform/window/Window.h"
#include "utilities/quarnel/SendKeys.h"

namespace quarnel {
namespace {

const QString kProgram = QStringLiteral("Quarnel");

[[noreturn]] void fail(int number, const QString& description) { rt::Raise(number, description, kProgram); }

// A freshly started program shows its window some time after the start.
win::Handle waitForWindow(qint64 pid) {
    QElapsedTimer t;
    t.start();
    while (true) {
        win::Handle any = 0;
        for (win::Handle h : win::ProcessWindows(pid)) {
            if (win::IsMainWindow(h)) return h;
            if (!any) any = h;
        }
        if (any) return any;
        if (t.elapsed() > kWindowWaitMs || !proc::ProcessExists(pid)) return 0;
        QThread::msleep(50);
    }
}

// Keys go to the active window only while it belongs to the started program.
void requireOwnWindow(qint64 pid) {
    const win::Handle active = win::ActiveWindow();
    if (!active || win::WindowProcessId(active) != pid)
        fail(rt::errInvalidCall, QStringLiteral("The active window does not belong to the started program"));
}

void send(qint64 pid, const QList<KeyAction>& actions) {
    for (const KeyAction& a : actions) {
        requireOwnWindow(pid);
        const bool ok = a.isText ? win::SendText(a.text) : win::SendKey(a.key);
        if (!ok) fail(rt::errInvalidCall, QStringLiteral("Invalid procedure call or argument"));
    }
}

void runOrRaise(const QString& commandLine) {
    QString file = commandLine.trimmed();
    if (!file.isEmpty()) file.remove(u'"');
    clsFso& fso = mdlProperties::GetFso();
    const QString exe = mdlProperties::GetExeName();
    const QString ini = fso.BuildPath(mdlProperties::GetComDocsAddInPath(), exe + QStringLiteral(".ini"));
    QString program = mdlProperties::ExpandPathMacros(mdlIniFile::ReadIni(ini, exe, QStringLiteral("ShellPathName")));
    const QString styleText = mdlIniFile::ReadIni(ini, exe, QStringLiteral("ShellWindowStyle")).trimmed();
    QString keys = mdlIniFile::ReadIni(ini, exe, QStringLiteral("SendKeyFileOpen"));
    if (keys.isEmpty()) keys = QStringLiteral("^o");
    if (program.isEmpty()) return;
    // the key text is checked before anything starts
    const QList<KeyAction> openKeys = ParseKeys(keys);
    // No window could ever be found: a minute's wait would end the same.
    if (!win::SeesWindows())
        fail(rt::errInvalidCall, QStringLiteral("No window of %1 to activate: there is no display (DISPLAY) to show it on")
                                     .arg(proc::QuoteProgram(program)));
    const int style = static_cast<int>(std::lround(styleText.toDouble()));
    program = proc::QuoteProgram(program);
    const qint64 pid = proc::Shell(program, static_cast<proc::WindowStyle>(style));
    const win::Handle w = waitForWindow(pid);
    if (!w || !win::ActivateWindow(w))
        fail(rt::errInvalidCall, QStringLiteral("No window of ") + program + QStringLiteral(" to activate"));
    if (file.isEmpty()) return;
    send(pid, openKeys);
    // the file name as text: its characters are never read as key commands
    send(pid, {{true, file, {}}});
    send(pid, {{false, {}, {13, 0}}});
}

} // namespace

int Run(const QString& commandLine) {
    try {
        runOrRaise(commandLine);
        return 0;
    } catch (const rt::Error& e) {
        rt::MsgBox(rt::ErrorBoxText(e), rt::vbCritical | rt::vbSystemModal,
                   rt::ErrorTitle(kProgram, e.Source().isEmpty() ? kProgram : e.Source(), QStringLiteral("Main")));
        return 1;
    }
}

} // namespace quarnel
