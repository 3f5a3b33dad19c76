#include "compare/Session.h"

#include <QFile>
#include <QFileInfo>

#include "lib/ExitCodes.h"
#include "lib/clsFso.h"
#include "lib/mdlProperties.h"
#include "platform/fs/HostPath.h"

namespace dostwin {

Session& TheSession() {
    static Session s;
    return s;
}

namespace {
// Empty when the file was read (into one buffer of its size); else the
// message naming it.
QString readInput(const QString& path, const QString& missingText, QByteArray& bytes) {
    clsFso& fso = mdlProperties::GetFso();
    if (!fso.FileExists(path)) {
        if (!path.isEmpty() && fso.FolderExists(path)) return QStringLiteral("%1\r\n%2: is a folder").arg(missingText, path);
        return missingText;
    }
    QFile f(fs::HostPath(path));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return QStringLiteral("%1: %2").arg(path, f.errorString());
    bytes = QByteArray(f.size(), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const qint64 n = f.read(bytes.data() + got, bytes.size() - got);
        if (n < 0) return QStringLiteral("%1: %2").arg(path, f.errorString());
        if (n == 0) break; // it grew shorter meanwhile
        got += qsizetype(n);
    }
    bytes.truncate(got);
    // A file that grew meanwhile (or reports no size) is read to its end.
    for (char more[65536];;) {
        const qint64 n = f.read(more, sizeof more);
        if (n < 0) return QStringLiteral("%1: %2").arg(path, f.errorString());
        if (n == 0) break;
        bytes.append(more, qsizetype(n));
    }
    return {};
}
} // namespace

QString RunComparison(Session& ss) {
    ss.result = CompareResult();
    ss.diffPos = 0;
    ss.exitCode = lib::exitMissing;
    QByteArray t1, t2;
    // Both names are checked before anything is read.
    clsFso& fso = mdlProperties::GetFso();
    if (!fso.FileExists(ss.sFile1) && !(fso.FolderExists(ss.sFile1) && !ss.sFile1.isEmpty())) return ss.t(30);
    if (!fso.FileExists(ss.sFile2) && !(fso.FolderExists(ss.sFile2) && !ss.sFile2.isEmpty())) return ss.t(31);
    QString why = readInput(ss.sFile1, ss.t(30), t1);
    if (why.isEmpty()) why = readInput(ss.sFile2, ss.t(31), t2);
    if (!why.isEmpty()) {
        // A folder in place of a file is as missing as no file; a file that cannot be read failed.
        if (fso.FileExists(ss.sFile1) && fso.FileExists(ss.sFile2)) ss.exitCode = lib::exitFailed;
        return why;
    }
    ss.result = CompareFiles(std::move(t1), std::move(t2), ss.s.Compare());
    ss.exitCode = lib::exitDone;
    return {};
}

QString StatusText1(const Session& ss) { return ss.t(27) + QString::number(ss.result.linesTaken1); }
QString StatusText2(const Session& ss) { return ss.t(28) + QString::number(ss.result.diffFound); }

} // namespace dostwin

#include "platform/rt/Prompter.h"

namespace dostwin {
bool OpenFileDialog(Session& ss, int side) {
    rt::FileDialogRequest r;
    r.title = ss.t(16) + QString::number(side);
    if (side == 1) {
        r.initialDir = ss.s.PATH;
    } else {
        if (ss.s.SECONDDIR.isEmpty()) ss.s.SECONDDIR = GetFolderOfFile(ss.sFile1);
        r.initialDir = ss.s.SECONDDIR;
    }
    const QString chosen = rt::CurrentPrompter().OpenFile(r);
    if (chosen.isEmpty()) return false;
    if (side == 1) {
        ss.sFile1 = chosen;
        ss.s.PATH = GetFolderOfFile(chosen);
    } else {
        ss.sFile2 = chosen;
        ss.s.SECONDDIR = GetFolderOfFile(chosen);
    }
    return true;
}
} // namespace dostwin
