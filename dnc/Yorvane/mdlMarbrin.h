#pragma once
// What Yorvane asks of the job manager's data: the NC program name inside an
// NC file, the window style of a follow-up command, the job's DNC date.
#include <QString>
#include <cstdint>

#include "platform/rt/Variant.h"

namespace yorvane {

// The first word of the file's first non-empty field without its first
// character ("O1234 (FLANGE)" gives 1234); empty when there is none. An
// unreadable file raises error 75.
QString GetNcProgramName(const QString& file);
// 0, 1, 2, 3, 4 or 6; any other number 1; Null and empty 0. Beyond 16 bits: error 6.
int16_t GetShellWindowStyle(const rt::Variant& value);
// DNCDATE := the engine's Now() in the DATA rows of the job (a bound parameter).
void UpdateDncDate(const QString& fileName);

} // namespace yorvane
