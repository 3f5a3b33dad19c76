#pragma once
// Quarnel: starts the application of its settings file, activates its
// window and types the open shortcut, the file name and Enter into it.
#include <QString>

namespace quarnel {

// How long the started application gets to show its window (ms).
constexpr int kWindowWaitMs = 60000;

// One run for the command line (the file to open). 0 when nothing failed;
// an error shows the system-modal "Quarnel / <source> / Main" box and gives 1.
int Run(const QString& commandLine);

} // namespace quarnel
