#include "platform/testkit/TestKit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QWidget>
#include <cstdlib>
#include <gtest/gtest.h>

#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

namespace testkit {

int ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const rt::Error& e) { return e.Number(); }
    return 0;
}

TempDir::TempDir() : dir_(std::make_unique<QTemporaryDir>()) {}
QString TempDir::Path() const { return dir_->path(); }
QString TempDir::File(const QString& rel) const { return dir_->path() + QLatin1Char('/') + rel; }

QString TempDir::Write(const QString& rel, const QByteArray& bytes) const {
    QString p = File(rel);
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
    f.write(bytes);
    return p;
}

QString TempDir::WriteAnsi(const QString& rel, const QString& text) const {
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return Write(rel, rt::ToAnsi(t));
}

QString TempDir::Mkdir(const QString& rel) const {
    QString p = File(rel);
    QDir().mkpath(p);
    return p;
}

QByteArray ReadAll(const QString& hostPath) {
    QFile f(hostPath);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

QString ReadAnsi(const QString& hostPath) { return rt::FromAnsi(ReadAll(hostPath)); }

PlatformSettings::PlatformSettings(const TempDir& dir, const QString& iniText) {
    const char* prev = std::getenv("NCSUITE_PLATFORM");
    hadPrevious_ = prev != nullptr;
    if (prev) previous_ = prev;
    file_ = dir.WriteAnsi(QStringLiteral("platform.ini"), iniText);
    qputenv("NCSUITE_PLATFORM", file_.toLocal8Bit());
}

PlatformSettings::~PlatformSettings() {
    if (hadPrevious_)
        qputenv("NCSUITE_PLATFORM", previous_);
    else
        qunsetenv("NCSUITE_PLATFORM");
}

void PlatformSettings::Append(const QString& iniText) const {
    QFile f(file_);
    if (f.open(QIODevice::Append)) {
        QString t = iniText;
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        f.write(rt::ToAnsi(t));
    }
}

ScriptedPrompterScope::ScriptedPrompterScope() : p_(std::make_shared<rt::ScriptedPrompter>()), previous_(rt::GetPrompter()) {
    rt::SetPrompter(p_);
}

ScriptedPrompterScope::~ScriptedPrompterScope() {
    rt::SetPrompter(previous_);
    // A dialog nobody queued an answer for is a failure of the test.
    for (const QString& u : p_->unexpected) ADD_FAILURE() << "unexpected dialog: " << u.toStdString();
}

QString SaveScreenshot(QWidget* w, const QString& name) {
    QByteArray dir = qgetenv("NCSUITE_SCREENSHOTS");
    if (dir.isEmpty() || !w) return {};
    QDir().mkpath(QString::fromLocal8Bit(dir));
    QString p = QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + QStringLiteral(".png");
    w->grab().save(p, "PNG");
    return p;
}

} // namespace testkit
