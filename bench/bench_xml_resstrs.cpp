// XML table files and resource texts against the plain work underneath:
//  - XmlReadTable of 10,000 six-field records <= 3 x parsing the file with pugixml;
//  - XmlWriteTable of them <= 3 x parsing and saving the file with pugixml;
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
#include <pugixml.hpp>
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
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    bool ok = true;
    const int runs = 15;

    // ---- XML table file ---------------------------------------------------------
    const QString xmlFile = tmp.filePath(QStringLiteral("Progams.xml"));
    clsBenchPrograms programs;
    for (int i = 0; i < 10000; ++i) {
        auto p = programs.NewObject();
        p->SetProperty("Key", QStringLiteral("Program%1").arg(i, 5, 10, QLatin1Char('0')));
        p->SetProperty("ProgramType", QStringLiteral("Word"));
        p->SetProperty("Path", QStringLiteral("\"C:\\Program Files\\Office\\winword.exe\" /n \"$(FullFile)\""));
        p->SetProperty("WinStyle", i % 7);
        p->SetProperty("Title", QStringLiteral("Document %1 - Word").arg(i));
        p->SetProperty("ClassName", QStringLiteral("Word.Application"));
        programs.Add(p);
    }
    if (!mdlXml::XmlWriteTable(xmlFile, QStringLiteral("Programs"), programs)) return 2;
    const QByteArray path8 = QFile::encodeName(xmlFile);
    const QByteArray copy8 = QFile::encodeName(tmp.filePath(QStringLiteral("copy.xml")));

    auto parse = [&] {
        pugi::xml_document d;
        d.load_file(path8.constData());
    };
    auto parseSave = [&] {
        pugi::xml_document d;
        d.load_file(path8.constData());
        d.save_file(copy8.constData(), "", pugi::format_raw | pugi::format_no_declaration);
    };
    int read = 0;
    auto ourRead = [&] {
        clsBenchPrograms back;
        mdlXml::XmlReadTable(xmlFile, QStringLiteral("Programs"), back);
        read = back.Count();
    };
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
    auto ourWrite = [&] { mdlXml::XmlWriteTable(xmlFile, QStringLiteral("Programs"), programs); };
    const bench::Paired readTimes = bench::PairedMedianMs(ourRead, parse, runs);
    if (read != 10000) {
        std::printf("XmlReadTable read %d records\n", read);
        return 2;
    }
    const double directMs = bench::MedianMs(direct, runs);
    const bench::Paired writeTimes = bench::PairedMedianMs(ourWrite, parseSave, runs);
    std::printf("XML table file: %lld bytes, 10000 records of 6 fields\n", static_cast<long long>(QFile(xmlFile).size()));
    ok &= bench::Report("XmlReadTable vs pugixml parse", readTimes, 3.0);
    std::printf("%-44s %9.3f ms  (XmlReadTable / direct = %.2f, for information)\n",
                "direct pugixml reader into the same records", directMs, readTimes.ours / directMs);
    ok &= bench::Report("XmlWriteTable vs pugixml parse + save", writeTimes, 3.0);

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
