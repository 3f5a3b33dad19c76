#pragma once
// The program Tavrel around Main: the application object, the prompter for
// the session and the command line.
namespace launcher {

// Runs Tavrel with the process's arguments; the exit code.
int TavrelStart(int argc, char** argv);
// The window script when one is given, with a display the Qt prompter,
// headless (no display, offscreen) the console prompter ("[title] text" on
// standard error), so a launch never waits for a click.
void InstallSessionPrompter();

} // namespace launcher
