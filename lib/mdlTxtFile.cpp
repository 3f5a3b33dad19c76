#include "lib/mdlTxtFile.h"

#include <cerrno>

#include "platform/fs/HostPath.h"
#include "platform/fs/Rewrite.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

namespace mdlTxtFile {

void TxtFileWrite(const QString& File, const QString& Text) {
    const QByteArray bytes = rt::ToAnsi(Text + QStringLiteral("\r\n"));
    const int err = fs::RewriteFile(fs::HostPath(File), bytes);
    if (err == 0) return;
    const int number = err == ENOENT || err == ENOTDIR ? rt::errPathNotFound : rt::errPathFileAccess;
    rt::Raise(number, QStringLiteral("%1: %2").arg(File, fs::RewriteErrorText(err)), QStringLiteral("mdlTxtFile"));
}

} // namespace mdlTxtFile
