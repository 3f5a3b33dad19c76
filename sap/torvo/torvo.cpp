// Stand-in for the NC programming system as Gastrell starts it:
//   torvo -D <job folder> -S <name> [-C <country>] [options]
// It reads <name>.cmd, answers in <name>.ini ([PARAMETER] cmd, err), leaves
// <name>.vdm beside it and <name>.nc (and on request a .dat list) in the
// command file's DirNc, and appends what it did to a record file.
//
// Options (each also a key of an INI script, section "<TmpFilename>/<TmpMachine>",
// "<TmpMachine>" or "*", the first that exists; options win):
//   --cmd N  --err TEXT  --sleep MS  --hang  --window  --dat  --no-output
//   --record FILE (else NCSUITE_TORVO_RECORD)  --script FILE (else NCSUITE_TORVO_SCRIPT)
// The .dat list names <name>_1.nc relative to itself and <DirNc>\<name>_2.nc;
// a script's datline=TEXT adds a line of its own.
// SIGTERM: recorded, exit code 99.
#include <signal.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/fs/HostPath.h"
#include "platform/ui/FormScript.h"

namespace {

volatile sig_atomic_t g_term = 0;
void onTerm(int) { g_term = 1; }

QString g_record;

void record(const QByteArray& line) {
    if (g_record.isEmpty()) return;
    QFile f(g_record);
    if (f.open(QIODevice::Append)) f.write(line);
}

QString hostPath(const QString& p) {
    if (p.size() >= 2 && p[1] == u':') {
        const QString h = fs::HostPath(p);
        if (!h.isEmpty()) return h;
    }
    QString s = p;
    return s.replace(u'\\', u'/');
}

class TorvoWindow : public QWidget {
public:
    TorvoWindow() {
        setWindowTitle(QStringLiteral("Torvo"));
        resize(420, 160);
        auto* l = new QVBoxLayout(this);
        label_ = new QLabel(QStringLiteral("Waiting for commands"), this);
        l->addWidget(label_);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        for (const QChar c : e->text()) {
            record("char: " + QByteArray::number(c.unicode()) + '\n');
            typed_ += c;
        }
        label_->setText(typed_);
    }

private:
    QLabel* label_;
    QString typed_;
};

} // namespace

int main(int argc, char** argv) {
    // Before anything slow, so an early SIGTERM is recorded too.
    ::signal(SIGTERM, onTerm);
    if (const int rc = ui::PreparePlatform("torvo")) return rc;
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    g_record = qEnvironmentVariable("NCSUITE_TORVO_RECORD");
    QString script = qEnvironmentVariable("NCSUITE_TORVO_SCRIPT");
    QString dir, name;
    QHash<QString, QString> opts;
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args[i];
        auto next = [&] { return i + 1 < args.size() ? args[++i] : QString(); };
        if (a == QStringLiteral("-D"))
            dir = next();
        else if (a == QStringLiteral("-S"))
            name = next();
        else if (a == QStringLiteral("-C"))
            next();
        else if (a == QStringLiteral("--record"))
            g_record = next();
        else if (a == QStringLiteral("--script"))
            script = next();
        else if (a == QStringLiteral("--cmd") || a == QStringLiteral("--err") || a == QStringLiteral("--sleep"))
            opts[a.mid(2)] = next();
        else if (a.startsWith(QStringLiteral("--")))
            opts[a.mid(2)] = QStringLiteral("1");
    }
    QByteArray rec = "--- torvo\n";
    for (const QString& a : args) rec += "arg: " + a.toUtf8() + '\n';
    rec += "cwd: " + QDir::currentPath().toUtf8() + '\n';
    const QString folder = dir.isEmpty() ? QDir::currentPath() : hostPath(dir);
    const QString base = QFileInfo(hostPath(name)).completeBaseName().isEmpty() ? name : QFileInfo(hostPath(name)).fileName();
    QByteArray cmd;
    {
        QFile f(folder + u'/' + base + QStringLiteral(".cmd"));
        if (f.open(QIODevice::ReadOnly)) cmd = f.readAll();
    }
    rec += "cmdfile: " + QByteArray::number(cmd.size()) + " bytes\n" + cmd + "\nend cmdfile\n";
    record(rec);

    QHash<QString, QString> values;
    for (const QByteArray& raw : cmd.split('\n')) {
        const QString line = QString::fromLatin1(raw).trimmed();
        const int eq = line.indexOf(u'=');
        if (eq > 0) values.insert(line.left(eq).toLower(), line.mid(eq + 1));
    }
    if (!script.isEmpty()) {
        // Sections by name, keys lower-cased.
        QHash<QString, QHash<QString, QString>> sections;
        QFile f(script);
        if (f.open(QIODevice::ReadOnly)) {
            QString section;
            for (const QByteArray& raw : f.readAll().split('\n')) {
                const QString line = QString::fromUtf8(raw).trimmed();
                if (line.startsWith(u'[') && line.endsWith(u']'))
                    section = line.mid(1, line.size() - 2).toLower();
                else if (line.indexOf(u'=') > 0)
                    sections[section].insert(line.section(u'=', 0, 0).trimmed().toLower(), line.section(u'=', 1).trimmed());
            }
        }
        const QString job = values.value(QStringLiteral("tmpfilename")), machine = values.value(QStringLiteral("tmpmachine"));
        for (const QString& group : {job + u'/' + machine, machine, QStringLiteral("*")}) {
            const auto it = sections.constFind(group.toLower());
            if (it == sections.constEnd()) continue;
            for (auto k = it->begin(); k != it->end(); ++k)
                if (!opts.contains(k.key())) opts[k.key()] = k.value();
            break;
        }
    }

    auto finish = [&](int code) {
        if (!opts.contains(QStringLiteral("no-output"))) {
            QFile a(folder + u'/' + base + QStringLiteral(".ini"));
            if (a.open(QIODevice::WriteOnly))
                a.write("[PARAMETER]\r\ncmd=" + opts.value(QStringLiteral("cmd"), QStringLiteral("1")).toUtf8() +
                        "\r\nerr=" + opts.value(QStringLiteral("err")).toUtf8() + "\r\n");
            QFile v(folder + u'/' + base + QStringLiteral(".vdm"));
            if (v.open(QIODevice::WriteOnly)) v.write("VDM " + base.toUtf8() + "\r\n");
            const QString nc = hostPath(values.value(QStringLiteral("dirnc")));
            if (!nc.isEmpty()) {
                QFile n(nc + u'/' + base + QStringLiteral(".nc"));
                if (n.open(QIODevice::WriteOnly)) n.write("%\r\nO" + base.toUtf8() + "\r\nM30\r\n%\r\n");
                if (opts.contains(QStringLiteral("dat"))) {
                    QFile extra(nc + u'/' + base + QStringLiteral("_1.nc"));
                    if (extra.open(QIODevice::WriteOnly)) extra.write("%\r\nM30\r\n");
                    // one entry relative to the list, one absolute, and any line the script adds
                    QFile second(nc + u'/' + base + QStringLiteral("_2.nc"));
                    if (second.open(QIODevice::WriteOnly)) second.write("%\r\nM30\r\n");
                    QByteArray list = base.toUtf8() + "_1.nc\r\n\"" + values.value(QStringLiteral("dirnc")).toUtf8() + '\\' +
                                      base.toUtf8() + "_2.nc\"\r\n";
                    if (opts.contains(QStringLiteral("datline"))) list += opts.value(QStringLiteral("datline")).toUtf8() + "\r\n";
                    QFile d(nc + u'/' + base + QStringLiteral(".dat"));
                    if (d.open(QIODevice::WriteOnly)) d.write(list);
                }
            }
        }
        record("exit: " + QByteArray::number(code) + '\n');
        app.exit(code);
    };

    QTimer term;
    QObject::connect(&term, &QTimer::timeout, [&] {
        if (!g_term) return;
        record("terminated\nexit: 99\n");
        app.exit(99);
    });
    term.start(10);

    std::unique_ptr<TorvoWindow> window;
    if (opts.contains(QStringLiteral("window"))) {
        window = std::make_unique<TorvoWindow>();
        window->show();
    }
    if (!opts.contains(QStringLiteral("hang")))
        QTimer::singleShot(opts.value(QStringLiteral("sleep")).toInt(), [&] { finish(0); });
    return app.exec();
}
