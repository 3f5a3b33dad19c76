#pragma once
// The add-ins' file-open dialog through the prompter.
#include <QString>
#include <cstdint>

namespace mdlComDlg32 {

enum : int32_t { cdlOFNAllowMultiselect = 512 };

// The chosen file, or "" when the dialog was cancelled or failed; empty
// arguments are left unset. Filter in the common dialog's "text|pattern" form.
QString ComDlg32ShowOpen(const QString& Title, const QString& Filter, const QString& InitDir, const QString& FileName,
                         const QString& DefaultExt, int32_t Flags);

} // namespace mdlComDlg32
