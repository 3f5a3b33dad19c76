#pragma once
// Window scripts: any window of the suite runs without a person. The script
// of NCSUITE_UI_SCRIPT (one action a line, see docs/architecture.md) is
// played on the windows as they are shown; every dialog is answered from the
// same queue the tests' scripted prompter uses and logged to NCSUITE_UI_LOG
// (standard error without it).
//
// Add-in libraries carry their own copy of this layer, so the driver works on
// what every copy shares: Qt's objects, the design names each control gives
// its object, and a control's invokable UiScript method for what only the
// control knows (grid columns, command keys, status panes).
#include <QKeySequence>
#include <QPoint>
#include <QString>
#include <QStringList>

class QWidget;

namespace ui {

// The exit code of a run whose window script failed or met a dialog it had
// no answer for.
inline constexpr int exitScriptFailed = 68;
// The exit code of a run on a platform no one sees (no display) and without
// a window script, whose windows waited for a person and were ended.
inline constexpr int exitNoDisplay = 70;

// Before the application object. Without a display (DISPLAY and
// WAYLAND_DISPLAY unset) and no Qt platform chosen the program runs on the
// offscreen platform. 0 to go on; else the run ends with this code, and a
// line naming its cause went to standard error (NCSUITE_PLATFORM naming a
// file that does not exist).
int PreparePlatform(const char* program);

// Programs call this once at start: the window script when NCSUITE_UI_SCRIPT
// is set, the Qt prompter with a display, else the console prompter
// ("[title] text" on standard error, default answers) and, on a platform no
// one sees, a watcher: windows that end by themselves do so, and once the
// short timers of a window that waits for a person have run, its windows
// are ended with one line on standard error and the run ends with
// exitNoDisplay. A prompter already installed in the process (by the host
// of an add-in, or a test) stays.
void InstallPrompter();

// True on a platform that draws into memory only (offscreen, minimal): no
// one sees its windows.
bool UnseenPlatform();

// True when windows can be shown to a person: a Qt application on a real
// platform with DISPLAY or WAYLAND_DISPLAY (not the offscreen one).
bool HasDisplay();

// The exit code a run ends with: exitScriptFailed when the window script
// failed, met an unexpected dialog, left steps unplayed or answers untaken;
// exitNoDisplay when windows waited for a person no one could be; else the
// run's own status.
int ScriptExitCode(int status);

// True once the window script failed (its windows were then ended).
bool ScriptFailed();

// A program's main event loop (instead of QApplication::exec): it returns
// as QApplication::exec does, and with exitScriptFailed (exitNoDisplay) once
// a failed window script (the watcher of a run no one sees) has ended every
// window, at once when that happened before.
int Exec();

// A line "# <text>" in the window script's log, for what a program decided
// without a window (a second instance that ends at once); nothing without a
// script.
void ScriptNote(const QString& text);

// Test hook: how long `wait`, or a step waiting for a window, waits (30 s).
void SetScriptWaitLimit(int ms);

// ---- helpers for a control's UiScript method --------------------------------
// A control may declare
//   Q_INVOKABLE QStringList UiScript(const QString& verb, const QString& item, const QStringList& args);
// and answer {} (not handled: the driver acts on the Qt widget), {"ok"},
// {"ok", printed text} or {"error", why}.
QStringList ScriptOk(const QString& printed = {});
QStringList ScriptError(const QString& why);
// Focuses the editor, selects all and types the text key by key (an empty
// text deletes the selection), so the editor's change events fire.
void ScriptType(QWidget* editor, const QString& text);
// Sends one key ("Enter", "F2", "Ctrl+S", "a") to the widget as pressed and
// released; false for a key name that is none.
bool ScriptKey(QWidget* target, const QString& keyName);
void ScriptKey(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {});
// A left click of the mouse at a point of the widget (its centre by default).
void ScriptClick(QWidget* w, QPoint at = QPoint(-1, -1));

} // namespace ui
