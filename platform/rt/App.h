#pragma once
// Facts about the running program the runtime's App object gave: its title
// (program name) and version. Add-ins each carry their own copy.
#include <QString>

namespace rt {

struct AppInfo {
    QString title;    // program name; empty = derived from the module file
    QString helpFile; // the program's help file (context help of its windows); empty = none
    int major = 1, minor = 0, revision = 0;
    QString VersionText() const; // "major.minor.revision"
};

AppInfo& App();

} // namespace rt
