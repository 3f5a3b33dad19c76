#pragma once
// A record whose properties are read and set by name at run time: the
// records of every keyed record collection (clsLocalCall, clsProgram,
// clsAddIn, ...) derive from it and declare their fields once per class.
#include <QString>
#include <QStringList>
#include <QVarLengthArray>
#include <initializer_list>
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
    const Schema& RecordSchema() const { return *schema_; }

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
    [[noreturn]] void noSuchProperty(const QString& name) const;
    const Schema* schema_;
    // Inline for up to eight fields: one allocation per record (a smaller
    // record also costs a reader of thousands of records fewer fresh pages).
    QVarLengthArray<rt::Variant, 8> values_;
};
