// XML table files and resource texts against the plain work underneath:
//  - XmlReadTable of 10,000, 40,000 and 160,000 six-field records <= 2.5 x
//    parsing the file with pugixml, at every size;
//  - XmlWriteTable of them <= 2 x parsing the file with pugixml and saving it
//    safely (a temporary file, fsync, rename), at every size;
//  - both grow with the file as pugixml does (the ratio at 16 x the records
//    at most 1.3 x the ratio at 1 x);
//  - clsResStrs::Load of 5,000 keys <= 2 x reading and decoding the file's lines;
//  - Item by key grows with the logarithm of the store size.
// Prints the times and ratios; exits non-zero when a ratio is missed.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <malloc.h>
#include <fcntl.h>
#include <pugixml.hpp>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "bench/BenchTiming.h"
#include "lib/clsRecordCollection.h"
#include "lib/clsResStrs.h"
#include "lib/mdlXml.h"
#include "platform/rt/Text.h"

namespace {

class clsBenchProgram : public clsRecord {
public:
    clsBenchProgram() : clsRecord(Fields()) {}
    static const Schema& Fields() {
        static const Schema s({{"Key", rt::VarType::String},
                               {"ProgramType", rt::VarType::String},
                               {"Path", rt::VarType::String},
                               {"WinStyle", rt::VarType::Integer},
                               {"Title", rt::VarType::String},
                               {"ClassName", rt::VarType::String}});
        return s;
    }
};

class clsBenchPrograms : public clsRecordsOf<clsBenchProgram> {
public:
    clsBenchPrograms() : clsRecordsOf(QStringLiteral("Programs"), QStringLiteral("Key")) {}
};

// Keys in key order (as the dump writes them) or shuffled.
QByteArray resourceFile(int keys, bool sorted) {
    QStringList lines;
    for (int i = 0; i < keys; ++i)
        lines << QStringLiteral("frmForm%1.cmdButton%2.Caption=Caption number %3 with some words \u00e4")
                     .arg(i / 40)
                     .arg(i % 40)
                     .arg(i);
    if (sorted)
        std::sort(lines.begin(), lines.end(), [](const QString& a, const QString& b) {
            return rt::TextCompare(a.section(u'=', 0, 0), b.section(u'=', 0, 0)) < 0;
        });
    else
        std::shuffle(lines.begin(), lines.end(), *QRandomGenerator::global());
    return rt::ToAnsi(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

// What any reader of the file has to do: read it, decode it, cut it in lines.
QStringList readLines(const QString& file) {
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    const QString text = rt::FromAnsi(f.readAll());
    return text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

} // namespace

int main(int argc, char** argv) {
    // The allocator keeps what it was given. By default glibc hands large
    // blocks back to the system and takes them again on the next run, and on
    // the virtual machines this runs on a fresh page costs some 20 us: the
    // ratios would then tell on which side of glibc's thresholds each side's
    // memory happens to lie, not how much work it does.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    bool ok = true;
    const int runs = 15;

    // ---- XML table file ---------------------------------------------------------
    // The writer is timed on real changes: it writes two lists in turn whose
    // titles differ in every record.
    auto fill = [](clsBenchPrograms& programs, int records, const QString& edition) {
        for (int i = 0; i < records; ++i) {
            auto p = programs.NewObject();
            p->SetProperty("Key", QStringLiteral("Program%1").arg(i, 6, 10, QLatin1Char('0')));
            p->SetProperty("ProgramType", QStringLiteral("Word"));
            p->SetProperty("Path", QStringLiteral("\"C:\\Program Files\\Office\\winword.exe\" /n \"$(FullFile)\""));
            p->SetProperty("WinStyle", i % 7);
            p->SetProperty("Title", QStringLiteral("Document %1 - Word %2").arg(i).arg(edition));
            p->SetProperty("ClassName", QStringLiteral("Word.Application"));
            programs.Add(p);
        }
    };
    struct XmlRatios {
        double read, write;
    };
    std::vector<XmlRatios> ratios;
    const int sizes[] = {10000, 40000, 160000};
    for (const int records : sizes) {
        const int xmlRuns = records <= 10000 ? runs : records <= 40000 ? 9 : 5;
        const QString xmlFile = tmp.filePath(QStringLiteral("Progams%1.xml").arg(records));
        clsBenchPrograms one, two;
        fill(one, records, QStringLiteral("2019"));
        fill(two, records, QStringLiteral("2021"));
        if (!mdlXml::XmlWriteTable(xmlFile, QStringLiteral("Programs"), one)) return 2;
        const QByteArray path8 = QFile::encodeName(xmlFile);
        const QByteArray copy8 = QFile::encodeName(tmp.filePath(QStringLiteral("copy.xml")));
        const QByteArray temp8 = QFile::encodeName(tmp.filePath(QStringLiteral("copy.xml.tmp")));

        auto parse = [&] {
            pugi::xml_document d;
            d.load_file(path8.constData());
        };
        // What a careful program does to replace a file: a temporary file,
        // flushed to disk, renamed over the old one.
        auto parseSave = [&] {
            pugi::xml_document d;
            d.load_file(path8.constData());
            FILE* f = std::fopen(temp8.constData(), "wb");
            pugi::xml_writer_file w(f);
            d.save(w, "", pugi::format_raw | pugi::format_no_declaration);
            std::fflush(f);
            ::fsync(::fileno(f));
            std::fclose(f);
            std::rename(temp8.constData(), copy8.constData());
        };
        int read = 0;
        auto ourRead = [&] {
            // A new stamp each round: the reader keeps parsed files while they
            // are unchanged, and what is measured here is the parse.
            ::utimensat(AT_FDCWD, path8.constData(), nullptr, 0);
            clsBenchPrograms back;
            mdlXml::XmlReadTable(xmlFile, QStringLiteral("Programs"), back);
            read = back.Count();
        };
        bool flip = false, written = true;
        auto ourWrite = [&] {
            flip = !flip;
            written &= mdlXml::XmlWriteTable(xmlFile, QStringLiteral("Programs"), flip ? two : one);
        };
        const bench::Paired readTimes = bench::PairedMedianMs(ourRead, parse, xmlRuns);
        if (read != records) {
            std::printf("XmlReadTable read %d records\n", read);
            return 2;
        }
        const bench::Paired writeTimes = bench::PairedMedianMs(ourWrite, parseSave, xmlRuns);
        if (!written) return 2;
        std::printf("XML table file: %lld bytes, %d records of 6 fields\n", static_cast<long long>(QFile(xmlFile).size()),
                    records);
        ok &= bench::Report("XmlReadTable vs pugixml parse", readTimes, 2.5);
        ok &= bench::Report("XmlWriteTable vs pugixml parse + safe save", writeTimes, 2.0);
        ratios.push_back({readTimes.ours / readTimes.base, writeTimes.ours / writeTimes.base});
        if (records == 10000) {
            // For scale: a direct pugixml reader filling the same records by position.
            auto direct = [&] {
                pugi::xml_document d;
                d.load_file(path8.constData());
                clsBenchPrograms back;
                for (pugi::xml_node r = d.document_element().child("Table").first_child(); r; r = r.next_sibling()) {
                    if (r.type() != pugi::node_element) continue;
                    auto p = back.NewObject();
                    int i = 0;
                    for (pugi::xml_node f = r.first_child(); f && i < 6; f = f.next_sibling(), ++i)
                        p->SetFieldValue(i, rt::Variant(QString::fromUtf8(f.child_value())));
                    back.Add(p);
                }
            };
            const bench::Paired d = bench::PairedMedianMs(ourRead, direct, xmlRuns);
            std::printf("%-44s %9.3f ms  (XmlReadTable / direct = %.2f, for information)\n",
                        "direct pugixml reader into the same records", d.base, d.ours / d.base);
        }
    }
    // Linear: 16 times the records cost at most 1.3 times the ratio at 1 x.
    ok &= bench::Report("XmlReadTable ratio, 16 x vs 1 x the records", {ratios[2].read, ratios[0].read}, 1.3, "x ");
    ok &= bench::Report("XmlWriteTable ratio, 16 x vs 1 x the records", {ratios[2].write, ratios[0].write}, 1.3, "x ");

    // ---- resource texts ---------------------------------------------------------
    for (const bool sorted : {true, false}) {
        const QString resFile = tmp.filePath(sorted ? QStringLiteral("sorted.044") : QStringLiteral("shuffled.044"));
        QFile f(resFile);
        f.open(QIODevice::WriteOnly);
        f.write(resourceFile(5000, sorted));
        f.close();
        qsizetype lines = 0;
        clsResStrs store;
        const bench::Paired t =
            bench::PairedMedianMs([&] { store.Load(resFile); }, [&] { lines = readLines(resFile).size(); }, runs * 3);
        if (store.Count() != 5000 || lines != 5000) return 2;
        ok &= bench::Report(sorted ? "clsResStrs.Load, 5000 keys in key order" : "clsResStrs.Load, 5000 keys shuffled", t, 2.0);
    }

    // ---- look-up by key -----------------------------------------------------------
    // A store of n keys and 2,000 random probes of them; both sizes are timed
    // alternately.
    struct Lookup {
        clsResStrs store;
        QStringList probe;
        qsizetype sink = 0;
        void Run() {
            for (const QString& k : probe) sink += store.Item(k).size();
        }
    };
    auto makeLookup = [&](Lookup& l, int keys) {
        const QString resFile = tmp.filePath(QStringLiteral("n%1.044").arg(keys));
        QFile f(resFile);
        f.open(QIODevice::WriteOnly);
        f.write(resourceFile(keys, true));
        f.close();
        l.store.Load(resFile);
        for (int i = 0; i < 2000; ++i) {
            const int k = static_cast<int>(QRandomGenerator::global()->bounded(keys));
            l.probe << QStringLiteral("FRMFORM%1.CMDBUTTON%2.CAPTION").arg(k / 40).arg(k % 40);
        }
    };
    Lookup few, many;
    makeLookup(few, 1000);
    makeLookup(many, 64000);
    const bench::Paired perCall = bench::PairedMedianMs([&] { many.Run(); }, [&] { few.Run(); }, runs * 3);
    if (few.store.Count() != 1000 || many.store.Count() != 64000) {
        std::printf("look-up added keys\n");
        return 2;
    }
    const double small = perCall.base * 1e6 / 2000, large = perCall.ours * 1e6 / 2000;
    // 64 times the keys: a logarithmic look-up takes about 16/10 the time, a
    // linear one 64 times.
    std::printf("Item by key: %.0f ns with 1000 keys, %.0f ns with 64000 keys\n", small, large);
    ok &= bench::Report("Item by key, 64000 vs 1000 keys", {large, small}, 4.0, "ns");
    return ok ? 0 : 1;
}
