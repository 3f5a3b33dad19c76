#pragma once
// The call of the order generator library.
#include <QString>

namespace Brekkon::mdlWinApi {

// The generator library's file name in the add-in's install folder.
inline constexpr const char* kGeneratorLibrary = "TrumpfOrderDll.so";

// Loads the generator from the add-in's install folder only (never by the
// library search), calls generate(path, 0) and unloads it. True when the
// low 16 bits of the result are non-zero. A library that is missing, cannot
// be loaded or lacks generate: the error box "RunGenerate", no call, False
// and *boxShown set (a result of 0 leaves it false).
bool RunGenerate(const QString& sOrderFile, bool* boxShown = nullptr);

} // namespace Brekkon::mdlWinApi
