// Stand-in for a Mastercam program file: started as
//   <program> <configuration file> [<document>]
// it writes what it was started with and the NC folder item (414) of its
// configuration file to "<program without extension>.log" beside itself,
// then ends. Paths in the suite's form go through the platform settings'
// drive table (NCSUITE_PLATFORM).
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "platform/fs/HostPath.h"
#include "platform/rt/Text.h"

namespace {

QString ncFolderItem(const QString& cfg) {
    QFile f(fs::HostPath(cfg));
    if (cfg.isEmpty() || !f.open(QIODevice::ReadOnly)) return QStringLiteral("(no configuration file)");
    for (const QString& line : rt::FromAnsi(f.readAll()).split(QStringLiteral("\r\n"))) {
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1String("414")) && !(t.size() > 3 && (t[3].isDigit())) && t.contains(QLatin1String("? ")))
            return t.mid(t.indexOf(QLatin1String("? ")) + 2);
    }
    return QStringLiteral("(no item 414)");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString base = QFileInfo(app.applicationFilePath()).absoluteFilePath();
    if (base.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) base.chop(4);
    QFile log(base + QStringLiteral(".log"));
    if (!log.open(QIODevice::Append)) return 1;
    QString text = QStringLiteral("started with:");
    for (const QString& a : args) text += QStringLiteral(" [") + a + u']';
    text += QStringLiteral("\nNC folder (item 414): ") + ncFolderItem(args.value(0)) + u'\n';
    log.write(text.toUtf8());
    return 0;
}
