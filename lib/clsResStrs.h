#pragma once
// Resource texts: the key=text lines of ResStr\<program>.<country>, kept in
// key order (without regard to case), looked up by key or position, with
// messages formatted by Msg ("/n", "/t", "/v", "/1" ...).
#include <QList>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <vector>

#include "platform/rt/Variant.h"

class ClsResStr {
public:
    ClsResStr() = default;
    ClsResStr(QString key, QString text) : key_(std::move(key)), text_(std::move(text)) {}
    QString Key() const { return key_.Str(); }
    void SetKey(const QString& v) { key_ = Piece(v); }
    // Stored raw: escapes are expanded by clsResStrs::Msg only.
    QString Text() const { return text_.Str(); }
    void SetText(const QString& v) { text_ = Piece(v); }
    QStringView KeyView() const { return key_.View(); }

private:
    friend class clsResStrs;
    // A text of its own, or a part of the loaded file's text (shared, so a
    // load costs no allocation per line).
    struct Piece {
        Piece() = default;
        Piece(QString s) : buf(std::move(s)), pos(0), len(buf.size()) {}
        Piece(const QString& whole, qsizetype p, qsizetype n) : buf(whole), pos(p), len(n) {}
        QStringView View() const { return QStringView(buf).mid(pos, len); }
        QString Str() const { return pos == 0 && len == buf.size() ? buf : View().toString(); }
        QString buf;
        qsizetype pos = 0;
        qsizetype len = 0;
    };
    ClsResStr(Piece key, Piece text) : key_(std::move(key)), text_(std::move(text)) {}
    Piece key_;
    Piece text_;
};

class clsResStrs {
public:
    // Variants that some deliverables carry; the defaults are the library's.
    struct Options {
        // Item set of a missing key adds it with the text (instead of ignoring it).
        bool itemSetAddsMissing = false;
        // Msg replaces "/1", "/2", ... from the lowest number up (instead of
        // from the highest down).
        bool msgArgumentsInOrder = false;
        // Load adds to the entries held (an entry already held keeps its
        // text) instead of starting afresh.
        bool loadAppends = false;
        // Load of a missing file is an error (error box "Load"), not a
        // silent False.
        bool missingFileIsError = false;
        // The key is trimmed once more after its TAB characters are removed.
        bool retrimKey = false;
    };

    clsResStrs() = default;
    explicit clsResStrs(const Options& o) : options_(o) {}
    // The program's (or add-in library's) shared store, created on first use.
    static clsResStrs& Shared();

    const Options& GetOptions() const { return options_; }
    void SetOptions(const Options& o) { options_ = o; }

    // Discards every entry (unless loadAppends) and reads the file: Windows-1252, or UTF-16/UTF-8
    // when it begins with a byte-order mark (as the dump and Save(True)
    // write it). False for a missing file (no message) or a read error
    // (error box "Load").
    bool Load(const QString& sFullFile);

    // Index: a key text, or a 1-based position in key order. A missing entry
    // is added with the empty text, and the empty text is returned.
    QString Item(const rt::Variant& Index);
    // Sets the entry's text; a missing entry is ignored (or added, option).
    void SetItem(const rt::Variant& Index, const QString& vNewValue);
    // The entry's text with "/n" (CR LF), "/t" (TAB), "/v" (version text) and
    // the numbered arguments "/1", "/2", ... replaced.
    template <class... A>
    QString Msg(const rt::Variant& Index, const A&... args) {
        return MsgArgs(Index, QList<rt::Variant>{rt::Variant(args)...});
    }
    QString MsgArgs(const rt::Variant& Index, const QList<rt::Variant>& VarArg);

    int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
    // NewEnum: the entries in key order.
    auto begin() const { return entries_.cbegin(); }
    auto end() const { return entries_.cend(); }

    // Writes every entry, grouped by key group, as UTF-16 text with CR LF:
    // over the loaded file (True) or into "<program>.999" beside it (False).
    // Nothing before the first Load. A write error shows the error box "Save"
    // and leaves the destination as it was.
    void Save(bool bSave);
    // Removes the entry; a missing one is ignored.
    void Remove(const rt::Variant& Index);

    // The file given to the last Load ("" before the first).
    const QString& ResFile() const { return resFile_; }
    // Part of the key before its first "." or "(", whichever comes first.
    static QString KeyGroup(const QString& key);

private:
    int indexOf(const rt::Variant& index) const; // 0-based, -1 when missing
    int findKey(QStringView key) const;
    void AddKey(const QString& key);
    bool InsertSorted(ClsResStr entry);
    QString VersionText() const;

    Options options_;
    std::vector<ClsResStr> entries_;
    QString resFile_;
};
