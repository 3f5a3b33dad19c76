/*
 * Produces the NC program report. Report reads the add-in's ini, lets the user pick one [Filter]
 * condition filled from the host grid's current row, and runs it against each database listed
 * under [Databases]. Each matching record gets a fixed-width line in Report.txt, a row in a
 * summary HTML page in the temp folder, and its own detail page. In lock or unlock mode, Report
 * also puts a dated comment above the record's earlier ones and, outside the host's current
 * database, sets the record's archive flag. ExpandFilter builds the filter texts and parameters,
 * OutFile writes each file, and AddSorted orders each detail page's fields by grid position.
 */
#include "addins/report/mdlReport.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "addins/report/clsReportField.h"
#include "addins/report/clsWistralRecord.h"
#include "addins/report/dlgDialogs.h"
#include "lib/mdlExport.h"
#include "lib/IFace.h"
#include "lib/TrappedError.h"
#include "lib/clsFso.h"
#include "lib/mdlIniFile.h"
#include "lib/mdlMain.h"
#include "lib/mdlProperties.h"
#include "lib/mdlPublic.h"
#include "platform/com/Dispatch.h"
#include "platform/fs/HostPath.h"
#include "platform/fs/Platform.h"
#include "platform/process/Process.h"
#include "platform/rt/Error.h"
#include "platform/rt/Prompter.h"
#include "platform/rt/Text.h"

namespace Wistral {

namespace {

using mdlIniFile::ValueForm;
const QString kCrLf = QStringLiteral("\r\n");

QString readIni(const QString& file, const QString& section, const QString& key) {
    return mdlIniFile::ReadIni(file, section, key, ValueForm::Breaks);
}

QString replaceCi(QString s, const QString& find, const QString& with) { return s.replace(find, with, Qt::CaseInsensitive); }

// Returns the first column whose name TextEqual matches, or null; the pointer points into cols and
// is valid only while cols is.
const GridColumn* findColumn(const QList<GridColumn>& cols, const QString& name) {
    for (const GridColumn& c : cols)
        if (rt::TextEqual(c.name, name)) return &c;
    return nullptr;
}

QString valueText(const rt::Variant& v) { return rt::CStr(rt::Nz(v)); }

// A value that is empty in the grid (Null, Empty or no text).
bool isEmptyValue(const rt::Variant& v) { return v.IsNull() || v.IsEmpty() || valueText(v).isEmpty(); }

// Converts a grid value by its column's datatype code: 3 is rounded to a whole number, 5 reads a
// comma as the point ("12,5" gives 12.5), 7 becomes a date, 11 a boolean, and any other code stays
// text.
rt::Variant typedParam(const rt::Variant& v, int type) {
    const QString t = valueText(v);
    switch (type) {
    case 3: return rt::Variant(rt::RoundToLong(rt::Val(t)));
    case 5: {
        QString d = t;
        return rt::Variant(rt::Val(d.replace(u',', u'.')));
    }
    case 7: return rt::Variant::Date(v.IsDate() ? v.ToDouble() : rt::CDate(rt::Variant(t)));
    case 11: return rt::Variant(rt::CBool(v));
    default: return rt::Variant(t);
    }
}

// Characters that Windows-1252 lacks become numeric character references.
QString htmlAnsi(const QString& s) {
    QString out;
    out.reserve(s.size());
    static QHash<char32_t, bool> known;
    // toUcs4 joins surrogate pairs, so a character outside the BMP is checked and referenced as a
    // single code point.
    for (char32_t cp : s.toUcs4()) {
        if (cp < 0x80) {
            out += QChar(cp);
            continue;
        }
        auto it = known.find(cp);
        if (it == known.end()) {
            const QString one = QString::fromUcs4(&cp, 1);
            it = known.insert(cp, rt::FromAnsi(rt::ToAnsi(one)) == one);
        }
        if (*it)
            out += QString::fromUcs4(&cp, 1);
        else
            out += QStringLiteral("&#%1;").arg(static_cast<uint>(cp));
    }
    return out;
}

// One output file, created new (a link planted under its name is not
// followed). Pieces gather in memory and go out in large writes; whatever
// ends the file, an error unwinding through the run included, first writes
// out every piece taken so far.
class OutFile {
public:
    // replace: a file already under the name is deleted first (files only,
    // no recycle bin) and the page created anew.
    OutFile(const QString& suitePath, bool html, bool replace = false) : path_(suitePath), html_(html) {
        // host_ is the platform path for the suite path; openNew reports an empty one as a missing
        // file.
        host_ = fs::HostPath(suitePath);
        fd_ = openNew();
        if (fd_ < 0 && errno == EEXIST && replace) {
            mdlProperties::GetFso().DeleteFile(suitePath, false, 148);
            // the name as given, beside where the old page was
            const qsizetype cut = host_.lastIndexOf(u'/');
            const qsizetype sep = std::max(suitePath.lastIndexOf(u'\\'), suitePath.lastIndexOf(u'/'));
            if (cut >= 0) host_ = host_.left(cut + 1) + suitePath.mid(sep + 1);
            fd_ = openNew();
        }
        // Any other open failure, and a second failure after the delete, raises errPathFileAccess
        // with the suite path.
        if (fd_ < 0) fail();
    }
    ~OutFile() {
        if (fd_ < 0) return;
        flush(); // a failure here has no one left to tell
        ::close(fd_);
    }
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;
    // The file's host path as created.
    const QString& Host() const { return host_; }
    // Every piece ends in CRLF. The buffer is written once it reaches 64 KiB, and a write that
    // fails raises.
    void Piece(const QString& text) {
        append(text);
        buf_.append("\r\n", 2);
        if (buf_.size() >= kFlushAt && !flush()) fail();
    }
    // Only Close reports a failed final write, because the destructor writes what is left but
    // cannot report a failure. fd_ is reset even when the close fails, so the destructor does
    // nothing afterwards.
    void Close() {
        const bool ok = flush();
        const int rc = ::close(fd_);
        fd_ = -1;
        if (!ok || rc != 0) fail();
    }

private:
    static constexpr qsizetype kFlushAt = 64 * 1024;
    int openNew() const {
        if (host_.isEmpty()) {
            errno = ENOENT;
            return -1;
        }
        // Because of O_EXCL, the open fails with EEXIST whenever the name already exists, and that
        // is the case the replace branch looks for.
        return ::open(QFile::encodeName(host_).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    }
    // Text that is pure ASCII is copied byte by byte. Any other character sends the whole piece
    // through ToAnsi, and HTML output first gets references for the characters ToAnsi cannot hold.
    void append(const QString& text) {
        // ASCII is the same in Windows-1252 and needs no character reference
        const auto* p = text.utf16();
        const qsizetype n = text.size();
        qsizetype i = 0;
        while (i < n && p[i] < 0x80) ++i;
        if (i < n) {
            buf_ += rt::ToAnsi(html_ ? htmlAnsi(text) : text);
            return;
        }
        const qsizetype at = buf_.size();
        buf_.resize(at + n);
        char* out = buf_.data() + at;
        for (i = 0; i < n; ++i) out[i] = static_cast<char>(p[i]);
    }
    // Writes until everything is out, retrying after EINTR and after short writes. On an error the
    // part already written is dropped from the buffer and the rest is kept, so a later flush
    // resumes where this one stopped.
    bool flush() {
        qsizetype done = 0;
        while (done < buf_.size()) {
            const ssize_t n = ::write(fd_, buf_.constData() + done, static_cast<size_t>(buf_.size() - done));
            if (n < 0) {
                if (errno == EINTR) continue;
                buf_.remove(0, done);
                return false;
            }
            done += n;
        }
        buf_.resize(0); // keeps the room for the next pieces
        return true;
    }
    [[noreturn]] void fail() {
        rt::Raise(rt::errPathFileAccess, QStringLiteral("Path/File access error (%1)").arg(path_), QStringLiteral("Wistral"));
    }
    QString path_, host_;
    bool html_;
    int fd_ = -1;
    QByteArray buf_;
};

QString tempFolder() {
    clsFso& fso = mdlProperties::GetFso();
    // the long form is asked without the trailing backslash, which it refuses
    const QString temp = fso.BackslashRemoveBehindLocal(fs::Environ(QStringLiteral("Temp")));
    const QString longForm = fso.LongPath(temp);
    // When LongPath gives nothing, the plain Temp value is used.
    return fso.BackslashRemoveBehindLocal(longForm.isEmpty() ? temp : longForm);
}

// An empty cell gets a non-breaking space so that the cell is not empty in the table.
QString cellHtml(const QString& v) { return v.isEmpty() ? QStringLiteral("&nbsp;") : HtmlText(v); }

// The old-schema condition: the column's old name compared with one parameter, which Report fills
// with the WhereField value.
QString oldLiteralSql(const QString& name35) { return name35 + QStringLiteral("=?"); }

// The general date form of the runtime for the comment entry.
QString nowText() { return rt::CStr(rt::Variant::Date(rt::Now())); }

// One [Databases] entry: the name left of '=' and the path after macro expansion.
struct Database {
    QString name, path;
};

} // namespace

// Report sets this to the add-in's ini path at the start of each run.
QString& ProgramIniFile() {
    static QString file;
    return file;
}

// Takes each grid column's current-row Value together with its name, caption, type, visibility and
// position. The values are a snapshot taken at the time of the call.
QList<GridColumn> ReadGridColumns(const rt::Variant& grid) {
    QList<GridColumn> out;
    for (const rt::Variant& col : com::Items(com::Get(grid, QStringLiteral("Columns")))) {
        GridColumn c;
        c.name = com::Get(col, QStringLiteral("Name")).ToString();
        c.caption = com::Get(col, QStringLiteral("Caption")).ToString();
        c.value = com::Get(col, QStringLiteral("Value"));
        c.type = rt::CInt(com::Get(col, QStringLiteral("Datatype")));
        c.visible = rt::CBool(com::Get(col, QStringLiteral("Visible")));
        c.position = com::Get(col, QStringLiteral("Position")).ToLong();
        out << c;
    }
    return out;
}

// The text of a value for the display and for literal SQL. An empty value gives Null; type 5 turns
// a comma into a point; type 7 becomes a date between # signs in mm-dd-yyyy hh:nn:ss form; type 8
// doubles double quotes, so a"b becomes a""b.
QString EncodeValue(const rt::Variant& value, int type) {
    if (isEmptyValue(value)) return QStringLiteral("Null");
    QString t = valueText(value);
    switch (type) {
    case 5: return t.replace(u',', u'.');
    case 7:
        return u'#' +
               rt::Format(rt::Variant::Date(value.IsDate() ? value.ToDouble() : rt::CDate(rt::Variant(t))),
                          QStringLiteral("mm-dd-yyyy hh:nn:ss")) +
               u'#';
    case 8: return t.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    default: return t;
    }
}

// Builds three texts from one filter line. display shows captions for $(col) and encoded values
// for @(col); sqlText shows names and encoded values spliced in; boundSql turns each value outside
// quotes into ? with a typed entry in params. For Nr=@(Nr) with Nr = 12 of type 3, sqlText is
// Nr=12 and boundSql is Nr=? with the parameter 12.
FilterEntry ExpandFilter(const QString& line, const QList<GridColumn>& columns) {
    FilterEntry e;
    e.line = line;
    e.sqlText = line;
    e.display = line;
    // the texts shown in captions and the dialog
    for (const GridColumn& c : columns) {
        e.sqlText = replaceCi(e.sqlText, QStringLiteral("$(") + c.name + u')', c.name);
        e.display = replaceCi(e.display, QStringLiteral("$(") + c.name + u')', c.caption);
        const QString enc = EncodeValue(c.value, c.type);
        e.display = replaceCi(e.display, QStringLiteral("@(") + c.name + u')', enc);
        const QString ph = QStringLiteral("@(") + c.name + u')';
        QString out;
        int from = 0;
        for (;;) {
            // For each occurrence, the text before it is scanned to see whether it sits inside
            // quotes. Inside single quotes the value's single quotes are doubled; inside double
            // quotes its double quotes are doubled too, unless type 8 already did that.
            const int at = e.sqlText.indexOf(ph, from, Qt::CaseInsensitive);
            if (at < 0) break;
            QChar quote;
            for (int i = 0; i < at; ++i) {
                const QChar ch = e.sqlText[i];
                if (quote.isNull()) {
                    if (ch == u'\'' || ch == u'"') quote = ch;
                } else if (ch == quote) {
                    quote = QChar();
                }
            }
            QString v = enc;
            if (quote == u'\'') v.replace(QStringLiteral("'"), QStringLiteral("''"));
            if (quote == u'"' && c.type != 8) v.replace(QStringLiteral("\""), QStringLiteral("\"\""));
            out += e.sqlText.mid(from, at - from) + v;
            from = at + ph.size();
        }
        e.sqlText = out + e.sqlText.mid(from);
    }
    // A quoted Null left by an empty value becomes a null test: Name='@(Name)' with an empty Name
    // gives Name Is Null.
    e.sqlText = replaceCi(e.sqlText, QStringLiteral("='Null'"), QStringLiteral(" Is Null"));
    e.display = replaceCi(e.display, QStringLiteral("='Null'"), QStringLiteral(" Is Null"));

    // the condition that runs: grid values only as parameters
    static const QRegularExpression placeholder(QStringLiteral("([$@])\\(([^)]*)\\)"));
    // raw is used inside a quoted literal, where values go in as plain text so the whole literal
    // can become one parameter. onlyValue reports a literal made of nothing but one empty
    // placeholder. A name with no matching column stays as written.
    auto expandPlain = [&](const QString& seg, bool raw, QString* onlyValue) {
        QString out;
        int last = 0;
        auto it = placeholder.globalMatch(seg);
        while (it.hasNext()) {
            auto m = it.next();
            const GridColumn* c = findColumn(columns, m.captured(2));
            out += seg.mid(last, m.capturedStart() - last);
            last = m.capturedEnd();
            if (!c) {
                out += m.captured(0);
            } else if (m.captured(1) == QLatin1String("$")) {
                out += c->name;
            } else if (raw) {
                out += isEmptyValue(c->value) ? QStringLiteral("Null") : valueText(c->value);
                if (onlyValue && m.capturedStart() == 0 && m.capturedEnd() == seg.size() && isEmptyValue(c->value))
                    *onlyValue = QStringLiteral("Null");
            } else if (isEmptyValue(c->value)) {
                out += QStringLiteral("Null");
            } else {
                out += u'?';
                e.params << typedParam(c->value, c->type);
            }
        }
        return out + seg.mid(last);
    };
    // Walks the original line in unquoted stretches and quoted literals, so quotes decide how each
    // value is bound.
    QString sql;
    int i = 0;
    while (i < line.size()) {
        const QChar ch = line[i];
        if (ch != u'\'' && ch != u'"') {
            int j = i;
            while (j < line.size() && line[j] != u'\'' && line[j] != u'"') ++j;
            sql += expandPlain(line.mid(i, j - i), false, nullptr);
            i = j;
            continue;
        }
        // a quoted literal; a doubled quote stays inside it
        QString content;
        int j = i + 1;
        bool closed = false;
        while (j < line.size()) {
            if (line[j] == ch) {
                if (j + 1 < line.size() && line[j + 1] == ch) {
                    content += ch;
                    j += 2;
                    continue;
                }
                closed = true;
                ++j;
                break;
            }
            content += line[j++];
        }
        const QString literal = line.mid(i, j - i);
        // An unclosed literal, or one without "@(", is expanded in place. Otherwise the literal's
        // content, with its values filled in, becomes a single text parameter: 'A-@(Nr)' with Nr =
        // 7 becomes ? bound to A-7.
        if (!closed || !content.contains(QStringLiteral("@("))) {
            sql += expandPlain(literal, false, nullptr);
        } else {
            QString onlyNull;
            const QString text = expandPlain(content, true, &onlyNull);
            // A literal holding only an empty value, such as Nr='@(Nr)', becomes Nr='Null', and
            // the replace below turns that into Nr Is Null.
            if (!onlyNull.isEmpty()) {
                sql += QStringLiteral("'Null'");
            } else {
                sql += u'?';
                e.params << rt::Variant(text);
            }
        }
        i = j;
    }
    e.boundSql = replaceCi(sql, QStringLiteral("='Null'"), QStringLiteral(" Is Null"));
    return e;
}

// Escapes &, <, > and the double quote, but not the single quote, so the results are placed only
// in text or in double-quoted attributes here.
QString HtmlText(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        default: out += c;
        }
    }
    return out;
}

namespace {
// A fully percent-encoded file URL for the host path, then escaped for use inside an href.
QString hostUrl(const QString& host) {
    return HtmlText(QString::fromLatin1(QUrl::fromLocalFile(host).toEncoded(QUrl::FullyEncoded)));
}
} // namespace

QString FileUrl(const QString& suitePath) { return hostUrl(fs::HostPath(suitePath)); }

// Opens the file with the shell. Codes 2, 3 and 31 get their own German text, a reported failure
// supplies its own text given that one, and the message box appears only when some text results.
void ShellOpen(const QString& file) {
    proc::OpenFailure failure;
    const int code = proc::ShellExecute(QStringLiteral("open"), file, QString(), QString(), 9, &failure);
    QString text;
    if (code == 2) text = QStringLiteral("Datei wurde nicht gefunden");
    if (code == 3) text = QStringLiteral("Pfad wurde nicht gefunden");
    if (code == 31) text = QStringLiteral("Datei ist nicht Assizoiert");
    if (failure.Failed()) text = failure.Text(text);
    if (!text.isEmpty()) rt::MsgBox(text, rt::vbInformation, QStringLiteral("Fehler"));
}

bool FieldExists(dao::Fields& fields, const QString& name) { return fields.Exists(name); }

namespace {
// Two numbers compare by value and anything else by TextCompare of their text, so 9 sorts before
// 10 only when both are numeric.
int compareVariants(const rt::Variant& a, const rt::Variant& b) {
    if (a.IsNumberType() && b.IsNumberType()) {
        const double x = a.ToDouble(), y = b.ToDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return rt::TextCompare(a.ToString(), b.ToString()) < 0 ? -1 : (rt::TextCompare(a.ToString(), b.ToString()) > 0 ? 1 : 0);
}
} // namespace

// Keeps items ordered by item[index]; a key already present after TextKey raises errKeyExists
// before anything changes. An item below the first or above the last is placed directly; otherwise
// a binary search is followed by a walk past equal items. With sort values [1,3,5], 4 goes before
// 5, and a second 1 goes after the first.
void AddSorted(SortedItems& coll, const QList<rt::Variant>& item, int index, const QString& key) {
    const QString k = rt::TextKey(key);
    if (coll.keys.contains(k))
        rt::Raise(rt::errKeyExists, QStringLiteral("This key is already associated with an element of this collection"),
                  QStringLiteral("Collection"));
    coll.keys.insert(k);
    auto& items = coll.items;
    const int count = static_cast<int>(items.size());
    if (count == 0) return items.append(item);
    if (compareVariants(item[index], items.first()[index]) < 0) return items.prepend(item);
    if (compareVariants(item[index], items.last()[index]) > 0) return items.append(item);
    // 1-based positions as the collection counts them
    int low = 1, high = count, middle = 1;
    for (;;) {
        middle = (low + high) / 2;
        if (middle == low) break;
        const int c = compareVariants(item[index], items[middle - 1][index]);
        if (c < 0)
            high = middle;
        else if (c == 0)
            break;
        else
            low = middle;
    }
    while (middle < count && compareVariants(items[middle][index], item[index]) == 0) ++middle;
    items.insert(middle, item);
}

// Returns 1 after a finished report, 0 when there is no filter or the user cancels, and -1 after a
// std::exception, which is shown first.
int16_t Report(int16_t mode) {
    try {
        clsFso& fso = mdlProperties::GetFso();
        mdlMain::AddInStartUp(fso);
        const addin::State& st = addin::AddInState();
        const QString settingsFolder = mdlProperties::GetComDocsAddInPath();
        const QString ini = settingsFolder + u'\\' + mdlProperties::GetExeName() + QStringLiteral(".ini");
        ProgramIniFile() = ini;
        const QString cfg = QStringLiteral("Config");
        // Stored in the shared value that clsRsDataWistral and the queries below read.
        RunRecordsetOptions() = rt::CLng(rt::Variant(rt::Val(readIni(ini, cfg, QStringLiteral("OpenRecordsetOptions")))));
        const QString subText = readIni(ini, cfg, QStringLiteral("SubFolderCount"));
        // An empty SubFolderCount gives -1 and any other text its number; the value goes to the
        // file list of each detail page.
        const int32_t subFolders = subText.isEmpty() ? -1 : rt::CLng(rt::Variant(rt::Val(subText)));
        QString dbSource = ini;
        // When Norvik is set and the sibling ini exists, only the database list is read from
        // there; everything else still comes from this ini.
        if (rt::Val(readIni(ini, cfg, QStringLiteral("Norvik"))) != 0) {
            const QString other =
                replaceCi(ini, QStringLiteral("\\Wistral\\Wistral.ini"), QStringLiteral("\\Norvik\\Norvik.ini"));
            if (fso.FileExists(other)) dbSource = other;
        }

        // step 3
        const rt::Variant grid = st.SSDBGrid;
        const QString whereField = readIni(ini, cfg, QStringLiteral("WhereField"));
        // The WhereField column of the grid's current row supplies the value shown on the detail
        // pages and the old-schema filter.
        const rt::Variant whereCol = com::Get(grid, QStringLiteral("Columns"), {whereField});
        const QString whereValue = valueText(com::Get(whereCol, QStringLiteral("Value")));
        const QString whereCaption = com::Get(whereCol, QStringLiteral("Caption")).ToString();

        // steps 4 and 5
        const QList<GridColumn> columns = ReadGridColumns(grid);
        QList<FilterEntry> filters;
        // Blank lines are skipped; each other line becomes a filter expanded against the current
        // row's values.
        for (const QString& raw : mdlIniFile::ReadIniSection(ini, QStringLiteral("Filter"))) {
            const QString line = rt::Trim(raw);
            if (!line.isEmpty()) filters << ExpandFilter(line, columns);
        }
        if (filters.isEmpty()) {
            rt::MsgBox(QStringLiteral("In der Datei: '") + ini +
                           QStringLiteral("' existieren keine Filterbedingung in der Sektion [Filter]!"),
                       rt::vbInformation, QStringLiteral("Information"));
            return 0;
        }
        int chosen = 0;
        // A single filter is used without asking. With more than one, the stored choice is
        // preselected and the new choice is written back.
        if (filters.size() > 1) {
            dlgFilter dlg;
            for (const FilterEntry& f : filters) dlg.DlgFilters << f.display;
            dlg.DlgFilterIndex = rt::RoundToInt(rt::Val(readIni(ini, QStringLiteral("dlgFilter"), QStringLiteral("ListIndex"))));
            dlg.ShowModal();
            // no choice counts as a cancel: nothing is deleted or remembered
            if (dlg.DlgResult == 2 || dlg.DlgFilterIndex < 0 || dlg.DlgFilterIndex >= filters.size()) return 0;
            chosen = dlg.DlgFilterIndex;
            mdlIniFile::WriteIni(ini, QStringLiteral("dlgFilter"), QStringLiteral("ListIndex"), QString::number(chosen),
                                 ValueForm::Breaks);
        }
        const FilterEntry& filter = filters[chosen];

        // step 6
        const QString orderBy = readIni(ini, cfg, QStringLiteral("OrderByField"));
        // 0 uses the filter's SQL text as the caption and field names in the text header; any
        // other value uses the display text and grid captions.
        const int16_t captionFormat = rt::RoundToInt(rt::Val(readIni(ini, cfg, QStringLiteral("CaptionFormat"))));
        clsReportField whereRf, orderRf;
        // Parsed like [Report] lines, so that Name serves the current schema and Name35 the old
        // one.
        whereRf.SetParameter(whereField);
        const bool hasOrder = !orderBy.isEmpty();
        if (hasOrder) orderRf.SetParameter(orderBy);

        // step 7
        QList<Database> dbs{Database{}};
        bool first = true;
        for (const QString& entry : mdlIniFile::ReadIniSection(dbSource, QStringLiteral("Databases"))) {
            // An entry without '=', or whose expanded path is not an existing file, is skipped.
            if (!entry.contains(u'=')) continue;
            const QStringList parts = entry.split(u'=');
            const QString path = mdlProperties::ExpandPathMacros(parts.value(1));
            if (path.isEmpty() || !fso.FileExists(path)) continue;
            if (first) {
                dbs[0] = Database{parts[0], path};
                first = false;
            } else {
                dbs << Database{parts[0], path};
            }
        }

        // step 8; the temp folder is a value of the run like the settings
        const QString temp = tempFolder();
        const QString txtFile = settingsFolder + QStringLiteral("\\Report.txt");
        const QString summary = temp + QStringLiteral("\\Report.html");
        // Earlier outputs are removed first because OutFile refuses to open over an existing file
        // unless replace is set, and only the detail pages set it.
        if (fso.FileExists(txtFile)) fso.DeleteFile(txtFile, false, 148);
        if (fso.FileExists(summary)) fso.DeleteFile(summary, false, 148);
        fso.DeleteFiles(temp + QStringLiteral("\\Report_*.html"), false, 148);

        // step 9
        QList<clsReportField> report;
        // The sum of all field widths sets the length of the rule lines in the text file.
        int width = 0;
        for (const QString& raw : mdlIniFile::ReadIniSection(ini, QStringLiteral("Report"))) {
            if (rt::Trim(raw).isEmpty()) continue;
            clsReportField f;
            f.SetParameter(raw);
            width += f.Size;
            report << f;
        }

        // steps 10 and 11
        const QString caption = captionFormat == 0 ? filter.sqlText : filter.display;
        const QString user = fs::Environ(QStringLiteral("Username"));
        // The host's current database: a lock or unlock sets the archive flag only in databases
        // with another path.
        const QString current = readIni(st.IniFile, QStringLiteral("MARBRIN"), QStringLiteral("DbNameCurrent"));
        QString comment;
        if (mode == ModeLock || mode == ModeUnlock) {
            dlgComment dlg(mode == ModeUnlock);
            dlg.DlgTitle = caption;
            dlg.ShowModal();
            // Cancelling the comment ends the run with 0, before any output file is opened.
            if (dlg.DlgResult == 2) return 0;
            comment = rt::Trim(dlg.DlgText);
        }

        // step 12
        OutFile txt(txtFile, false);
        OutFile page(summary, true);
        txt.Piece(QString());
        txt.Piece(caption);
        if (width > 0) txt.Piece(QString(width, u'.'));
        page.Piece(QStringLiteral("<html>\r\n<head>\r\n<font face=\"Arial\">\r\n<title>") + HtmlText(caption) +
                   QStringLiteral("</title>\r\n</font>\r\n</head>\r\n<body>\r\n"));
        page.Piece(QStringLiteral("<h1>") + HtmlText(caption) + QStringLiteral("</h1>\r\n"));

        const QList<GridColumn> visible = [&] {
            QList<GridColumn> v;
            for (const GridColumn& c : columns)
                if (c.visible) v << c;
            return v;
        }();
        auto gridCaption = [&](const QString& name) {
            return com::Get(com::Get(grid, QStringLiteral("Columns"), {name}), QStringLiteral("Caption")).ToString();
        };

        // step 13
        // The detail pages read a record each: one open of its database for them all.
        clsRsData::Batch recordBatch;
        for (const Database& db : dbs) {
            dao::DatabasePtr d = dao::DBEngine().OpenDatabase(db.path);
            // A Data table marks the current schema. Without it the old Nc_Data table and the old
            // field names are used, filtered only by the WhereField value.
            const bool currentSchema = mdlExport::TableExists(*d, QStringLiteral("Data"));
            const int options = RunRecordsetOptions();
            QString countSql, readSql;
            dao::Params params;
            if (currentSchema) {
                // The count runs first so that a database without matches adds no heading and no
                // table.
                countSql = QStringLiteral("select Count(*) from [NcData] where ") + filter.boundSql;
                readSql = QStringLiteral("select * from [NcData] where ") + filter.boundSql;
                if (hasOrder) readSql += QStringLiteral(" Order By ") + orderRf.Name;
                params = filter.params;
            } else {
                countSql = QStringLiteral("select Count(*) from [Nc_Data] where ") + oldLiteralSql(whereRf.Name35);
                readSql = QStringLiteral("select * from [Nc_Data] where ") + oldLiteralSql(whereRf.Name35);
                if (hasOrder) readSql += QStringLiteral(" Order By ") + orderRf.Name35;
                params << rt::Variant(whereValue);
            }
            int count = 0;
            {
                auto rs = d->OpenRecordset(countSql, params, dao::dbOpenForwardOnly, options);
                // A Null count reads as 0.
                if (!rs->EOF_()) count = rt::CLng(rt::Nz(rs->Fields(0).Value(), rt::Variant(0)));
                rs->Close();
            }
            bool table = false;
            if (count > 0) {
                table = true;
                page.Piece(QStringLiteral("<p></p>\r\n"));
                page.Piece(QStringLiteral("<h2>") + HtmlText(db.name) + QStringLiteral(" - (") + HtmlText(db.path) +
                           QStringLiteral(")</h2>\r\n"));
                page.Piece(QStringLiteral("<p></p>\r\n"));
                page.Piece(QStringLiteral("<table border=\"1\" width=\"100%\">\r\n"));
                page.Piece(QStringLiteral("<tr>\r\n"));
                QString header;
                for (const clsReportField& f : report) {
                    const QString cap = gridCaption(f.Name);
                    page.Piece(QStringLiteral("<th>") + HtmlText(cap) + QStringLiteral("</th>"));
                    // The text header is built from the same fields as the HTML header.
                    header += captionFormat == 0 ? f.StrName() : f.StrValue(cap);
                }
                page.Piece(QStringLiteral("</tr>\r\n"));
                txt.Piece(QString());
                txt.Piece(QString());
                txt.Piece(QString());
                if (width > 0) txt.Piece(QString(width, u'='));
                txt.Piece(db.name + QStringLiteral(" - (") + db.path + u')');
                txt.Piece(QString());
                txt.Piece(header);
                if (width > 0) txt.Piece(QString(width, u'-'));

                const QString detailHead =
                    temp + QStringLiteral("\\Report_") + mdlPublic::EncodeFileNameComponent(db.name) + u'_';
                const bool editing = mode == ModeLock || mode == ModeUnlock;
                // 0 only reads. 1 writes the comment in the host's current database. 2, for any
                // other database, also sets the archive flag.
                const int editKind = !editing ? 0 : (rt::TextEqual(db.path, current) ? 1 : 2);
                // Editing needs an updatable dynaset, while reading alone uses a forward-only
                // record set.
                auto rs = d->OpenRecordset(readSql, params, editing ? dao::dbOpenDynaset : dao::dbOpenForwardOnly, options);
                while (!rs->EOF_()) {
                    if (editKind != 0) {
                        rs->Edit();
                        const QString commentField = currentSchema ? QStringLiteral("DataComment") : QStringLiteral("Comment");
                        const QString old = valueText(rs->Fields(commentField).Value());
                        // The new entry goes above the earlier comment text, separated by CRLF;
                        // with an empty comment and no earlier text, Trim drops the space left at
                        // the end.
                        QString entry = nowText() + (mode == ModeLock ? QStringLiteral(" LOCK ") : QStringLiteral(" UNLOCK ")) +
                                        user + u' ' + comment;
                        if (!old.isEmpty()) entry += kCrLf + old;
                        rs->Fields(commentField).SetValue(rt::Trim(entry));
                        if (editKind == 2) {
                            // The current schema stores the archive state as 1 or 0, the old
                            // schema as a boolean.
                            if (currentSchema)
                                rs->Fields(QStringLiteral("DataArchive"))
                                    .SetValue(rt::Variant(static_cast<int16_t>(mode == ModeLock ? 1 : 0)));
                            else
                                rs->Fields(QStringLiteral("Archive")).SetValue(rt::Variant(mode == ModeLock));
                        }
                        rs->Update();
                    }
                    const QString fileName =
                        valueText(rs->Fields(currentSchema ? QStringLiteral("FileName") : QStringLiteral("filename")).Value());
                    // One detail page per record, named from the encoded database and file names;
                    // an existing page is replaced, so two records with the same file name leave
                    // only the last.
                    const QString detail = detailHead + mdlPublic::EncodeFileNameComponent(fileName) + QStringLiteral(".html");
                    OutFile dp(detail, true, true);
                    dp.Piece(QStringLiteral("<html>\r\n<head>\r\n<font face=\"Arial\">\r\n<title>") + HtmlText(db.name) + u'_' +
                             HtmlText(fileName) + QStringLiteral("</title>\r\n</font>\r\n</head>\r\n<body>\r\n"));
                    dp.Piece(QStringLiteral("<h1>Datenbank: ") + HtmlText(db.name) + QStringLiteral("</h1>\r\n"));
                    dp.Piece(QStringLiteral("<p></p>\r\n"));
                    dp.Piece(QStringLiteral("<h2>") + HtmlText(whereCaption) + QStringLiteral(" = ") + HtmlText(whereValue) +
                             QStringLiteral("</h2>\r\n"));
                    dp.Piece(QStringLiteral("<p></p>\r\n"));
                    dp.Piece(QStringLiteral("<p></p>\r\n"));

                    page.Piece(QStringLiteral("<tr>\r\n"));
                    QString line;
                    bool firstCell = true;
                    for (const clsReportField& f : report) {
                        QString v;
                        if (currentSchema) {
                            v = valueText(rs->Fields(f.Name).Value());
                        } else {
                            // In the old schema, a field without an old name, or one missing from
                            // the record set, is left out of both the HTML row and the text line.
                            if (f.Name35.isEmpty() || !FieldExists(rs->GetFields(), f.Name35)) continue;
                            v = valueText(rs->Fields(f.Name35).Value());
                        }
                        // The first cell written links to this record's detail page.
                        if (firstCell)
                            page.Piece(QStringLiteral("<td><a href=\"") + hostUrl(dp.Host()) + QStringLiteral("\">") +
                                       cellHtml(v) + QStringLiteral("</a></td>"));
                        else
                            page.Piece(QStringLiteral("<td>") + cellHtml(v) + QStringLiteral("</td>"));
                        firstCell = false;
                        line += f.StrValue(v);
                    }
                    txt.Piece(line);
                    page.Piece(QStringLiteral("</tr>\r\n"));

                    // Only the current schema gets the field table, the picture and the file list.
                    if (currentSchema) {
                        SortedItems fields;
                        for (const GridColumn& c : visible) {
                            QString v = valueText(rs->Fields(c.name).Value());
                            // Values are escaped and CRLF becomes <br> here, so the table below
                            // writes them as they are.
                            v = v.isEmpty() ? QStringLiteral("&nbsp;") : HtmlText(v).replace(kCrLf, QStringLiteral("<br>"));
                            // Sorted on the grid position in item 0, with the column name as key;
                            // the caption and the prepared value are items 2 and 3.
                            AddSorted(fields,
                                      {rt::Variant(c.position), rt::Variant(c.name), rt::Variant(c.caption), rt::Variant(v)}, 0,
                                      c.name);
                        }
                        dp.Piece(QStringLiteral("<table border=\"1\" width=\"100%\">\r\n"));
                        for (const auto& it : fields.items) {
                            dp.Piece(QStringLiteral("<tr>\r\n"));
                            dp.Piece(QStringLiteral("<th>") + HtmlText(it[2].ToString()) + QStringLiteral("</th>"));
                            dp.Piece(QStringLiteral("<td>") + it[3].ToString() + QStringLiteral("</td>"));
                            dp.Piece(QStringLiteral("</tr>\r\n"));
                        }
                        dp.Piece(QStringLiteral("</table>\r\n"));
                        dp.Piece(QStringLiteral("<p></p>\r\n"));
                        // The library record is loaded for this file to find its picture and its
                        // related files.
                        clsRsDataWistral rec;
                        rec.Initialize(db.path, fileName, QString());
                        const QString pic = rec.FullFilePic();
                        if (!pic.isEmpty() && fso.FileExists(pic)) {
                            dp.Piece(QStringLiteral("<h2>Bild:</h2>\r\n"));
                            dp.Piece(QStringLiteral("<p></p>\r\n"));
                            dp.Piece(QStringLiteral("<img src=\"") + FileUrl(pic) + QStringLiteral("\"></img>\r\n"));
                            dp.Piece(QStringLiteral("<p></p>\r\n"));
                        }
                        ClsFilesWistral files;
                        files.Initialize(rec, subFolders);
                        if (files.Count() > 0) {
                            dp.Piece(QStringLiteral("<h2>Dateien:</h2>\r\n"));
                            dp.Piece(QStringLiteral("<p></p>\r\n"));
                            dp.Piece(QStringLiteral("<p>\r\n"));
                            for (const clsFilePtr& f : files) {
                                dp.Piece(QStringLiteral("<a href=\"") + FileUrl(f->FullFile()) + QStringLiteral("\">") +
                                         HtmlText(f->FullFile()) + QStringLiteral("</a>\r\n"));
                                dp.Piece(QStringLiteral("<br>\r\n"));
                            }
                            dp.Piece(QStringLiteral("</p>\r\n"));
                            dp.Piece(QStringLiteral("<p></p>\r\n"));
                        }
                    } else {
                        dp.Piece(QStringLiteral("<p>Version MARBRIN 3.5 wird nicht unterstützt!</p>"));
                    }
                    dp.Piece(QStringLiteral("\r\n</body>\r\n</html>"));
                    // Closed explicitly so that a write error is raised instead of being lost in
                    // the destructor.
                    dp.Close();
                    rs->MoveNext();
                }
                rs->Close();
            }
            d->Close();
            // The table is closed only when one was opened for this database.
            if (table) page.Piece(QStringLiteral("</table>\r\n"));
        }

        // step 14
        page.Piece(QStringLiteral("\r\n</body>\r\n</html>"));
        // The page is opened in its program only after both files are complete.
        page.Close();
        txt.Close();
        if (fso.FileExists(summary)) ShellOpen(summary);
        return 1;
    } catch (const std::exception& e) {
        lib::ShowTrappedError(e, QStringLiteral("Report"));
        return -1;
    }
}

} // namespace Wistral
