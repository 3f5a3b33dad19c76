#include "lib/mdlXml.h"

#include <QCryptographicHash>
#include <QDate>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <vector>

#include "lib/TrappedError.h"
#include "lib/clsRecordCollection.h"
#include "platform/fs/ChangeNotice.h"
#include "platform/fs/HostPath.h"
#include "platform/fs/Rewrite.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"
#include "platform/rt/TextBlock.h"
#include "platform/xml/Xml.h"

namespace mdlXml {

namespace {

const QString kRoot = QStringLiteral("Tables");
const QString kTable = QStringLiteral("Table");
constexpr int kWriteAttempts = 3;

// Resolves field names to positions of a record class once per class.
class FieldMap {
public:
    explicit FieldMap(const QStringList& names) : names_(names) {}
    // Position of name j in the record's fields, -1 for a computed property.
    int Index(const clsRecord& rec, int j) {
        if (&rec.RecordSchema() != schema_) {
            schema_ = &rec.RecordSchema();
            idx_.clear();
            for (const QString& n : names_) idx_.push_back(schema_->IndexOf(n));
        }
        return idx_[static_cast<size_t>(j)];
    }

private:
    QStringList names_;
    const clsRecord::Schema* schema_ = nullptr;
    std::vector<int> idx_;
};

bool isNumberKind(rt::VarType t) {
    switch (t) {
    case rt::VarType::Integer:
    case rt::VarType::Long:
    case rt::VarType::Single:
    case rt::VarType::Double:
    case rt::VarType::Currency:
    case rt::VarType::Byte:
    case rt::VarType::LongLong: return true;
    default: return false;
    }
}

QString generalNumber(double d, int digits) {
    if (d == 0) return QStringLiteral("0");
    QString s = QString::number(d, 'g', digits);
    const qsizetype e = s.indexOf(u'e');
    if (e >= 0) s[e] = u'E';
    return s;
}

// A field's text as checked UTF-8 in buf (reused, so short texts cost no
// allocation); rt::Error 5 for characters XML cannot carry.
void textToUtf8(const QString& s, QByteArray& buf) {
    const qsizetype n = s.size();
    buf.resize(n);
    char* out = buf.data();
    const QChar* in = s.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = in[i].unicode();
        if (c >= 0x80 || (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')) {
            if (!xml::Document::IsValidText(s))
                rt::Raise(rt::errInvalidCall,
                          QStringLiteral("The text '%1' holds characters that XML cannot store").arg(s.left(40)));
            buf = s.toUtf8();
            return;
        }
        out[i] = static_cast<char>(c);
    }
}

void valueToUtf8(const rt::Variant& v, QByteArray& buf) {
    switch (v.Type()) {
    case rt::VarType::String: textToUtf8(v.RawString(), buf); return;
    case rt::VarType::Integer:
    case rt::VarType::Long:
    case rt::VarType::Byte:
    case rt::VarType::LongLong: {
        char tmp[24];
        const auto r = std::to_chars(tmp, tmp + sizeof tmp, static_cast<long long>(v.RawInt()));
        buf = QByteArray(tmp, r.ptr - tmp);
        return;
    }
    case rt::VarType::Boolean: buf = v.RawInt() ? QByteArray("1") : QByteArray("0"); return;
    case rt::VarType::Empty:
    case rt::VarType::Null: buf.clear(); return;
    default: textToUtf8(XmlValueToText(v), buf); return;
    }
}

// Equal NUL-terminated field names: they are short, so an inline loop beats
// a library call per field.
inline bool sameName(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

// A plain whole number (what the writer puts for number fields).
bool plainWholeNumber(const char* s, double* out) {
    const bool neg = *s == '-';
    const char* p = neg ? s + 1 : s;
    if (!*p) return false;
    long long v = 0;
    int digits = 0;
    for (; *p; ++p, ++digits) {
        if (*p < '0' || *p > '9' || digits >= 15) return false;
        v = v * 10 + (*p - '0');
    }
    *out = static_cast<double>(neg ? -v : v);
    return true;
}

// A whole number as a value of the field's type when it fits, so the record
// takes it as it is; otherwise a Double for the record's own conversion (and
// its overflow error).
rt::Variant numberOfType(rt::VarType t, double v) {
    switch (t) {
    case rt::VarType::Integer:
        if (v >= -32768 && v <= 32767) return rt::Variant::Integer(static_cast<int16_t>(v));
        break;
    case rt::VarType::Long:
        if (v >= -2147483648.0 && v <= 2147483647.0) return rt::Variant::Long(static_cast<int32_t>(v));
        break;
    case rt::VarType::Byte:
        if (v >= 0 && v <= 255) return rt::Variant::Byte(static_cast<uint8_t>(v));
        break;
    default: break;
    }
    return rt::Variant(v);
}

// "mm-dd-yyyy hh:nn:ss" exactly, as the writer puts it.
bool parseWriterDate(const QString& text, double* serial) {
    const QString t = text.trimmed();
    if (t.size() != 19) return false;
    static const char pattern[] = "00-00-0000 00:00:00";
    for (int i = 0; i < 19; ++i) {
        const QChar c = t[i];
        if (pattern[i] == '0' ? !(c >= u'0' && c <= u'9') : c != QLatin1Char(pattern[i])) return false;
    }
    auto num = [&](int from, int len) { return QStringView(t).mid(from, len).toInt(); };
    const int mo = num(0, 2), d = num(3, 2), y = num(6, 4), h = num(11, 2), mi = num(14, 2), s = num(17, 2);
    if (!QDate(y, mo, d).isValid() || h > 23 || mi > 59 || s > 59) return false;
    const double days = rt::DateSerial(y, mo, d);
    const double frac = rt::TimeSerial(h, mi, s);
    *serial = days >= 0 ? days + frac : days - frac;
    return true;
}

// A field's whole text; the file's error when it nests too deep.
QString fieldText(const xml::Node& f, const QString& file) {
    QString text;
    if (!f.TextWithin(&text))
        rt::Raise(
            rt::errPathFileAccess,
            QStringLiteral("'%1': the field %2 nests elements deeper than %3 levels").arg(file, f.Name()).arg(xml::kMaxDepth));
    return text;
}

// The text child of the document node that the table root query finds.
xml::Node findRoot(const xml::Document& doc) { return doc.Root().FindElement(kRoot, kRoot); }

// Whether a reader of the saved file finds text as a direct text child of
// parent: texts that stand next to each other there read back as one.
bool readsTextChild(const xml::Node& parent, const QString& text) {
    const QByteArray want = text.toUtf8();
    QByteArray run;
    bool inRun = false;
    for (xml::Node c = parent.FirstChild(); c; c = c.NextSibling()) {
        const xml::NodeKind k = c.Kind();
        if (k == xml::NodeKind::Text) {
            if (!inRun) run.clear();
            run += c.Value().toUtf8();
            inRun = true;
            continue;
        }
        if (inRun && run == want) return true;
        inRun = false;
        if (k == xml::NodeKind::CData && c.Value() == text) return true;
    }
    return inRun && run == want;
}

// The state of a table as a reader finds it: a digest of its rows in order
// with their field names and texts (how the parse keeps them, attributes,
// comments and blanks between elements do not count). A missing table has a
// state of its own, unlike a table without rows.
const QByteArray kNoTable = QByteArrayLiteral("none");

QByteArray tableState(const xml::Node& table) {
    if (!table) return kNoTable;
    QCryptographicHash h(QCryptographicHash::Sha1);
    std::vector<xml::ElementText> fields;
    QString deep;
    for (xml::Node row = table.FirstElement(); row; row = row.NextElement()) {
        h.addData(QByteArrayView("\x01", 1));
        h.addData(QByteArrayView(row.NameUtf8()));
        row.ChildElements(fields);
        for (const xml::ElementText& f : fields) {
            h.addData(QByteArrayView("\x02", 1));
            h.addData(QByteArrayView(f.name));
            h.addData(QByteArrayView("\x03", 1));
            if (f.text) {
                h.addData(QByteArrayView(f.text));
            } else {
                // Nesting too deep is the reader's error, not this digest's.
                if (!f.node.TextWithin(&deep)) deep = QStringLiteral("\x04");
                h.addData(deep.toUtf8());
            }
        }
    }
    return h.result();
}

[[noreturn]] void changedSinceRead(const QString& sFile, const QString& sSection) {
    rt::Raise(rt::errPathFileAccess,
              QStringLiteral("The table \"%2\" of '%1' was changed by another program since it was read; nothing was "
                             "written. Read it again and repeat the changes.")
                  .arg(sFile, sSection));
}

bool writeOnce(const QString& host, const QString& sFile, const QString& sSection, const clsRecordCollection& coll,
               const QStringList& names, const std::vector<QByteArray>& names8, const QByteArray* expectedState) {
    xml::Document doc;
    if (!doc.Load(host)) {
        switch (doc.LoadFailure()) {
        case xml::Document::Failure::Missing: break;
        // An empty file holds no tables to lose.
        case xml::Document::Failure::Blank: break;
        case xml::Document::Failure::Unreadable:
            rt::Raise(rt::errPermissionDenied, QStringLiteral("'%1' cannot be read: %2").arg(sFile, doc.ErrorText()));
        default:
            // A damaged file would lose every other table: it is left for repair.
            rt::Raise(
                rt::errPathFileAccess,
                QStringLiteral("'%1' is not a well-formed XML file (%2); it was left unchanged").arg(sFile, doc.ErrorText()));
        }
    }
    xml::Node root = findRoot(doc);
    if (!root) {
        if (doc.DocumentElement())
            rt::Raise(rt::errInvalidCall,
                      QStringLiteral("'%1' is not an XML table file (its root is not \"Tables\" with the text \"Tables\"); "
                                     "it was left unchanged")
                          .arg(sFile));
        root = doc.Root().AppendElement(kRoot);
        root.AppendText(kRoot);
    }
    // The old table's nodes are reused: a table written again mostly has
    // rows of the same shape, which then only get new texts instead of
    // thousands of nodes freed and made anew. The result is the same as a
    // fresh table appended last.
    xml::Node table = root.FindElement(kTable, sSection);
    if (expectedState && tableState(table) != *expectedState) changedSinceRead(sFile, sSection);
    std::vector<xml::Node> oldRows;
    if (table) {
        table.RemoveAttributes();
        for (xml::Node c = table.FirstChild(); c;) {
            const xml::Node next = c.NextSibling();
            if (c.IsElement())
                oldRows.push_back(c);
            else
                table.RemoveChild(c);
            c = next;
        }
        table.PrependText(sSection);
        table.MoveToEnd();
    } else {
        table = root.AppendElementUtf8("Table");
        table.AppendText(sSection);
    }
    // What is saved must be what a reader then finds.
    if (root.FindElement(kTable, sSection) != table)
        rt::Raise(rt::errInvalidCall,
                  QStringLiteral("'%1' holds the table \"%2\" more than once, so a reader would not find the one written; "
                                 "it was left unchanged")
                      .arg(sFile, sSection));
    if (!readsTextChild(root, kRoot))
        rt::Raise(rt::errInvalidCall,
                  QStringLiteral("'%1' holds text beside its tables that would join the root's text \"Tables\"; "
                                 "it was left unchanged")
                      .arg(sFile));
    auto removeFrom = [](xml::Node parent, xml::Node c) {
        while (c) {
            const xml::Node next = c.NextSibling();
            parent.RemoveChild(c);
            c = next;
        }
    };

    FieldMap map(names);
    QByteArray buf;
    size_t reused = 0;
    for (const std::shared_ptr<clsRecord>& rec : coll) {
        xml::Node row;
        if (reused < oldRows.size()) {
            row = oldRows[reused++];
            if (!sameName(row.NameUtf8(), "Row")) row.SetNameUtf8("Row");
            row.RemoveAttributes();
        } else {
            row = table.AppendElementUtf8("Row");
        }
        xml::Node old = row.FirstChild();
        for (int j = 0; j < names.size(); ++j) {
            const int i = map.Index(*rec, j);
            if (i >= 0)
                valueToUtf8(rec->FieldValue(i), buf);
            else
                valueToUtf8(rec->Property(names[j]), buf);
            const char* name = names8[static_cast<size_t>(j)].constData();
            if (old && old.IsElement() && sameName(old.NameUtf8(), name)) {
                old.RemoveAttributes();
                old.SetTextUtf8(buf.constData(), static_cast<size_t>(buf.size()));
                old = old.NextSibling();
                continue;
            }
            // Another shape: the rest of the old row goes.
            removeFrom(row, old);
            old = xml::Node();
            row.AppendElementUtf8(name).AppendTextUtf8(buf.constData(), static_cast<size_t>(buf.size()));
        }
        removeFrom(row, old);
    }
    for (; reused < oldRows.size(); ++reused) table.RemoveChild(oldRows[reused]);
    try {
        return doc.SaveIfUnchanged(host);
    } catch (const rt::Error& e) {
        // The box names the file as the caller did, not its host path.
        throw rt::Error(e.Number(), QString(e.Description()).replace(host, sFile), e.Source());
    }
}

} // namespace

namespace {
std::shared_ptr<const xml::Document> readOnlyDocument(const QString& host);
} // namespace

QString XmlValueToText(const rt::Variant& v) {
    switch (v.Type()) {
    case rt::VarType::Integer:
    case rt::VarType::Long:
    case rt::VarType::Byte:
    case rt::VarType::LongLong: return QString::number(v.RawInt());
    case rt::VarType::Single: return generalNumber(v.RawDouble(), 7);
    case rt::VarType::Double:
    case rt::VarType::Currency: return generalNumber(v.RawDouble(), 15);
    case rt::VarType::Date: return rt::DateText(v.RawDouble());
    case rt::VarType::Boolean: return v.RawInt() ? QStringLiteral("1") : QStringLiteral("0");
    case rt::VarType::Empty:
    case rt::VarType::Null: return QString();
    case rt::VarType::String: return v.RawString();
    default: return v.ToString(); // objects and arrays have no text: type mismatch
    }
}

rt::Variant XmlTextToValue(const rt::Variant& sample, const QString& text) {
    const rt::VarType t = sample.Type();
    if (isNumberKind(t)) {
        // Plain whole numbers (what the writer puts for them) need no Val.
        const qsizetype n = text.size();
        if (n > 0 && n <= 15) {
            qsizetype i = text[0] == u'-' ? 1 : 0;
            long long v = 0;
            bool digits = i < n;
            for (; i < n && digits; ++i) {
                const char16_t c = text[i].unicode();
                digits = c >= u'0' && c <= u'9';
                v = v * 10 + (c - u'0');
            }
            if (digits) return rt::Variant(static_cast<double>(text[0] == u'-' ? -v : v));
        }
        return rt::Variant(rt::Val(text));
    }
    if (t == rt::VarType::Date) {
        // Our own pattern first, so the order of day and month never depends
        // on the locale; then the general conversion.
        double serial = 0;
        if (parseWriterDate(text, &serial)) return rt::Variant::Date(serial);
        return rt::Variant::Date(rt::Variant(text).ToDateSerial());
    }
    if (t == rt::VarType::Boolean) return rt::Variant(rt::TextToBool(text));
    return rt::Variant(text);
}

bool XmlWriteTable(const QString& sFile, const QString& sSection, const clsRecordCollection& oCollection,
                   const QByteArray* expectedState, QByteArray* newState) {
    if (sSection.isEmpty()) return false;
    try {
        const QStringList names = rt::Split(oCollection.Keys(), QStringLiteral(";"));
        std::vector<QByteArray> names8;
        for (const QString& n : names) {
            if (!xml::Document::IsName(n))
                rt::Raise(rt::errInvalidCall, QStringLiteral("'%1' cannot be a field name of an XML table").arg(n));
            names8.push_back(n.toUtf8());
        }
        const QString host = fs::HostPath(sFile);
        if (host.isEmpty())
            rt::Raise(rt::errPathNotFound, QStringLiteral("'%1' cannot be written: %2").arg(sFile, fs::HostPathProblem(sFile)));
        for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
            // Held from the read to the rename: another writer of the suite
            // starts from our result instead of undoing it.
            fs::FileWriteLock lock(host);
            if (!lock.Held())
                rt::Raise(lock.Error() == ENOENT ? rt::errPathNotFound : rt::errPathFileAccess,
                          QStringLiteral("'%1' was not written: %2").arg(sFile, fs::RewriteErrorText(lock.Error())));
            if (writeOnce(host, sFile, sSection, oCollection, names, names8, expectedState)) {
                // Still under the lock: the table as the next reader finds it.
                if (newState) {
                    const auto doc = readOnlyDocument(host);
                    const xml::Node root = doc ? findRoot(*doc) : xml::Node();
                    *newState = root ? tableState(root.FindElement(kTable, sSection)) : QByteArray();
                }
                return true;
            }
        }
        rt::Raise(rt::errPathFileAccess,
                  QStringLiteral("'%1' kept changing while it was written; the table was not saved").arg(sFile));
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("XmlWriteTable")); }
    return false;
}

namespace {

// Tables of the same file (a machine's calls, per job) are read again and
// again: the parsed file is kept until the file changes (name, times, size
// or inode differ), asked of the kernel's notices where it has them. A file
// changed in the last moments is parsed again on every read until it is
// older (fs::RecentlyChanged): a later change could leave its stamp.
struct KeptDocument {
    QString host;
    fs::ChangeNotice notice;
    qint64 mtimeNs = 0, ctimeNs = 0, size = -1;
    quint64 inode = 0;
    bool young = false;
    std::shared_ptr<const xml::Document> doc;
    uint64_t used = 0;
};

std::shared_ptr<const xml::Document> readOnlyDocument(const QString& host) {
    static std::mutex m;
    static std::vector<std::unique_ptr<KeptDocument>> kept;
    static uint64_t uses = 0;
    constexpr size_t kKept = 8;
    const QByteArray name = QFile::encodeName(host);
    std::lock_guard<std::mutex> lock(m);
    KeptDocument* k = nullptr;
    for (auto& e : kept)
        if (e->host == host) k = e.get();
    if (!k) {
        if (kept.size() >= kKept) {
            auto oldest =
                std::min_element(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a->used < b->used; });
            kept.erase(oldest);
        }
        kept.push_back(std::make_unique<KeptDocument>());
        k = kept.back().get();
        k->host = host;
    }
    // Asked before the look at the file, so a change during the read shows next time.
    if (k->doc && !k->young && !k->notice.MaybeChanged(name)) {
        k->used = ++uses;
        return k->doc;
    }
    struct stat st;
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        k->doc.reset();
        return nullptr;
    }
    const qint64 mt = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    const qint64 ct = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    const bool young = fs::RecentlyChanged(st);
    if (k->doc && !k->young && !young && k->mtimeNs == mt && k->ctimeNs == ct && k->size == qint64(st.st_size) &&
        k->inode == quint64(st.st_ino)) {
        k->used = ++uses;
        return k->doc;
    }
    // The old parse goes first: the new one then reuses its memory.
    k->doc.reset();
    auto doc = std::make_shared<xml::Document>();
    if (!doc->LoadReadOnly(host)) {
        k->doc.reset();
        return nullptr;
    }
    k->mtimeNs = mt;
    k->ctimeNs = ct;
    k->size = qint64(st.st_size);
    k->inode = quint64(st.st_ino);
    k->young = young;
    k->doc = std::move(doc);
    k->used = ++uses;
    return k->doc;
}

// A long table gets room for the rows still to come, estimated from the
// bytes the rows so far took, so that the list and its key index do not
// grow (and copy themselves) step by step.
void reserveRest(const xml::Document& doc, const xml::Node& table, const xml::Node& firstRow, const xml::Node& row, size_t read,
                 clsRecordCollection& coll) {
    const xml::Node after = table.NextSibling();
    const int64_t first = doc.SourceOffset(firstRow), here = doc.SourceOffset(row);
    const int64_t end = after ? doc.SourceOffset(after) : doc.SourceSize();
    if (first < 0 || here <= first || end <= here) return;
    const double perRow = static_cast<double>(here - first) / static_cast<double>(read);
    // Whatever the first rows took, a row of one field takes some 16 bytes at
    // the least: first rows much shorter than the rest reserve no more than that.
    const double rest = std::min(static_cast<double>(end - here) / perRow, static_cast<double>(end - here) / 16);
    const double total = coll.Count() + rest * 1.05 + 64;
    if (total < 2147483647.0) coll.Reserve(static_cast<int32_t>(total));
}

} // namespace

bool XmlReadTable(const QString& sFile, const QString& sSection, clsRecordCollection& oCollection, QByteArray* tableStateOut) {
    if (tableStateOut) tableStateOut->clear();
    try {
        const QString host = fs::HostPath(sFile);
        if (host.isEmpty()) return false;
        const std::shared_ptr<const xml::Document> kept = readOnlyDocument(host);
        if (!kept) {
            // A missing or blank file holds no table, as the writer sees it.
            if (tableStateOut) {
                xml::Document probe;
                if (!probe.LoadReadOnly(host) && (probe.LoadFailure() == xml::Document::Failure::Missing ||
                                                  probe.LoadFailure() == xml::Document::Failure::Blank))
                    *tableStateOut = kNoTable;
            }
            return false;
        }
        const xml::Document& doc = *kept;
        const xml::Node root = findRoot(doc);
        if (!root) {
            if (tableStateOut && !doc.DocumentElement()) *tableStateOut = kNoTable;
            return false;
        }
        const xml::Node table = root.FindElement(kTable, sSection);
        if (tableStateOut) *tableStateOut = tableState(table);
        if (!table) return false;

        // Field element name -> position, per record class.
        struct Slot {
            QByteArray name;
            int index;
            QByteArray lastUtf8;
            QString lastText;
            int misses;
        };
        std::vector<Slot> known;
        const clsRecord::Schema* schema = nullptr;
        std::vector<std::shared_ptr<clsRecord>> fresh;
        std::vector<xml::ElementText> fields;
        // A table's texts share blocks of memory: one allocation per block.
        rt::TextBlock texts;
        // Each block of records is stored once it is filled, while it is in
        // the caches (a bad field ends the read with the records before it stored).
        size_t next = 0, stored = 0;
        bool estimated = false;
        const xml::Node firstRow = table.FirstElement();
        auto storeFilled = [&] {
            fresh.resize(next);
            if (next) oCollection.AddAll(fresh);
            stored += next;
            fresh.clear();
            next = 0;
        };
        try {
            for (xml::Node row = firstRow; row; row = row.NextElement()) {
                // Records come in blocks that grow with the table, so that a
                // table of one row keeps no block of many.
                if (next == fresh.size()) {
                    storeFilled();
                    if (stored >= 64 && !estimated) {
                        estimated = true;
                        reserveRest(doc, table, firstRow, row, stored, oCollection);
                    }
                    oCollection.NewRecords(std::clamp<size_t>(stored, 4, 64), fresh);
                }
                clsRecord* rec = fresh[next].get();
                if (&rec->RecordSchema() != schema) {
                    schema = &rec->RecordSchema();
                    known.clear();
                }
                size_t guess = 0;
                row.ChildElements(fields);
                for (const xml::ElementText& field : fields) {
                    const xml::Node f = field.node;
                    const char* name = field.name;
                    // Rows mostly repeat the field order of the row before.
                    int index = -2;
                    size_t slot = guess;
                    if (slot >= known.size() || !sameName(known[slot].name.constData(), name)) {
                        for (slot = 0; slot < known.size(); ++slot)
                            if (sameName(known[slot].name.constData(), name)) break;
                    }
                    if (slot < known.size()) {
                        index = known[slot].index;
                    } else {
                        index = schema->IndexOf(QString::fromUtf8(name));
                        known.push_back({QByteArray(name), index, QByteArray(), QString(), 0});
                    }
                    guess = slot + 1;
                    if (index >= 0) {
                        const rt::Variant& sample = rec->FieldValue(index);
                        const char* raw = field.text;
                        double number = 0;
                        if (raw && isNumberKind(sample.Type()) && plainWholeNumber(raw, &number)) {
                            rec->SetFieldValue(index, numberOfType(sample.Type(), number));
                            continue;
                        }
                        QString text = [&]() -> QString {
                            if (!raw) return fieldText(f, sFile);
                            if (!*raw) return QString();
                            // Repeated values (types, class names, flags) share one text;
                            // a field that keeps changing (keys, titles) stops comparing.
                            Slot& s = known[static_cast<size_t>(slot)];
                            if (s.misses > 8) return texts.FromUtf8(raw, std::strlen(raw));
                            if (std::strcmp(s.lastUtf8.constData(), raw) != 0) {
                                ++s.misses;
                                s.lastUtf8 = QByteArray(raw);
                                s.lastText.clear();
                            } else {
                                s.misses = 0;
                            }
                            return texts.Repeat(s.lastText, s.lastUtf8.constData(), size_t(s.lastUtf8.size()));
                        }();
                        if (sample.IsString())
                            rec->SetFieldText(index, std::move(text));
                        else
                            rec->SetFieldValue(index, XmlTextToValue(sample, text));
                    } else {
                        // Not a declared field: a computed property refuses the
                        // set, an unknown name has no property at all.
                        const QString prop = QString::fromUtf8(name);
                        rec->SetProperty(prop, XmlTextToValue(rec->Property(prop), fieldText(f, sFile)));
                    }
                }
                ++next;
            }
        } catch (...) {
            storeFilled();
            throw;
        }
        storeFilled();
        return true;
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("XmlReadTable")); }
    return false;
}

} // namespace mdlXml
