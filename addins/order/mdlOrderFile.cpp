/*
 * Places, builds and writes the order description file that the generator reads. GetOrderFilePath
 * picks TEMP\OrvTrfOr.txt, but first moves into a private per-user folder when others may write
 * TEMP. OrderFileText turns the order file path and the programs into INI text. WriteOrderFile
 * builds that text before touching the disk and then replaces the file as a whole. Every failure
 * goes through rt::Raise with kSrc as its source.
 */
#include "addins/order/mdlOrderFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "lib/mdlIniFile.h"
#include "lib/mdlProperties.h"
#include "platform/fs/HostPath.h"
#include "platform/fs/Platform.h"
#include "platform/fs/Rewrite.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

namespace Brekkon::mdlOrderFile {

namespace {

const QString kSrc = QStringLiteral("mdlOrderFile");

// Suite paths use backslashes, and a folder that already ends in either separator gets none added,
// so "D:\Temp" and "D:\Temp\" both give "D:\Temp\x".
QString joined(const QString& folder, const QString& name) {
    if (folder.endsWith(u'\\') || folder.endsWith(u'/')) return folder + name;
    return folder + u'\\' + name;
}

// A /tmp-like mode of 01777 sets S_IWOTH and gives true, and a folder owned by another user counts
// too. A folder that cannot be stat'ed gives false and is used as it is.
bool othersMayWrite(const QString& host) {
    struct stat st {};
    if (::stat(QFile::encodeName(host).constData(), &st) != 0) return false;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 || st.st_uid != ::geteuid();
}

void makePrivateFolder(const QString& suite, const QString& host) {
    const QByteArray h = QFile::encodeName(host);
    if (::mkdir(h.constData(), 0700) == 0) return;
    if (errno != EEXIST)
        rt::Raise(rt::errPathFileAccess,
                  QStringLiteral("Cannot create the folder %1: %2").arg(suite, fs::RewriteErrorText(errno)), kSrc);
    struct stat st {};
    // This uses lstat, not stat, so a link with the folder's name is seen as a link and refused
    // rather than followed. A folder of mode 0755 leaves 055 in the low bits and is refused as
    // well.
    if (::lstat(h.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        rt::Raise(rt::errPathFileAccess,
                  QStringLiteral("%1 is not a private folder of this user (a folder of mode 0700 is needed)").arg(suite), kSrc);
}

} // namespace

QString GetOrderFilePath() {
    QString temp = fs::Environ(QStringLiteral("TEMP"));
    if (temp.isEmpty()) temp = QDir::tempPath();
    const QString hostTemp = fs::HostPath(temp);
    if (!hostTemp.isEmpty() && othersMayWrite(hostTemp)) {
        // The name is the add-in name plus the effective uid, e.g. "D:\Temp\Brekkon-1000", so each
        // user gets a folder of their own.
        const QString folder = joined(temp, mdlProperties::GetExeName() + QStringLiteral("-") +
                                                QString::number(static_cast<qulonglong>(::geteuid())));
        makePrivateFolder(folder, fs::HostPath(folder));
        temp = folder;
    }
    return joined(temp, QString::fromLatin1(kFileName));
}

QByteArray OrderFileText(const QString& orderFile, const QStringList& programs) {
    auto value = [](const QString& v) {
        // A CR or LF would end the line, and the rest of the path would then read as a further key
        // such as "2=...".
        if (v.contains(u'\r') || v.contains(u'\n'))
            rt::Raise(rt::errInvalidCall, QStringLiteral("A path with a line break cannot go into the order file: %1").arg(v),
                      kSrc);
        return mdlIniFile::QuoteIniValue(v);
    };
    QString text = QStringLiteral("[Common]\r\nOrderFile=") + value(orderFile) + QStringLiteral("\r\n[Program]\r\n");
    for (qsizetype i = 0; i < programs.size(); ++i)
        text += QString::number(i + 1) + u'=' + value(programs[i]) + QStringLiteral("\r\n");
    return rt::ToAnsi(text);
}

void WriteOrderFile(const QString& path, const QString& orderFile, const QStringList& programs) {
    const QByteArray bytes = OrderFileText(orderFile, programs);
    const QString host = fs::HostPath(path);
    if (host.isEmpty()) rt::Raise(rt::errPathNotFound, QStringLiteral("Path not found: %1").arg(path), kSrc);
    struct stat st {};
    if (::lstat(QFile::encodeName(host).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        rt::Raise(rt::errPathFileAccess, QStringLiteral("%1 is not a plain file; the order file is not written").arg(path), kSrc);
    const int err = fs::RewriteFile(host, bytes);
    if (err != 0)
        rt::Raise(rt::errPathFileAccess, QStringLiteral("Cannot write %1: %2").arg(path, fs::RewriteErrorText(err)), kSrc);
}

} // namespace Brekkon::mdlOrderFile
