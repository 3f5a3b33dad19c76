/*
 * Writes, appends and reads plain text files in the ANSI code page through host paths.
 * TxtFileWrite hands its bytes to fs::RewriteFile and maps the returned errno to a runtime error.
 * The other calls use QFile and send every failure through pathError as error 75. The read calls
 * first ask the Fso whether the file exists and give empty text when it does not, so only an
 * existing but unreadable file raises.
 */
#include "lib/mdlTxtFile.h"

#include <QFile>
#include <cerrno>

#include "lib/clsFso.h"
#include "lib/mdlProperties.h"
#include "platform/fs/HostPath.h"
#include "platform/fs/Rewrite.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

namespace mdlTxtFile {

void TxtFileWrite(const QString& File, const QString& Text) {
    const QByteArray bytes = rt::ToAnsi(Text + QStringLiteral("\r\n"));
    const int err = fs::RewriteFile(fs::HostPath(File), bytes);
    if (err == 0) return;
    // A missing path component (ENOENT, ENOTDIR) becomes path not found; any other errno becomes a
    // file access error.
    const int number = err == ENOENT || err == ENOTDIR ? rt::errPathNotFound : rt::errPathFileAccess;
    rt::Raise(number, QStringLiteral("%1: %2").arg(File, fs::RewriteErrorText(err)), QStringLiteral("mdlTxtFile"));
}

namespace {
[[noreturn]] void pathError(const QString& file, const QString& why) {
    throw rt::Error(75, QStringLiteral("Path/File access error: '%1' (%2)").arg(file, why), QStringLiteral("mdlTxtFile"));
}

// Blanks only, as the runtime's Trim.
QString trimBlanks(QStringView s) {
    // Only spaces are stripped and tabs stay, so "\t1 " gives "\t1".
    qsizetype a = 0, b = s.size();
    while (a < b && s[a] == u' ') ++a;
    while (b > a && s[b - 1] == u' ') --b;
    return s.mid(a, b - a).toString();
}
} // namespace

void TxtFileAppend(const QString& sFile, const QString& sText) {
    const QString host = fs::HostPath(sFile);
    // An empty host path means the name could not be mapped to a host file.
    if (host.isEmpty()) pathError(sFile, QStringLiteral("drive not mapped"));
    QFile f(host);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) pathError(sFile, f.errorString());
    const QByteArray line = rt::ToAnsi(sText) + "\r\n";
    // A short write or a failed flush also counts as failure.
    if (f.write(line) != line.size() || !f.flush()) pathError(sFile, f.errorString());
}

QString TxtFileReadValue(const QString& sFile, const QString& sKey) {
    if (!mdlProperties::GetFso().FileExists(sFile)) return {};
    QFile f(fs::HostPath(sFile));
    if (!f.open(QIODevice::ReadOnly)) pathError(sFile, f.errorString());
    const QString key = rt::TextKey(sKey);
    while (!f.atEnd()) {
        QByteArray raw = f.readLine();
        if (f.error() != QFile::NoError) pathError(sFile, f.errorString());
        while (raw.endsWith('\n') || raw.endsWith('\r')) raw.chop(1);
        const QString line = rt::FromAnsi(raw);
        // Only the line's first sKey.size() characters are compared through rt::TextKey. For
        // example, the key "Version=" and the line "version= 2.1 " give "2.1". An empty key
        // matches the first line.
        if (line.size() >= sKey.size() && rt::TextKey(line.left(sKey.size())) == key)
            return trimBlanks(QStringView(line).mid(sKey.size()));
    }
    return {};
}

QString TxtFileRead(const QString& FileName) {
    if (!mdlProperties::GetFso().FileExists(FileName)) return {};
    QFile f(fs::HostPath(FileName));
    if (!f.open(QIODevice::ReadOnly)) pathError(FileName, f.errorString());
    const QByteArray bytes = f.readAll();
    if (f.error() != QFile::NoError) pathError(FileName, f.errorString());
    return rt::FromAnsi(bytes);
}

} // namespace mdlTxtFile
