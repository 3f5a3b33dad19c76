#pragma once
// A record whose properties are read and set by name at run time: the
// records of every keyed record collection (clsLocalCall, clsProgram,
// clsAddIn, ...) derive from it and declare their fields once per class.
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <new>
#include <vector>

#include "platform/rt/Variant.h"

class clsRecord : public rt::Object {
public:
    struct Field {
        QString name;
        rt::VarType type; // String, Integer, Long, Byte, Boolean, Double, Single, Currency, Date or Variant
    };

    // The field list of one record class, in file order; names are found
    // without regard to case. Read-only names are properties that the class
    // computes (ReadComputed); they are not part of Keys.
    class Schema {
    public:
        Schema(std::initializer_list<Field> fields, QStringList readOnly = {});
        int Count() const { return static_cast<int>(fields_.size()); }
        const Field& At(int i) const { return fields_[static_cast<size_t>(i)]; }
        int IndexOf(const QString& name) const; // -1 when no field has that name
        bool IsReadOnly(const QString& name) const;
        // "Name1;Name2;...": the collection's Keys text.
        const QString& KeysText() const { return keys_; }
        // The value of each field in a new record.
        const std::vector<rt::Variant>& Initials() const { return initial_; }

    private:
        std::vector<Field> fields_;
        std::vector<rt::Variant> initial_;
        QStringList readOnly_;
        QString keys_;
    };

    explicit clsRecord(const Schema& schema);
    ~clsRecord() override;
    clsRecord(const clsRecord&) = delete;
    clsRecord& operator=(const clsRecord&) = delete;
    const Schema& RecordSchema() const { return *schema_; }

    // k new records of class R in one piece of memory, each followed by its
    // field values; every pointer handed out keeps the whole block alive.
    template <class R>
    static void MakeBlock(size_t k, std::vector<std::shared_ptr<clsRecord>>& out);
    template <class R>
    static std::shared_ptr<R> MakeOne();

    // By name (any letter case). Error 438 for a name the record does not
    // have; setting a read-only property gives error 383; a value that does
    // not convert to the field's type gives the runtime's conversion error.
    rt::Variant Property(const QString& name) const;
    void SetProperty(const QString& name, const rt::Variant& value);
    bool HasProperty(const QString& name) const;

    // By field position (0-based), for loops over many records.
    const rt::Variant& FieldValue(int i) const { return values_[i]; }
    void SetFieldValue(int i, const rt::Variant& value);
    void SetFieldValue(int i, rt::Variant&& value);
    // A text for field i (a reader's hot path): a field that holds text
    // takes it over in place; a Variant made from it would copy the text
    // (one more reference count up and down per field).
    void SetFieldText(int i, QString&& text) {
        if (values_[i].IsString())
            values_[i] = rt::Variant(std::move(text));
        else
            SetFieldValue(i, rt::Variant(std::move(text)));
    }

    // A value converted to a field type with the runtime's rules.
    static rt::Variant Coerce(const rt::Variant& value, rt::VarType type);

protected:
    // Read-only properties of the class: true and the value when it has one.
    virtual bool ReadComputed(const QString& name, rt::Variant* out) const { return false; }

    // Typed access for the derived classes' getters and setters.
    QString Text(int i) const { return FieldValue(i).ToString(); }
    int16_t Int(int i) const { return FieldValue(i).ToInt(); }
    int32_t Long(int i) const { return FieldValue(i).ToLong(); }
    uint8_t Byte(int i) const { return FieldValue(i).ToByte(); }
    bool Bool(int i) const { return FieldValue(i).ToBool(); }
    double Dbl(int i) const { return FieldValue(i).ToDouble(); }
    void SetText(int i, const QString& v) { values_[i] = rt::Variant(v); }

private:
    template <class R>
    class Block;
    // The next record made on this thread whose class has n fields keeps
    // its values at `at` (room for n values, not yet made), not in an
    // allocation of its own.
    static void placeNextValues(rt::Variant* at, int n);
    [[noreturn]] void noSuchProperty(const QString& name) const;
    const Schema* schema_;
    // Exactly one value per field: in the record's block, or allocated for
    // a record made alone.
    rt::Variant* values_;
    int count_;
    bool ownsValues_;
};

template <class R>
class clsRecord::Block {
public:
    explicit Block(size_t k) {
        const int n = R::Fields().Count();
        stride_ = (sizeof(R) + static_cast<size_t>(n) * sizeof(rt::Variant) + kAlign - 1) / kAlign * kAlign;
        if constexpr (kAlign > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
            mem_ = static_cast<std::byte*>(::operator new(stride_* k, std::align_val_t(kAlign)));
        else
            mem_ = static_cast<std::byte*>(::operator new(stride_* k));
        try {
            for (; made_ < k; ++made_) {
                std::byte* at = mem_ + stride_ * made_;
                placeNextValues(reinterpret_cast<rt::Variant*>(at + sizeof(R)), n);
                new (at) R();
            }
        } catch (...) {
            placeNextValues(nullptr, 0);
            release();
            throw;
        }
    }
    ~Block() { release(); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    R* At(size_t i) { return std::launder(reinterpret_cast<R*>(mem_ + stride_ * i)); }

private:
    static constexpr size_t kAlign = std::max(alignof(R), alignof(rt::Variant));
    static_assert(sizeof(R) % alignof(rt::Variant) == 0);
    void release() {
        for (size_t i = 0; i < made_; ++i) At(i)->~R();
        if constexpr (kAlign > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
            ::operator delete(mem_, std::align_val_t(kAlign));
        else
            ::operator delete(mem_);
    }
    std::byte* mem_ = nullptr;
    size_t stride_ = 0;
    size_t made_ = 0;
};

template <class R>
void clsRecord::MakeBlock(size_t k, std::vector<std::shared_ptr<clsRecord>>& out) {
    if (!k) return;
    auto block = std::make_shared<Block<R>>(k);
    for (size_t i = 0; i < k; ++i) out.push_back(std::shared_ptr<clsRecord>(block, block->At(i)));
}

template <class R>
std::shared_ptr<R> clsRecord::MakeOne() {
    auto block = std::make_shared<Block<R>>(1);
    return std::shared_ptr<R>(block, block->At(0));
}
