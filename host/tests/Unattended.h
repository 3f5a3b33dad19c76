#pragma once
// Programs run as a scheduler runs them: a fresh sample installation, no
// display, an optional window script, a deadline, and the process ended by
// its id when it outlives the deadline.
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include "platform/dao/Dao.h"
#include "platform/testkit/BuildPaths.h"
#include "platform/testkit/TestKit.h"

namespace unattended {

struct Run {
    int code = -1;      // exit code; -1 when it crashed or was ended at the deadline
    bool ended = false; // ended of itself before the deadline
    qint64 ms = 0;
    QString output; // standard output and error
    QString log;    // the window script's log
};

// A sample installation of `jobhost init`.
class Sample {
public:
    Sample() {
        install_ = dir_.File("inst");
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("NCSUITE_PLATFORM");
        p.setProcessEnvironment(env);
        p.start(testkit::Built(JOBHOST_EXE), {"init", install_});
        ok_ = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (!ok_) error_ = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    }
    bool Ok() const { return ok_; }
    QString Error() const { return error_; }
    QString Install() const { return install_; }
    QString Platform() const { return install_ + "/platform.ini"; }
    // Host path of a path on the sample's drive D.
    QString D(const QString& rel) const { return install_ + "/D/" + QString(rel).replace('\\', '/'); }
    QString File(const QString& rel) const { return dir_.File(rel); }
    QString Write(const QString& rel, const QByteArray& bytes) const { return dir_.Write(rel, bytes); }

    // The rows of a query on the sample's job database, cells joined by "|".
    QStringList Rows(const QString& sql) const {
        const QByteArray before = qgetenv("NCSUITE_PLATFORM");
        qputenv("NCSUITE_PLATFORM", Platform().toUtf8());
        QStringList out;
        {
            auto db = dao::DBEngine().OpenDatabase("D:\\Marbrin\\Jobs.mdb", false, true);
            auto rs = db->OpenRecordset(sql, dao::dbOpenSnapshot);
            for (; !rs->EOF_(); rs->MoveNext()) {
                QStringList cells;
                for (int i = 0; i < rs->GetFields().Count(); ++i) {
                    const rt::Variant v = rs->Fields(i).Value();
                    cells << (v.IsNull() ? QStringLiteral("<Null>") : v.ToString());
                }
                out << cells.join('|');
            }
            rs->Close();
            db->Close();
        }
        dao::CloseIdleConnections();
        qputenv("NCSUITE_PLATFORM", before);
        return out;
    }

private:
    testkit::TempDir dir_;
    QString install_, error_;
    bool ok_ = false;
};

// Runs a program of the build on the sample with no display; a script (its
// lines) is played through NCSUITE_UI_SCRIPT.
inline Run RunProgram(const Sample& s, const QString& exe, const QStringList& args, const QString& script = {},
                      const QProcessEnvironment& extra = {}, int deadlineMs = 90000) {
    static int serial = 0;
    ++serial;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("NCSUITE_UI_SCRIPT");
    env.remove("NCSUITE_UI_LOG");
    env.insert("NCSUITE_PLATFORM", s.Platform());
    QString log;
    if (!script.isNull()) {
        env.insert("NCSUITE_UI_SCRIPT", s.Write(QString("run%1.ui").arg(serial), script.toUtf8()));
        log = s.File(QString("run%1.log").arg(serial));
        env.insert("NCSUITE_UI_LOG", log);
    }
    // An empty value removes the variable (no Qt platform chosen).
    for (const QString& k : extra.keys())
        if (extra.value(k).isEmpty())
            env.remove(k);
        else
            env.insert(k, extra.value(k));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    p.start(exe, args);
    Run r;
    if (!p.waitForStarted(30000)) {
        r.output = "could not start " + exe;
        return r;
    }
    r.ended = p.waitForFinished(deadlineMs);
    r.ms = clock.elapsed();
    if (!r.ended) {
        p.kill(); // by its process id
        p.waitForFinished(30000);
    }
    r.code = r.ended && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.output = QString::fromLocal8Bit(p.readAll());
    if (!log.isEmpty()) r.log = QString::fromUtf8(testkit::ReadAll(log));
    return r;
}

} // namespace unattended
