// Stand-in of the machine maker's order generator library, laid beside the
// add-in as an installation lays the maker's file. It reads the order
// description file, checks the programs it lists and writes the machine
// order file: one program a line.
//
//   NCSUITE_ORDERGEN_LOG     file to which each call appends
//                            "generate <path> <argument 2>" and the
//                            description file's lines as read
//   NCSUITE_ORDERGEN_RESULT  the number returned instead of 1
//
// Returns 1 when the order file was written, 0 when the description file or
// a listed program is missing or the order file cannot be written. Paths
// go through the suite's drive table.
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/fs/HostPath.h"
#include "platform/rt/Text.h"

namespace {

void logLine(const QByteArray& line) {
    const QByteArray file = qgetenv("NCSUITE_ORDERGEN_LOG");
    if (file.isEmpty()) return;
    QFile f(QString::fromLocal8Bit(file));
    if (f.open(QIODevice::WriteOnly | QIODevice::Append)) f.write(line + '\n');
}

QString unquoted(QString v) {
    v = v.trimmed();
    if (v.size() >= 2 && ((v.front() == u'"' && v.back() == u'"') || (v.front() == u'\'' && v.back() == u'\'')))
        v = v.mid(1, v.size() - 2);
    return v;
}

int finish(int ok) {
    if (!ok) return 0;
    const QByteArray r = qgetenv("NCSUITE_ORDERGEN_RESULT");
    return r.isEmpty() ? 1 : static_cast<int>(std::strtol(r.constData(), nullptr, 10));
}

} // namespace

extern "C" __attribute__((visibility("default"))) int generate(char* path, int32_t flags) {
    const QString description = rt::FromAnsi(QByteArray(path));
    logLine("generate " + QByteArray(path) + ' ' + QByteArray::number(flags));
    QFile f(fs::HostPath(description));
    if (!f.open(QIODevice::ReadOnly)) {
        logLine("missing " + QByteArray(path));
        return 0;
    }
    QString orderFile, section;
    QList<QPair<int, QString>> programs;
    for (QByteArray raw : f.readAll().split('\n')) {
        if (raw.endsWith('\r')) raw.chop(1);
        if (raw.isEmpty()) continue;
        logLine(raw);
        const QString line = rt::FromAnsi(raw).trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2).trimmed().toLower();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) continue;
        const QString key = line.left(eq).trimmed(), value = unquoted(line.mid(eq + 1));
        if (section == QLatin1String("common") && key.compare(QLatin1String("OrderFile"), Qt::CaseInsensitive) == 0)
            orderFile = value;
        bool number = false;
        const int n = key.toInt(&number);
        if (section == QLatin1String("program") && number) programs.append({n, value});
    }
    // Keys 1, 2, ... in turn: the first gap ends the list.
    QList<QString> listed;
    for (int want = 1;; ++want) {
        auto it = std::find_if(programs.begin(), programs.end(), [want](const auto& p) { return p.first == want; });
        if (it == programs.end()) break;
        listed << it->second;
    }
    if (orderFile.isEmpty() || listed.isEmpty()) return 0;
    QByteArray out;
    for (const QString& program : listed) {
        if (!QFileInfo(fs::HostPath(program)).isFile()) {
            logLine("missing " + rt::ToAnsi(program));
            return 0;
        }
        out += rt::ToAnsi(program) + "\r\n";
    }
    QFile order(fs::HostPath(orderFile));
    if (!order.open(QIODevice::WriteOnly | QIODevice::Truncate) || order.write(out) != out.size()) {
        logLine("cannot write " + rt::ToAnsi(orderFile));
        return 0;
    }
    logLine("wrote " + rt::ToAnsi(orderFile));
    return finish(1);
}
