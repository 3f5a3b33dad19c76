#pragma once
// Add-in-wide values of Pramwell and its own settings file.
#include <QString>
#include <cstdint>

namespace Pramwell {

namespace mdlMain {
// <settings folder>\Pramwell.ini, built anew on each call.
QString GetIniFile();
} // namespace mdlMain

// Set by the new record window at load; the add-in's records query with them.
struct AddInValues {
    int32_t recordsetOptions = 0;
    int32_t subFolderCount = 0;
    QString countryCode;
};
AddInValues& Values();

} // namespace Pramwell
