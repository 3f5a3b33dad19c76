#include "platform/help/Help.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QList>
#include <QPointer>
#include <QProcess>

#include "platform/fs/HostPath.h"
#include "platform/fs/Platform.h"

namespace help {

namespace {
// Viewers of this program (one list per program or add-in library).
QList<QPointer<QProcess>>& viewers() {
    static QList<QPointer<QProcess>> list;
    return list;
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

QStringList ViewerArguments(const QString& helpFile, const QString& topic) {
    if (helpFile.isEmpty()) return {};
    QString cmd = fs::PlatformValue(QStringLiteral("Help"), QStringLiteral("Viewer")).trimmed();
    if (cmd.isEmpty()) cmd = QStringLiteral("xdg-open %1");
    QStringList args = QProcess::splitCommand(cmd);
    const QString file = fs::HostPath(helpFile);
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

bool ShowTopic(const QString& helpFile, const QString& topic) {
    if (helpFile.isEmpty() || !QFileInfo::exists(fs::HostPath(helpFile))) return false;
    QStringList args = ViewerArguments(helpFile, topic);
    if (args.isEmpty()) return false;
    prune();
    auto* p = new QProcess(QCoreApplication::instance());
    QString program = args.takeFirst();
    p->setProgram(program);
    p->setArguments(args);
    p->setProcessChannelMode(QProcess::ForwardedChannels);
    p->start();
    if (!p->waitForStarted(5000)) {
        p->deleteLater();
        return false;
    }
    viewers().append(p);
    return true;
}

bool ShowContext(const QString& helpFile, int contextId) {
    return ShowTopic(helpFile, contextId > 0 ? QString::number(contextId) : QString());
}

bool HtmlHelp(const QString& helpFile, int command, const QString& data) {
    switch (command) {
    case HH_DISPLAY_TOPIC: return ShowTopic(helpFile, data);
    case HH_HELP_CONTEXT: return ShowContext(helpFile, data.toInt());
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
