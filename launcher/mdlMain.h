#pragma once
// Tavrel's start: the start-up checks in their fixed order, the switches
// "/c" and "/r", the launch string and the dispatch by program type.
#include <QString>
#include <cstdint>
#include <functional>

namespace mdlMain {

// The start procedure. commandLine is the program's arguments joined by one
// blank. Every error that reaches it ends in a system-modal critical box
// titled "<program> - [Main]". Returns the run's exit code (lib::ExitCode);
// a configuration window left open ends the run later.
int Main(const QString& commandLine);

// Field index (0-based) of text split at every ";", trimmed; "" when text
// has fewer fields.
QString GetLaunchPart(const QString& text, int16_t index);
// Creates every missing folder level of path; false only for an empty path.
// Errors reach the caller.
bool CreateFolderPath(const QString& path);
// Activates the top-level window whose title equals title, else one whose
// title begins with it (both without regard to case). Errors are ignored.
void ActivateApp(const QString& title, bool wait);

// What makes two configuration runs the same program for the instance test:
// the program name and its canonical install folder (per user).
QString InstanceName();

} // namespace mdlMain

namespace launcher {

// The launcher forms of the library's variants; Main sets them first.
void UseLauncherOptions();

// The configuration window: shows it without waiting and returns true while
// it is open (the program then keeps running). Not set (tests of the start):
// "/c" ends after its checks and the layout folder.
std::function<bool()>& ConfigurationWindow();
// True while a configuration run holds this program's instance.
bool ConfigurationRunning();
// Ends the configuration run (the window closed): the instance is free again.
void EndConfigurationRun();

} // namespace launcher
