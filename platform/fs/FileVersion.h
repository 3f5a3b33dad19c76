#pragma once
// The file version of a Windows program file (PE: .exe, .dll, .ocx), read
// from the fixed part of its version resource without any Windows call.
#include <QString>

namespace fs {

// "major.minor.build.revision" of a host file's version resource, as the
// scripting runtime reports it; the empty text for a file that is no Windows
// program file, has no version resource, is damaged or cannot be read.
QString FileVersionText(const QString& hostPath);

} // namespace fs
