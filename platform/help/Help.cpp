#include "platform/help/Help.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QList>
#include <QPointer>
#include <QProcess>

#include "platform/fs/HostPath.h"
#include "platform/fs/Platform.h"
#include "platform/process/Process.h"
#include "platform/rt/Prompter.h"

namespace help {

namespace {
// Viewers of this program (one list per program or add-in library).
QList<QPointer<QProcess>>& viewers() {
    static QList<QPointer<QProcess>> list;
    return list;
}

// The help files are HTML documents under the Windows help file's name. A
// desktop picks the program for a file by its name, and one named ".chm"
// goes to a help viewer that cannot read it: without a viewer of its own
// the suite hands over a copy named as what it is.
bool defaultViewer() { return fs::PlatformValue(QStringLiteral("Help"), QStringLiteral("Viewer")).trimmed().isEmpty(); }

bool isHtml(const QString& hostPath) {
    const QString ext = QFileInfo(hostPath).suffix().toLower();
    return ext == u"html" || ext == u"htm";
}

// Written whole and renamed into place, so a viewer never reads half of it.
bool writeHtmlCopy(const QString& from, const QString& to) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) return false;
    QDir().mkpath(QFileInfo(to).absolutePath());
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly)) return false;
    const QByteArray bytes = in.readAll();
    return out.write(bytes) == bytes.size() && out.commit();
}

void prune() {
    auto& l = viewers();
    for (int i = static_cast<int>(l.size()) - 1; i >= 0; --i)
        if (!l[i] || l[i]->state() == QProcess::NotRunning) {
            if (l[i]) l[i]->deleteLater();
            l.removeAt(i);
        }
}
} // namespace

QString HtmlDocument(const QString& helpFile) {
    const QString host = fs::HostPath(helpFile);
    if (host.isEmpty() || isHtml(host)) return host;
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/ncsuite/help/") +
           QFileInfo(host).completeBaseName() + QStringLiteral(".html");
}

QStringList ViewerArguments(const QString& helpFile, const QString& topic) {
    if (helpFile.isEmpty()) return {};
    QString cmd = fs::PlatformValue(QStringLiteral("Help"), QStringLiteral("Viewer")).trimmed();
    const bool asHtml = cmd.isEmpty();
    if (asHtml) cmd = QStringLiteral("xdg-open %1");
    QStringList args = QProcess::splitCommand(cmd);
    const QString file = asHtml ? HtmlDocument(helpFile) : fs::HostPath(helpFile);
    bool hadFile = false;
    QStringList out;
    for (QString a : args) {
        if (a.contains(QLatin1String("%1"))) hadFile = true;
        // One pass over the argument, so a file name holding "%2" stays as it is.
        QString r;
        for (int i = 0; i < a.size(); ++i) {
            if (a[i] == QLatin1Char('%') && i + 1 < a.size() && (a[i + 1] == QLatin1Char('1') || a[i + 1] == QLatin1Char('2'))) {
                r += a[i + 1] == QLatin1Char('1') ? file : topic;
                ++i;
            } else {
                r += a[i];
            }
        }
        // An argument that was only the topic placeholder is dropped when there is no topic.
        if (r.isEmpty() && a == QLatin1String("%2")) continue;
        out << r;
    }
    if (!hadFile && !out.isEmpty()) out << file;
    return out;
}

bool ShowTopic(const QString& helpFile, const QString& topic, proc::OpenFailure* failure) {
    if (failure) *failure = {};
    if (helpFile.isEmpty() || !QFileInfo::exists(fs::HostPath(helpFile))) return false;
    QStringList args = ViewerArguments(helpFile, topic);
    if (args.isEmpty()) return false;
    proc::OpenFailure f;
    f.file = fs::HostPath(helpFile);
    f.program = args.takeFirst();
    f.setting = QStringLiteral("[Help] Viewer");
    f.lead = QStringLiteral("No viewer showed the help file");
    const bool asHtml = defaultViewer();
    if (asHtml) {
        const QString html = HtmlDocument(helpFile);
        if (html != f.file && !writeHtmlCopy(f.file, html))
            f.what = QStringLiteral("Its HTML copy %1 could not be written.").arg(html);
    }
    if (f.what.isEmpty()) f.what = proc::ProgramProblem(f.program);
    if (f.what.isEmpty()) {
        prune();
        auto* p = new QProcess(QCoreApplication::instance());
        p->setProgram(proc::ResolveProgram(f.program));
        p->setArguments(args);
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start();
        if (!p->waitForStarted(5000)) {
            f.what = QStringLiteral("\"%1\" could not be started: %2.").arg(f.program, p->errorString());
        } else if (asHtml && p->waitForFinished(proc::kOpenerWaitMs)) {
            // xdg-open hands the page on and ends; a viewer of the setting runs on
            f.what = proc::OpenerExitProblem(f.program, p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1);
        }
        if (f.what.isEmpty()) {
            viewers().append(p);
            return true;
        }
        p->deleteLater();
    }
    rt::RunFailed(f.Text());
    if (failure) *failure = f;
    return false;
}

bool ShowContext(const QString& helpFile, int contextId, proc::OpenFailure* failure) {
    return ShowTopic(helpFile, contextId > 0 ? QString::number(contextId) : QString(), failure);
}

bool HtmlHelp(const QString& helpFile, int command, const QString& data, proc::OpenFailure* failure) {
    switch (command) {
    case HH_DISPLAY_TOPIC: return ShowTopic(helpFile, data, failure);
    case HH_HELP_CONTEXT: return ShowContext(helpFile, data.toInt(), failure);
    case HH_CLOSE_ALL: CloseAll(); return true;
    default: return false;
    }
}

int CloseAll() {
    prune();
    int n = 0;
    for (const QPointer<QProcess>& p : viewers()) {
        if (!p) continue;
        ++n;
        p->terminate();
        if (!p->waitForFinished(2000)) {
            p->kill();
            p->waitForFinished(2000);
        }
        p->deleteLater();
    }
    viewers().clear();
    return n;
}

int RunningViewers() {
    prune();
    return static_cast<int>(viewers().size());
}

} // namespace help
