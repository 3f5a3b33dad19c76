// The next free job key (GetNewStrValue, type 0, both key columns, start
// AB000001) on a job database of AB000001 to AB100000 and 100,000 jobs of
// other stems, against the plain statements through SQLite's C API (each key
// column's range 'AB' to 'AC' walked on its index, the numeric test in C on
// the rows it gives, the folded keys in a hash set), in processor time: at
// most 1.25x (about 0.85x; twice its cost would not pass). Twice the AB
// jobs about double the time (at most 2.3x); twice the others barely change
// it (the constant prefix walks the key's index).
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <algorithm>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench/BenchTiming.h"
#include "host/jobdb.h"
#include "lib/mdlNewValue.h"
#include "platform/dao/Dao.h"
#include "platform/fs/HostPath.h"
#include "platform/rt/Text.h"

namespace {

void write(const QString& file, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

// A database of `ab` AB jobs and `others` jobs of 26 other stems.
void fill(const QString& host, int ab, int others) {
    QFile::remove(host);
    host::CreateJobDatabase(host);
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(host).constData(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO DATA (Filename, ProgramNumber) VALUES (?1, ?1)", -1, &s, nullptr);
    char key[32];
    for (int i = 1; i <= ab; ++i) {
        std::snprintf(key, sizeof key, "AB%06d", i);
        sqlite3_bind_text(s, 1, key, -1, SQLITE_TRANSIENT);
        sqlite3_step(s);
        sqlite3_reset(s);
    }
    for (int i = 0; i < others; ++i) {
        // stems BA..ZZ-like, never AB
        std::snprintf(key, sizeof key, "%c%c%07d", 'B' + i % 25, 'A' + (i / 25) % 26, i);
        sqlite3_bind_text(s, 1, key, -1, SQLITE_TRANSIENT);
        sqlite3_step(s);
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// The numeric test the suite's IsNumeric makes of a key, as C does it.
bool isNumber(const char* t) {
    if (!t || !*t) return false;
    char* end = nullptr;
    std::strtod(t, &end);
    while (end && *end == ' ') ++end;
    return end && *end == 0;
}

// The folded form of a key as bytes: ASCII lowered in place, other texts
// through the suite's fold.
std::string folded(const char* t, int n) {
    std::string k(t, size_t(n));
    bool ascii = true;
    for (char& c : k) {
        if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    }
    return ascii ? k : rt::TextKey(QString::fromUtf8(t, n)).toStdString();
}

// IncrementString on a key of ASCII letters and digits, in place.
void increment(std::string& v) {
    if (v.empty()) return;
    char& last = v.back();
    if ((last >= 'A' && last <= 'Y') || (last >= 'a' && last <= 'y')) {
        ++last;
    } else if (last == 'Z' || last == 'z') {
        v += last == 'Z' ? 'A' : 'a';
    } else if (last >= '0' && last <= '9') {
        size_t i = v.size();
        while (i > 0 && v[i - 1] == '9') v[--i] = '0';
        if (i > 0 && v[i - 1] >= '0' && v[i - 1] <= '9')
            ++v[i - 1];
        else
            v.insert(i, 1, '1');
    } else {
        v += 'A';
    }
}

QString plainNext(const QString& host, const QString& start) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(host).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::unordered_set<std::string> taken;
    taken.reserve(1 << 18);
    for (const char* sql : {"SELECT Filename FROM Data WHERE Filename > ?1 AND Filename < 'AC'",
                            "SELECT ProgramNumber FROM Data WHERE ProgramNumber > ?1 AND ProgramNumber < 'AC'"}) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        sqlite3_bind_text(s, 1, "AB", -1, SQLITE_STATIC);
        while (sqlite3_step(s) == SQLITE_ROW) {
            const char* t = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            if (!isNumber(t)) taken.insert(folded(t, sqlite3_column_bytes(s, 0)));
        }
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    std::string v = start.toStdString();
    auto lower = [](std::string k) {
        for (char& c : k)
            if (c >= 'A' && c <= 'Z') c = char(c + 32);
        return k;
    };
    do { increment(v); } while (taken.count(lower(v)));
    return QString::fromStdString(v);
}

struct Db {
    QString host, suite, want;
};

// A database file of its own per size, so that the sizes can be timed
// alternately too.
Db make(const QString& root, const QString& name, int ab, int others) {
    Db d{root + QStringLiteral("/D/") + name + QStringLiteral(".mdb"), QStringLiteral("D:\\") + name + QStringLiteral(".mdb"),
         QStringLiteral("AB%1").arg(ab + 1, 6, 10, QLatin1Char('0'))};
    fill(d.host, ab, others);
    return d;
}

std::function<void()> ours(const Db& d) {
    return [&d] {
        mdlNewValue::Source src;
        src.dbName = d.suite;
        src.settingsFile = QStringLiteral("D:\\Marbrin.ini");
        const QString v = mdlNewValue::GetNewStrValue(src, QStringLiteral("AB000001"), mdlNewValue::KeysBoth);
        if (v != d.want) std::printf("wrong proposal %s, expected %s\n", qPrintable(v), qPrintable(d.want));
    };
}

std::function<void()> plain(const Db& d) {
    return [&d] {
        const QString v = plainNext(d.host, QStringLiteral("AB000001"));
        if (v != d.want) std::printf("wrong plain proposal %s, expected %s\n", qPrintable(v), qPrintable(d.want));
    };
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    if (!tmp.isValid()) return 2;
    const QString root = tmp.path();
    write(root + QStringLiteral("/platform.ini"), QStringLiteral("[Drives]\r\nD=%1/D\r\n").arg(root).toUtf8());
    qputenv("NCSUITE_PLATFORM", QFile::encodeName(root + QStringLiteral("/platform.ini")));
    write(root + QStringLiteral("/D/Marbrin.ini"), "[MARBRIN]\r\nAutoValueType=0\r\nKeyValueUpperAndLowerCase=0\r\n");

    const Db one = make(root, QStringLiteral("One"), 100000, 100000);
    const Db twoAb = make(root, QStringLiteral("TwoAb"), 200000, 100000);
    const Db twoOthers = make(root, QStringLiteral("TwoOthers"), 100000, 200000);
    // the first open of a file made outside the layer rebuilds its text indexes
    for (const Db* d : {&one, &twoAb, &twoOthers}) ours (*d)();
    // Every side in the same turns, on processor time.
    auto cpu = [](std::function<void()> f) { return [f = std::move(f)] { return bench::CpuMs(f); }; };
    const std::vector<double> m =
        bench::TakeTurns({cpu(ours(one)), cpu(plain(one)), cpu(ours(twoAb)), cpu(plain(twoAb)), cpu(ours(twoOthers))}, 7);
    bool ok = bench::Report("GetNewStrValue, 100,000 AB jobs vs C API", {m[0], m[1]}, 1.25);
    ok = bench::Report("200,000 vs 100,000 AB jobs", {m[2], m[0]}, 2.3) && ok;
    // for comparison: how the plain work itself grows
    const bench::Paired plainGrowth{m[3], m[1]};
    std::printf("%-44s %9.3f ms  baseline %9.3f ms  ratio %5.2f  (no limit)\n", "C API alone: 200,000 vs 100,000 AB jobs",
                plainGrowth.ours, plainGrowth.base, plainGrowth.ours / plainGrowth.base);
    ok = bench::Report("200,000 vs 100,000 other jobs", {m[4], m[0]}, 1.25) && ok;
    return ok ? 0 : 1;
}
