/*
 * Keeps a single AppInfo, created on the first call to App, and formats its version.
 */
#include "platform/rt/App.h"

namespace rt {

QString AppInfo::VersionText() const { return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(revision); }

AppInfo& App() {
    static AppInfo info;
    return info;
}

} // namespace rt
