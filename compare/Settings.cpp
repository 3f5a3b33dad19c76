/*
 * Reads and writes the key=value settings file, splits the command line into two file names, loads
 * the interface texts of a language, and writes files through a temporary file and a rename.
 * ReadSettings resets four fields, then matches every line case-insensitively against fixed tables
 * of text keys and number keys through member pointers. WriteIniKey rereads and rewrites the whole
 * file while holding a write lock. WriteSettings calls it once per key, so each key costs a
 * separate locked read and rewrite. Text passes through rt::FromAnsi on the way in and through
 * rt::ToAnsi on the way out.
 */
#include "compare/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lib/clsFso.h"
#include "lib/clsResStrs.h"
#include "lib/mdlProperties.h"
#include "platform/fs/HostPath.h"
#include "platform/fs/Rewrite.h"
#include "platform/rt/Text.h"

namespace dostwin {

namespace {

// Only U+0020 is removed; tabs and other whitespace stay, so " X1\t" becomes "X1\t".
QString trimBlanks(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && s[b] == u' ') ++b;
    while (e > b && s[e - 1] == u' ') --e;
    return s.mid(b, e - b);
}

// Each CR, LF or CR LF ends a line. "a\r\nb\n" gives "a" and "b", because a final break adds no
// empty line. "a\n\nb" keeps its empty middle line.
QStringList splitLines(const QString& text) {
    QStringList out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n') continue;
        out << text.mid(start, i - start);
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) out << text.mid(start);
    return out;
}

bool holdsKey(const QString& line, const QString& key) {
    // The line must be longer than the key and hold '=' right after it. "PATH=" and "path=C:" hold
    // PATH, but "PATHX=1" and a bare "PATH" do not.
    return line.size() > key.size() && line.startsWith(key, Qt::CaseInsensitive) && line[key.size()] == u'=';
}

// A whole number as the settings write it; false for anything else.
bool wholeNumber(const QString& text, int32_t& out) {
    bool ok = false;
    // Parses the trimmed text in base 10: " 7 " gives 7, while "1.5" or "x" return false and leave
    // out as it was.
    const int v = trimBlanks(text).toInt(&ok, 10);
    if (ok) out = v;
    return ok;
}

} // namespace

CompareOptions Settings::Compare() const {
    CompareOptions o;
    o.whitespace = WHITESPACE;
    o.upcase = UPCASE;
    o.ncfile = NCFILE;
    o.blockHeader = sBlockHeader;
    return o;
}

FontOptions Settings::Font() const { return FontOptions{FONTNAME, FONTSIZE, FONTBOLD, FONTITAL}; }

QString SettingsFile() {
    mdlProperties::GetOptions().createSettingsFolder = true;
    const QString folder = mdlProperties::GetComDocsAddInPath();
    return mdlProperties::GetFso().BuildPath(folder, QStringLiteral("Dostwin.ini"));
}

QString GetIniValue(const QString& line) {
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? line : line.mid(eq + 1);
}

bool ReadSettings(const QString& file, Settings& s) {
    // The defaults are restored first, so values from an earlier read do not survive a file that
    // lacks those keys; every other field keeps its current value.
    s.PATH = QStringLiteral("C:\\");
    s.FONTNAME = QStringLiteral(" MS Sans Serif");
    s.FONTSIZE = QStringLiteral("16");
    s.sBlockHeader = QStringLiteral("N####");
    const QString host = fs::HostPath(file);
    if (host.isEmpty()) return false;
    QFile f(host);
    // A path that exists but is not a regular file fails. A missing file is created empty with
    // NewOnly, which also fails if the file appears in between, and the defaults above stay in
    // place.
    if (!QFileInfo(host).isFile()) {
        if (QFileInfo::exists(host)) return false;
        return f.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    }
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QStringList lines = splitLines(rt::FromAnsi(f.readAll()));
    struct TextKey {
        const char* key;
        QString Settings::*field;
    };
    // Every line is tested against every key, so the last line that holds a key decides its value.
    static const TextKey kTexts[] = {{"PATH", &Settings::PATH},
                                     {"SECONDDIR", &Settings::SECONDDIR},
                                     {"FONTNAME", &Settings::FONTNAME},
                                     {"FONTSIZE", &Settings::FONTSIZE}};
    struct NumberKey {
        const char* key;
        int32_t Settings::*field;
    };
    static const NumberKey kNumbers[] = {{"FONTBOLD", &Settings::FONTBOLD},      {"FONTITAL", &Settings::FONTITAL},
                                         {"WHITESPACE", &Settings::WHITESPACE},  {"UPCASE", &Settings::UPCASE},
                                         {"NCFILE", &Settings::NCFILE},          {"BIGICONS", &Settings::BIGICONS},
                                         {"COUNTRYCODE", &Settings::COUNTRYCODE}};
    for (const QString& line : lines) {
        const QString value = GetIniValue(line);
        for (const TextKey& k : kTexts)
            if (holdsKey(line, QLatin1String(k.key))) s.*k.field = value;
        for (const NumberKey& k : kNumbers)
            if (holdsKey(line, QLatin1String(k.key)) && !value.isEmpty()) wholeNumber(value, s.*k.field);
        if (holdsKey(line, QStringLiteral("BLOCKNR")) && !value.isEmpty()) {
            s.BLOCKNR = value;
            // Without a "#" the pattern names no header.
            const qsizetype hash = value.indexOf(u'#');
            // "N####" gives the header "N", and "####" gives an empty header.
            s.sBlockHeader = hash < 0 ? QString() : value.left(hash);
        }
    }
    return true;
}

bool WriteIniKey(const QString& file, const QString& key, const QString& value) {
    const QString host = fs::HostPath(file);
    if (host.isEmpty()) return false;
    // The read below and the rewrite both happen while this lock is held.
    fs::FileWriteLock lock(host);
    if (!lock.Held()) return false;
    QStringList kept;
    {
        QFile f(host);
        // A missing file counts as empty and is then written new. An existing file that cannot be
        // opened returns false before anything is written.
        if (f.exists() && !f.open(QIODevice::ReadOnly)) return false;
        if (f.isOpen())
            for (const QString& raw : splitLines(rt::FromAnsi(f.readAll()))) {
                const QString line = trimBlanks(raw);
                // Lines shorter than 2 characters after trimming, including empty ones, are
                // dropped from the rewritten file.
                if (line.size() >= 2) kept << line;
            }
    }
    const QString newLine = key + u'=' + value;
    bool found = false;
    // Every matching line is replaced, so duplicates become equal copies. Because the match
    // ignores case, "path=x" becomes "PATH=..." in the caller's spelling.
    for (QString& line : kept)
        if (holdsKey(line, key)) {
            line = newLine;
            found = true;
        }
    if (!found) kept << newLine;
    QByteArray bytes;
    // Each kept line is written back with CR LF, including the last one.
    for (const QString& line : kept) bytes += rt::ToAnsi(line) + "\r\n";
    return fs::RewriteFile(host, bytes) == 0;
}

bool WriteSettings(const QString& file, const Settings& s) {
    // Each later call comes before && ok, so every key is still written after a failure; the
    // result is true only if all seven writes succeeded.
    bool ok = WriteIniKey(file, QStringLiteral("PATH"), s.PATH);
    ok = WriteIniKey(file, QStringLiteral("SECONDDIR"), s.SECONDDIR) && ok;
    ok = WriteIniKey(file, QStringLiteral("FONTNAME"), s.FONTNAME) && ok;
    ok = WriteIniKey(file, QStringLiteral("FONTSIZE"), s.FONTSIZE) && ok;
    ok = WriteIniKey(file, QStringLiteral("FONTBOLD"), QString::number(s.FONTBOLD)) && ok;
    ok = WriteIniKey(file, QStringLiteral("FONTITAL"), QString::number(s.FONTITAL)) && ok;
    ok = WriteIniKey(file, QStringLiteral("NCFILE"), QString::number(s.NCFILE)) && ok;
    return ok;
}

QString GetFolderOfFile(const QString& path) {
    // The later of the two separators wins: "C:\a/b.txt" gives "C:\a", "C:\x" gives "C:", and "/x"
    // gives an empty string.
    const qsizetype i = qMax(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    return i < 0 ? QString() : path.left(i);
}

CommandFiles SplitCommandFiles(const QStringList& args) {
    CommandFiles c;
    QStringList a;
    for (QString s : args) a << s.remove(u'"');
    // No arguments, or one that is empty after its quotes are removed, leave given false so that
    // both files are asked for.
    if (a.isEmpty() || (a.size() == 1 && a[0].isEmpty())) return c;
    c.given = true;
    if (a.size() >= 2) {
        c.file1 = a[0];
        c.file2 = a[1];
        return c;
    }
    const QString& t = a[0];
    // The input "C:\a.txt D:\b.txt" puts its second ":\" at 10. file2 becomes mid(9) = "D:\b.txt",
    // and file1 becomes left(8) = "C:\a.txt", dropping the one character before the drive letter.
    // An s of -1 means there is no second drive.
    const qsizetype p = t.indexOf(QStringLiteral(":\\"));
    const qsizetype s = p < 0 ? -1 : t.indexOf(QStringLiteral(":\\"), p + 1);
    if (s < 2) {
        c.file1 = t;
        return c;
    }
    c.file2 = t.mid(s - 1);
    c.file1 = t.left(s - 2);
    return c;
}

Texts SetLanguageTexts(Settings& s, const QString& resStrFolder) {
    // The code is written back into s, so later saves and the ResStr file name both use 49 for any
    // unlisted code.
    switch (s.COUNTRYCODE) {
    case 33:
    case 34:
    case 39:
    case 44: break;
    default: s.COUNTRYCODE = 49;
    }
    Texts t;
    clsResStrs res;
    const QString file =
        mdlProperties::GetFso().BuildPath(resStrFolder, QStringLiteral("Dostwin.%1").arg(s.COUNTRYCODE, 3, 10, QLatin1Char('0')));
    res.Load(file);
    // Rows 1 to 39 are filled, and row[0] stays empty.
    for (int n = 1; n <= 39; ++n) t.row[n] = res.Item(rt::Variant(QStringLiteral("Text(%1)").arg(n)));
    return t;
}

QString WriteFileReplacing(const QString& hostPath, const QByteArray& bytes) {
    return WriteFileReplacing(hostPath, [&](const std::function<bool(const QByteArray&)>& sink) { return sink(bytes); });
}

QString WriteFileReplacing(const QString& hostPath,
                           const std::function<bool(const std::function<bool(const QByteArray&)>& sink)>& write) {
    const QFileInfo info(hostPath);
    // isDir follows links, so a link to a folder passes this check, and the rename below then
    // replaces the link itself.
    if (info.isDir() && !info.isSymLink()) return QStringLiteral("%1 is a folder").arg(hostPath);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    // The hidden temporary file sits in the target's own folder, so the rename stays on one file
    // system. For example, "/d/out.txt" gives "/d/.out.txt.dostwin-XXXXXX" before mkstemp fills in
    // the Xs.
    QByteArray tmpl = folder + "/." + QFile::encodeName(info.fileName()) + ".dostwin-XXXXXX";
    const int fd = mkstemp(tmpl.data());
    if (fd < 0) return QStringLiteral("%1: %2").arg(hostPath, QString::fromLocal8Bit(std::strerror(errno)));
    // umask can only be read by setting it, so it is set to 0 and put straight back. A mask of 022
    // then gives 0644 instead of mkstemp's 0600.
    const mode_t mask = umask(0);
    umask(mask);
    int err = 0;
    // err takes errno at the failing write itself, before close or unlink can change it.
    bool ok = fchmod(fd, 0666 & ~mask) == 0 && write([&](const QByteArray& piece) {
                  if (fs::WriteAll(fd, piece.constData(), size_t(piece.size()))) return true;
                  err = errno;
                  return false;
              });
    // This covers a failing fchmod, and a write callback that returned false without its sink
    // failing.
    if (!ok && !err) err = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    // rename() replaces the name itself: a link planted there is not followed.
    if (ok && rename(tmpl.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0) {
        ok = false;
        err = errno;
    }
    if (ok) return {};
    // The temporary file is removed on every failure, so the target keeps its old bytes.
    unlink(tmpl.constData());
    // EIO stands in when no errno was recorded.
    return QStringLiteral("%1: %2").arg(hostPath, QString::fromLocal8Bit(std::strerror(err ? err : EIO)));
}

} // namespace dostwin
