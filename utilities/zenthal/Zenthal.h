#pragma once
// Zenthal: saves one user's layout files into a backup folder and brings
// them back, for the user or as the shared "AllUsers_" set.
#include <QMap>
#include <QString>

namespace zenthal {

// Switches of the command line: lower-cased keys, the first value of a key
// kept; a switch without a value has its key as value.
QMap<QString, QString> ParseSwitches(const QString& commandLine);

// One run: the first action of s, r, sallusers, rallusers that the line
// holds. Ends silently without a switch or without marbrin.cfg; an error
// stops the run with the critical "Zenthal / <source> / Main" box. 0 when
// nothing failed, else 1.
int Run(const QString& commandLine);

} // namespace zenthal
