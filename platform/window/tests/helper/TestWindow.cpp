// A test window program: shows top-level windows with chosen titles and
// logs what reaches them, for tests that drive real windows of another
// process (under Xvfb, Qt on its xcb platform). Copies of it under other
// file names stand in for outside programs.
//
// Environment:
//   NCSUITE_TESTWINDOW_LOG     file the log lines are appended to
//   NCSUITE_TESTWINDOW_TITLES  window titles separated by "|"; default one
//                              window "<program name> - <first argument's
//                              file name>" (without arguments the name alone)
//   NCSUITE_TESTWINDOW_MINIMIZED  1-based numbers of windows shown minimised ("1,3")
//   NCSUITE_WINDOW_STYLE       the start's window style: 0 hidden, 2 and 6
//                              minimised, 3 maximised, else normal
// Log lines: "[<argument>]" each, "style <hint>", "pid <pid>", then
// "window <n> <id> <title>" once a window is shown, "drop <n> <uri>" per
// dropped URI, "key <n> <Qt key> <modifiers> <text>" per key press (text with
// \n, \r, \t and \\ escaped).
// Standard input takes "minimize <n>", "title <n> <text>" and "quit".
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <cstdio>
#include <unistd.h>

namespace {

void logLine(const QString& line) {
    const QString file = qEnvironmentVariable("NCSUITE_TESTWINDOW_LOG");
    if (file.isEmpty()) return;
    QFile f(file);
    if (f.open(QIODevice::Append)) f.write(line.toUtf8() + '\n');
}

QString escaped(const QString& text) {
    QString out;
    for (QChar c : text) {
        if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c == u'\\')
            out += QStringLiteral("\\\\");
        else
            out += c;
    }
    return out;
}

class TestWindow : public QWidget {
public:
    TestWindow(int number, const QString& title) : number_(number) {
        setWindowTitle(title);
        setAcceptDrops(true);
        setFocusPolicy(Qt::StrongFocus);
        resize(360, 160);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0xf4, 0xf4, 0xf0));
        p.drawText(rect().adjusted(12, 12, -12, -12), Qt::AlignLeft | Qt::AlignTop,
                   QStringLiteral("%1\nwindow %2\n%3").arg(windowTitle()).arg(number_).arg(last_));
    }
    void showEvent(QShowEvent*) override {
        if (!announced_) logLine(QStringLiteral("window %1 %2 %3").arg(number_).arg(winId()).arg(windowTitle()));
        announced_ = true;
    }
    void keyPressEvent(QKeyEvent* e) override {
        logLine(QStringLiteral("key %1 %2 %3 %4")
                    .arg(number_)
                    .arg(e->key())
                    .arg(static_cast<int>(e->modifiers()))
                    .arg(escaped(e->text())));
        last_ += escaped(e->text());
        update();
    }
    void dragEnterEvent(QDragEnterEvent* e) override {
        if (e->mimeData()->hasUrls()) e->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* e) override {
        if (e->mimeData()->hasUrls()) e->acceptProposedAction();
    }
    void dropEvent(QDropEvent* e) override {
        for (const QUrl& u : e->mimeData()->urls()) logLine(QStringLiteral("drop %1 %2").arg(number_).arg(u.toString()));
        e->acceptProposedAction();
    }

private:
    int number_;
    bool announced_ = false;
    QString last_;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    for (const QString& a : args) logLine(QStringLiteral("[%1]").arg(a));
    const QString style = qEnvironmentVariable("NCSUITE_WINDOW_STYLE");
    logLine(QStringLiteral("style ") + style);
    logLine(QStringLiteral("pid %1").arg(QCoreApplication::applicationPid()));

    QStringList titles = qEnvironmentVariable("NCSUITE_TESTWINDOW_TITLES").split(u'|', Qt::SkipEmptyParts);
    if (titles.isEmpty()) {
        const QString name = QFileInfo(app.applicationFilePath()).fileName();
        titles << (args.isEmpty() ? name : name + QStringLiteral(" - ") + QFileInfo(args.first()).fileName());
    }
    QList<int> minimized;
    for (const QString& n : qEnvironmentVariable("NCSUITE_TESTWINDOW_MINIMIZED").split(u',', Qt::SkipEmptyParts))
        minimized << n.trimmed().toInt();

    QList<TestWindow*> windows;
    for (int i = 0; i < titles.size(); ++i) {
        auto* w = new TestWindow(i + 1, titles[i]);
        w->move(40 + 60 * i, 40 + 60 * i);
        windows << w;
        if (style == u"0") continue;
        if (style == u"2" || style == u"6" || minimized.contains(i + 1))
            w->showMinimized();
        else if (style == u"3")
            w->showMaximized();
        else
            w->show();
    }

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buf[512];
        const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            input.setEnabled(false); // no more commands; the windows stay
            return;
        }
        pending.append(buf, n);
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(nl)).trimmed();
            pending.remove(0, nl + 1);
            const QString verb = line.section(u' ', 0, 0);
            const int number = line.section(u' ', 1, 1).toInt();
            TestWindow* w = number >= 1 && number <= windows.size() ? windows[number - 1] : nullptr;
            if (verb == u"quit")
                app.quit();
            else if (verb == u"minimize" && w)
                w->showMinimized();
            else if (verb == u"title" && w)
                w->setWindowTitle(line.section(u' ', 2));
        }
    });
    const int rc = app.exec();
    qDeleteAll(windows);
    return rc;
}
