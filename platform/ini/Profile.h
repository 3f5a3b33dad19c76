#pragma once
// Private-profile INI files with the Windows reader's and writer's rules, on
// host paths (callers in the suite convert with fs::HostPath first).
//
// - section and key names compare without regard to case; the first matching
//   section and, inside it, the first matching key win;
// - a value loses the blanks (spaces, tabs) around it and one pair of
//   enclosing quotes (both " or both ');
// - a read gives at most bufferSize-1 characters; a missing file, section or
//   key gives the default; a file read before is reused while its identity
//   (device, inode, size, times to the nanosecond) is unchanged;
// - a write changes only the line of its key (or appends key or section) and
//   keeps every other byte of the file; it creates a missing file but not a
//   missing folder; the file is replaced atomically by fs::RewriteFile, under
//   the file's write lock from the read to the rename, so writers in other
//   processes do not undo each other; a read-only file is refused;
// - files are Windows-1252 (a UTF-8 or UTF-16LE byte-order mark is honoured
//   and kept), lines read with CR LF, LF or CR, new lines written with CR LF.
#include <QString>
#include <QStringList>

namespace ini {

constexpr int kDefaultBuffer = 600;

QString GetProfileString(const QString& hostFile, const QString& section, const QString& key, const QString& dflt = {},
                         int bufferSize = kDefaultBuffer);

// False when the file cannot be written (missing folder, no permission,
// read-only file) or the text would not read back (an empty name, a line
// break, a key with "=" or beginning with "[" or ";"); the file is then
// unchanged.
bool WriteProfileString(const QString& hostFile, const QString& section, const QString& key, const QString& value);
// Removes one key, or a whole section with its lines. True when the file is
// as asked afterwards (nothing to remove counts as done).
bool DeleteProfileKey(const QString& hostFile, const QString& section, const QString& key);
bool DeleteProfileSection(const QString& hostFile, const QString& section);

// The raw lines of a section in file order (trimmed, blank lines left out),
// as the whole-section read gives them; empty for a missing file or section.
QStringList GetProfileSection(const QString& hostFile, const QString& section);
// Key names of a section in file order (comment lines left out), and the
// section names of the file.
QStringList GetProfileKeys(const QString& hostFile, const QString& section);
QStringList GetProfileSections(const QString& hostFile);

// A file read once for many look-ups (platform settings, tools that read
// whole tables). Same rules as the functions above.
class Document {
public:
    Document() = default;
    // bytes as on disk without byte-order mark; utf8 = UTF-8 text, else Windows-1252.
    explicit Document(const QByteArray& bytes, bool utf8 = false);
    // utf8Text: a file without byte-order mark is read as UTF-8 when it is
    // valid UTF-8 and as Windows-1252 otherwise (our own Linux files, such as
    // the platform settings); without it such a file is Windows-1252.
    static Document Load(const QString& hostFile, bool* exists = nullptr, bool utf8Text = false);
    QString Value(const QString& section, const QString& key, const QString& dflt = {}) const;
    bool HasKey(const QString& section, const QString& key) const;
    QStringList Sections() const;
    QStringList Keys(const QString& section) const;
    // key/value pairs of a section in file order (first occurrence of a key only).
    QList<QPair<QString, QString>> Pairs(const QString& section) const;

private:
    struct Entry {
        QString key;
        QString value;
    };
    struct Section {
        QString name;
        QList<Entry> entries;
    };
    QList<Section> sections_;
    const Section* find(const QString& name) const;
};

} // namespace ini
