#include "utilities/zenthal/Zenthal.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStringList>

#include "lib/clsFso.h"
#include "lib/mdlIniFile.h"
#include "lib/mdlProperties.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/HostPath.h"
#include "platform/fs/PathText.h"
#include "platform/rt/Error.h"
#include "platform/rt/Prompter.h"

namespace zenthal {
namespace {

const QString kProgram = QStringLiteral("Zenthal");
const QString kSharedPrefix = QStringLiteral("AllUsers_");

[[noreturn]] void fail(int number, const QString& description) { rt::Raise(number, description, kProgram); }

QString hostOf(const QString& path) {
    const QString host = fs::HostPath(path);
    if (host.isEmpty()) fail(rt::errPathNotFound, QStringLiteral("Path not found: ") + path);
    return host;
}

bool isLayoutFile(const QFileInfo& f, const QString& prefix) {
    const QString ext = f.suffix().toLower();
    if (ext != u"ini" && ext != u"xml" && ext != u"dsl") return false;
    return f.fileName().startsWith(prefix, Qt::CaseInsensitive);
}

// Layout files directly in the folder; a missing folder stops the run.
// Messages name folders and files as the settings do (suite paths).
QStringList layoutFiles(const QString& hostFolder, const QString& folder, const QString& prefix) {
    QDir dir(hostFolder);
    if (!QFileInfo(hostFolder).isDir()) fail(rt::errPathNotFound, QStringLiteral("Path not found: ") + folder);
    QStringList names;
    for (const QFileInfo& f : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        if (isLayoutFile(f, prefix)) names << f.fileName();
    return names;
}

// The read-only attribute by the owner's write bit: the suite runs as
// root in some set-ups, where access() would allow every write.
void requireWritable(const QString& hostFile, const QString& file) {
    const QFileInfo f(hostFile);
    if (f.exists() && !(f.permissions() & QFileDevice::WriteOwner))
        fail(rt::errPermissionDenied, QStringLiteral("Permission denied: ") + file);
}

QString baseName(const QString& fileName) { return fileName.mid(fileName.lastIndexOf(u'_') + 1); }

class Run_ {
public:
    explicit Run_(const QMap<QString, QString>& sw) : switches_(sw) {}

    // False when there is no configuration file.
    bool Setup() {
        clsFso& fso = mdlProperties::GetFso();
        const QString d = mdlProperties::GetComDocsAppPath();
        if (d.isEmpty()) return false;
        const QString cfg = fso.BuildPath(d, QStringLiteral("marbrin.cfg"));
        const QString cfgHost = fs::HostPath(cfg);
        if (cfgHost.isEmpty() || !QFileInfo(cfgHost).isFile()) return false;
        const QString user =
            mdlIniFile::ReadIni(cfg, QStringLiteral("MARBRIN"), QStringLiteral("UserId"), mdlIniFile::kLongReturnForm);
        // the user id becomes part of file names: never a path
        userPrefix_ = mdlProperties::EncodeUserIdForFileName(user) + u'_';
        layout_ = fso.BuildPath(d, QStringLiteral("Layout"));
        backup_ = switches_.contains(QStringLiteral("d")) ? QString(switches_.value(QStringLiteral("d"))).remove(u'"')
                                                          : fso.BuildPath(d, QStringLiteral("LayoutBackup"));
        const QString store =
            mdlIniFile::ReadIni(cfg, QStringLiteral("MARBRIN"), QStringLiteral("ResLayFolder"), mdlIniFile::kLongReturnForm);
        const QString storeHost = store.isEmpty() ? QString() : fs::HostPath(store);
        store_ = !storeHost.isEmpty() && QFileInfo(storeHost).isDir() ? store : fso.BuildPath(d, QStringLiteral("ResLayout"));
        return true;
    }

    void Action() {
        if (switches_.contains(QStringLiteral("s"))) {
            CreateBackupFolder();
            Transfer(layout_, userPrefix_, backup_, userPrefix_, true);
        } else if (switches_.contains(QStringLiteral("r"))) {
            Transfer(backup_, userPrefix_, layout_, userPrefix_, false);
        } else if (switches_.contains(QStringLiteral("sallusers"))) {
            CreateBackupFolder();
            Transfer(layout_, userPrefix_, backup_, kSharedPrefix, true);
        } else if (switches_.contains(QStringLiteral("rallusers"))) {
            Transfer(backup_, kSharedPrefix, layout_, userPrefix_, true);
        }
    }

private:
    void CreateBackupFolder() {
        if (backup_.isEmpty()) return;
        // a relative folder would land wherever the program was started
        if (!fs::IsRooted(backup_)) fail(rt::errPathNotFound, QStringLiteral("Path not found: ") + backup_);
        const QString host = hostOf(backup_);
        if (QFileInfo(host).isDir()) return;
        if (!QDir().mkpath(host)) fail(rt::errPathFileAccess, QStringLiteral("Path/File access error: ") + backup_);
    }

    // Copies the files of fromPrefix to toFolder under toPrefix, then
    // removes the toPrefix files there that the copy did not replace. Every
    // check runs before the first change, so a failure loses no file.
    void Transfer(const QString& from, const QString& fromPrefix, const QString& to, const QString& toPrefix, bool stamp) {
        const QString fromHost = hostOf(from), toHost = hostOf(to);
        const QStringList sources = layoutFiles(fromHost, from, fromPrefix);
        const QStringList existing = layoutFiles(toHost, to, toPrefix);
        QStringList targets;
        for (const QString& name : sources) {
            QString target = name;
            if (fromPrefix.compare(toPrefix, Qt::CaseInsensitive) != 0) target.replace(fromPrefix, toPrefix, Qt::CaseInsensitive);
            targets << target;
        }
        for (const QString& name : existing) requireWritable(toHost + u'/' + name, fs::JoinPath(to, name));
        for (const QString& name : targets) requireWritable(toHost + u'/' + name, fs::JoinPath(to, name));
        for (qsizetype i = 0; i < sources.size(); ++i) {
            const int st = fs::CopyFileAtomic(fromHost + u'/' + sources[i], toHost + u'/' + targets[i], true);
            if (st != 0)
                fail(rt::errPathFileAccess, QStringLiteral("Path/File access error: %1 to %2")
                                                .arg(fs::JoinPath(from, sources[i]), fs::JoinPath(to, targets[i])));
        }
        const QSet<QString> replaced(targets.begin(), targets.end());
        for (const QString& name : existing)
            if (!replaced.contains(name) && !QFile::remove(toHost + u'/' + name))
                fail(rt::errPermissionDenied, QStringLiteral("Permission denied: ") + fs::JoinPath(to, name));
        if (stamp)
            for (const QString& name : targets) Stamp(toHost + u'/' + name);
    }

    // The creation time of a copy := the last-write time of the reference
    // layout of the same base name.
    void Stamp(const QString& hostFile) {
        clsFso& fso = mdlProperties::GetFso();
        const QString ref = fso.BuildPath(store_, baseName(QFileInfo(hostFile).fileName()));
        const QString refHost = fs::HostPath(ref);
        if (refHost.isEmpty() || !QFileInfo(refHost).isFile()) return;
        fso.SetFileDate(hostFile, 1, fso.FileDate(refHost, 4));
    }

    QMap<QString, QString> switches_;
    QString userPrefix_, layout_, backup_, store_;
};

} // namespace

QMap<QString, QString> ParseSwitches(const QString& commandLine) {
    QMap<QString, QString> out;
    for (QString piece : commandLine.trimmed().toLower().split(u'/')) {
        piece = piece.trimmed();
        if (piece.isEmpty()) continue;
        const qsizetype blank = piece.indexOf(u' ');
        const QString key = blank < 0 ? piece : piece.left(blank).trimmed().toLower();
        const QString value = blank < 0 ? piece : piece.mid(blank + 1).trimmed();
        if (!out.contains(key)) out.insert(key, value);
    }
    return out;
}

int Run(const QString& commandLine) {
    try {
        const QMap<QString, QString> sw = ParseSwitches(commandLine);
        if (sw.isEmpty()) return 0;
        Run_ run(sw);
        if (!run.Setup()) return 0;
        run.Action();
        return 0;
    } catch (const rt::Error& e) {
        rt::MsgBox(rt::ErrorBoxText(e), rt::vbCritical,
                   rt::ErrorTitle(kProgram, e.Source().isEmpty() ? kProgram : e.Source(), QStringLiteral("Main")));
        return 1;
    }
}

} // namespace zenthal
