#pragma once
// Whole text files in the system's ANSI code page.
#include <QString>

namespace mdlTxtFile {

// The text and CR LF as the file's whole content (created or replaced).
// The file is replaced at once: readers see the old or the new content,
// never a part. Errors (folder missing 76, refused or locked 75) reach the
// caller; the file is then unchanged.
void TxtFileWrite(const QString& File, const QString& Text);

} // namespace mdlTxtFile
