#pragma once
// Small fixtures for the suite's tests.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "platform/rt/Prompter.h"

class QWidget;

namespace testkit {

// The runtime error number the call raises; 0 when it raises none.
int ErrorOf(const std::function<void()>& f);

// A temporary folder removed at the end of the test.
class TempDir {
public:
    TempDir();
    QString Path() const;                   // host path, no trailing "/"
    QString File(const QString& rel) const; // Path() + "/" + rel
    // Writes bytes, creating parent folders; returns the host path.
    QString Write(const QString& rel, const QByteArray& bytes) const;
    // Writes text as Windows-1252 with CR LF line ends.
    QString WriteAnsi(const QString& rel, const QString& text) const;
    QString Mkdir(const QString& rel) const;

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

QByteArray ReadAll(const QString& hostPath);
QString ReadAnsi(const QString& hostPath);

// Points the platform settings (NCSUITE_PLATFORM) at a fresh file inside the
// given folder for the life of the object; restores the previous value.
class PlatformSettings {
public:
    explicit PlatformSettings(const TempDir& dir, const QString& iniText = {});
    ~PlatformSettings();
    QString File() const { return file_; }
    void Append(const QString& iniText) const;

private:
    QString file_;
    QByteArray previous_;
    bool hadPrevious_ = false;
};

// Installs a scripted prompter for the life of the object; a dialog that
// appears without a queued answer fails the test (unless AllowUnexpected).
class ScriptedPrompterScope {
public:
    ScriptedPrompterScope();
    ~ScriptedPrompterScope();
    rt::ScriptedPrompter& operator*() { return *p_; }
    rt::ScriptedPrompter* operator->() { return p_.get(); }

private:
    std::shared_ptr<rt::ScriptedPrompter> p_;
    std::shared_ptr<rt::Prompter> previous_;
};

// Saves a PNG of the widget under the build's screenshots folder.
QString SaveScreenshot(QWidget* w, const QString& name);

} // namespace testkit
