#pragma once
// The keyed record collection: an ordered list of records of one class,
// stored as one table of an XML table file (mdlXml). Every list of the suite
// (clsLocalCalls, clsPrograms, clsAddIns, ...) is a clsRecordsOf<R> with its
// section and, where records are kept under a key, the key property:
//
//   class clsPrograms : public clsRecordsOf<clsProgram> {
//   public:
//       clsPrograms() : clsRecordsOf(QStringLiteral("Programs"), QStringLiteral("Key")) {}
//   };
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

#include "lib/TextFold.h"
#include "lib/clsRecord.h"

class clsRecordCollection : public rt::Object {
public:
    ~clsRecordCollection() override;

    // The record's property names in file order, separated by ";".
    virtual QString Keys() const = 0;
    // A new, empty record of the collection's class.
    virtual std::shared_ptr<clsRecord> NewRecord() const = 0;
    // n new records for a reader that fills many at once (they may share
    // their storage in blocks; each stays valid while anyone holds it).
    // A collection that overrides NewRecord overrides this too.
    virtual void NewRecords(size_t n, std::vector<std::shared_ptr<clsRecord>>& out) const {
        for (size_t i = 0; i < n; ++i) out.push_back(NewRecord());
    }

    QString Section() const { return section_; }
    void SetSection(const QString& s) { section_ = s; }
    // The property under whose text records are kept ("" = by position only).
    const QString& KeyProperty() const { return keyProperty_; }

    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    // Appends the record. With a key property the record is stored under its
    // key; a key that is taken (in any letter case) leaves the collection
    // unchanged and gives false, as does a record that cannot be added. A
    // record whose key is empty is kept by position only.
    bool Add(std::shared_ptr<clsRecord> item);
    // Add of each record in turn (one that Add refuses is left out), for a
    // reader with many: the key slots of the records ahead are fetched into
    // the cache while the one before is stored.
    void AddAll(std::vector<std::shared_ptr<clsRecord>>& records);
    // Index: a 1-based position, or a key text for a keyed collection.
    // Nothing happens for a record that does not exist.
    void Remove(const rt::Variant& index);
    // The record, or null when there is none.
    std::shared_ptr<clsRecord> ItemRecord(const rt::Variant& index) const;
    bool IsItem(const rt::Variant& index) const;
    // Room for n records in all (a reader that knows how many are coming).
    void Reserve(int32_t n) {
        items_.reserve(static_cast<size_t>(n));
        if (!keyProperty_.isEmpty()) growIndex(static_cast<size_t>(n));
    }
    void Clear() {
        items_.clear();
        slots_.clear();
        keyed_ = 0;
    }

    // Searches the text of property Fieldname for sMatch without regard to
    // case, from record FindRow at character FindPos (0 = 1) to the end, then
    // from record 1 up to and including FindRow. On a hit both give its place.
    // Errors (unknown property, FindRow < 1, negative FindPos) reach the caller.
    bool Find(const QString& Fieldname, const rt::Variant& sMatch, int32_t& FindRow, int32_t& FindPos) const;
    // Sorts by the ","-separated property names; records equal in all of
    // them end up in reverse order, and an empty list of names reverses the
    // whole list. False, and nothing changed, for fewer than two records.
    // An error leaves the list as it was and reaches the caller.
    bool Sort(const QString& sCompParams, bool bOrderASC);

    // Replaces the records by the table Section of the file (missing file or
    // table: empty) / writes them as that table, keeping the file's other
    // tables. Errors are shown in the error box and end the call.
    //
    // Save of the table this collection loaded (or last saved) refuses, with
    // the error box (75) and the file unchanged, when another program
    // changed that table in the file since: the whole table is written, so
    // the other program's records would be lost. True when the file was
    // saved; a caller keeps its edits marked as unsaved otherwise.
    void Load(const QString& FullFile);
    bool Save(const QString& FullFile);

public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::shared_ptr<clsRecord>;
        using difference_type = std::ptrdiff_t;
        using pointer = const value_type*;
        using reference = const value_type&;
        explicit const_iterator(std::vector<std::shared_ptr<clsRecord>>::const_iterator it) : it_(it) {}
        reference operator*() const { return *it_; }
        const_iterator& operator++() {
            ++it_;
            return *this;
        }
        bool operator==(const const_iterator& o) const { return it_ == o.it_; }
        bool operator!=(const const_iterator& o) const { return it_ != o.it_; }

    private:
        std::vector<std::shared_ptr<clsRecord>>::const_iterator it_;
    };
    // NewEnum: the records in list order.
    const_iterator begin() const { return const_iterator(items_.begin()); }
    const_iterator end() const { return const_iterator(items_.end()); }

protected:
    explicit clsRecordCollection(QString section = {}, QString keyProperty = {});

    // ItemCompare: whether record a goes before record b (true also when
    // they are equal in every named property).
    virtual bool ItemCompare(const clsRecord& a, const clsRecord& b, const QStringList& names, bool asc) const;

    // The Value property of the lists that offer it: the named property of
    // the record at Index as text ("" when there is none) / set, appending a
    // new record first when there is none at Index.
    QString GetValue(const rt::Variant& index, const QString& name) const;
    void PutValue(const rt::Variant& index, const QString& name, const QString& value);

private:
    int positionOf(const rt::Variant& index) const; // 0 when none
    // The record's key text ("" for a record kept by position): a text
    // field is seen in place, anything else converted into spare.
    QStringView keyOf(const clsRecord& item, QString& spare) const;
    // The key index: open addressing over positions. The keys stay in the
    // records (the index owns no texts and counts no references); a record
    // is indexed under its key when it is added.
    static uint32_t foldedHash(QStringView key);
    bool keyIs(int32_t pos, QStringView key) const;
    size_t findSlot(QStringView key, uint32_t hash) const; // its slot, or the free slot where it goes
    void growIndex(size_t keys);
    void reindex(); // from the keys, after the records changed places
    struct Slot;
    // The slots of old in a table of `size` slots, without the record at
    // 1-based position `removed` (0: none) and with those behind moved up;
    // whether one was dropped.
    bool placeSlots(std::vector<Slot> old, size_t size, uint32_t removed);
    QString section_;
    QString keyProperty_;
    // The table (host path and section) and its state as Load read it or
    // Save wrote it (mdlXml's table state); empty: none.
    QString stateFile_;
    QByteArray state_;
    // The records in order and, for those with a key, a slot per key that
    // holds its 1-based position (0 = free) beside its folded hash.
    struct Slot {
        uint32_t pos;
        uint32_t hash;
    };
    std::vector<std::shared_ptr<clsRecord>> items_;
    std::vector<Slot> slots_; // empty or a power of two, at most half full
    size_t keyed_ = 0;
    mutable const clsRecord::Schema* keySchema_ = nullptr; // the class whose key field keyIndex_ is
    mutable int keyIndex_ = -1;
};

// The collection of one record class R (R has a default constructor and a
// static Fields() schema).
template <class R>
class clsRecordsOf : public clsRecordCollection {
public:
    QString Keys() const override { return R::Fields().KeysText(); }
    std::shared_ptr<R> NewObject() const { return clsRecord::MakeOne<R>(); }
    std::shared_ptr<clsRecord> NewRecord() const override { return NewObject(); }
    void NewRecords(size_t n, std::vector<std::shared_ptr<clsRecord>>& out) const override {
        // A block of records with their values costs two allocations in all;
        // blocks stay small so that a record kept alone holds little memory.
        constexpr size_t kBlock = 64;
        while (n) {
            const size_t k = std::min(n, kBlock);
            clsRecord::MakeBlock<R>(k, out);
            n -= k;
        }
    }
    std::shared_ptr<R> Item(const rt::Variant& index) const { return std::static_pointer_cast<R>(ItemRecord(index)); }

    class typed_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::shared_ptr<R>;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = value_type;
        explicit typed_iterator(clsRecordCollection::const_iterator it) : it_(it) {}
        value_type operator*() const { return std::static_pointer_cast<R>(*it_); }
        typed_iterator& operator++() {
            ++it_;
            return *this;
        }
        bool operator==(const typed_iterator& o) const { return it_ == o.it_; }
        bool operator!=(const typed_iterator& o) const { return it_ != o.it_; }

    private:
        clsRecordCollection::const_iterator it_;
    };
    typed_iterator begin() const { return typed_iterator(clsRecordCollection::begin()); }
    typed_iterator end() const { return typed_iterator(clsRecordCollection::end()); }

protected:
    explicit clsRecordsOf(QString section = {}, QString keyProperty = {})
        : clsRecordCollection(std::move(section), std::move(keyProperty)) {}
};
