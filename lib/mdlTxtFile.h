#pragma once
// Plain text files in the system's ANSI code page: a whole file written, one
// line appended (the deliverables' text logs) and the value after a key at
// the start of a line (version files).
#include <QString>

namespace mdlTxtFile {

// The text and CR LF as the file's whole content (created or replaced).
// The file is replaced at once: readers see the old or the new content,
// never a part. Errors (folder missing 76, refused or locked 75) reach the
// caller; the file is then unchanged.
void TxtFileWrite(const QString& File, const QString& Text);
// Appends the text and CR LF (Windows-1252), creating the file when missing.
// Errors (no folder, no access) raise rt::Error 75 to the caller.
void TxtFileAppend(const QString& sFile, const QString& sText);
// The rest of the first line that begins with sKey (case-blind), trimmed of
// blanks; empty when no line does or the file does not exist. An existing
// file that cannot be read raises rt::Error 75.
QString TxtFileReadValue(const QString& sFile, const QString& sKey);
// The whole file as text (bytes as they stand); empty when it does not
// exist. An existing file that cannot be read raises rt::Error 75.
QString TxtFileRead(const QString& FileName);

} // namespace mdlTxtFile
