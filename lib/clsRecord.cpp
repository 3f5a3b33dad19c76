/*
 * Implements the named-field record. A Schema lists field names, types and starting values, and
 * each record holds one value per field, either in its own allocation or in room a record block
 * set aside right behind it. Lookups by name try stored fields, then the class's computed
 * properties, and otherwise raise the no-such-member error. Values set by name or position are
 * converted to the field's declared type.
 */
#include "lib/clsRecord.h"

#include <cmath>

#include "lib/TextFold.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

namespace {

// Types not listed here, such as Variant, start Empty.
rt::Variant initialValue(rt::VarType type) {
    switch (type) {
    case rt::VarType::String: return rt::Variant(QString());
    case rt::VarType::Integer: return rt::Variant::Integer(0);
    case rt::VarType::Long: return rt::Variant::Long(0);
    case rt::VarType::Byte: return rt::Variant::Byte(0);
    case rt::VarType::Boolean: return rt::Variant(false);
    case rt::VarType::Double: return rt::Variant(0.0);
    case rt::VarType::Single: return rt::Variant::Single(0);
    case rt::VarType::Currency: return rt::Variant::Currency(0);
    case rt::VarType::Date: return rt::Variant::Date(0);
    case rt::VarType::LongLong: return rt::Variant(0LL);
    default: return rt::Variant();
    }
}

} // namespace

clsRecord::Schema::Schema(std::initializer_list<Field> fields, QStringList readOnly)
    : fields_(fields), readOnly_(std::move(readOnly)) {
    QStringList names;
    for (const Field& f : fields_) {
        names << f.name;
        // Initials line up with fields by position, so an IndexOf result also indexes a record's
        // values.
        initial_.push_back(initialValue(f.type));
    }
    // Fields Name and Size give the keys text "Name;Size"; read-only names are never part of it.
    keys_ = names.join(u';');
}

int clsRecord::Schema::IndexOf(const QString& name) const {
    // A handful of fields: a scan beats hashing a folded copy of the name.
    for (int i = 0; i < Count(); ++i)
        if (fields_[static_cast<size_t>(i)].name == name) return i;
    // The case-blind pass comes second, so an exact match wins when two field names differ only in
    // letter case.
    for (int i = 0; i < Count(); ++i)
        if (lib::KeyEqual(fields_[static_cast<size_t>(i)].name, name)) return i;
    return -1;
}

bool clsRecord::Schema::IsReadOnly(const QString& name) const {
    for (const QString& r : readOnly_)
        if (lib::KeyEqual(r, name)) return true;
    return false;
}

namespace {
// Set by a record block just before it makes each of its records.
thread_local rt::Variant* tNextValues = nullptr;
thread_local int tNextCount = 0;
} // namespace

void clsRecord::placeNextValues(rt::Variant* at, int n) {
    tNextValues = at;
    tNextCount = n;
}

clsRecord::clsRecord(const Schema& schema) : schema_(&schema), count_(schema.Count()) {
    // Only the first record made after the block's call takes the place (a
    // record class could make others in its constructor).
    rt::Variant* at = tNextValues;
    // Placed room is used only when it holds exactly this record's field count; otherwise the
    // record allocates its own.
    ownsValues_ = !at || tNextCount != count_;
    tNextValues = nullptr;
    // This is raw storage: the values are made in it by the copy below, and the destructor
    // destroys them before freeing it.
    if (ownsValues_) at = static_cast<rt::Variant*>(::operator new(sizeof(rt::Variant) * static_cast<size_t>(count_)));
    // Copying a value cannot throw.
    std::uninitialized_copy_n(schema.Initials().data(), count_, at);
    values_ = at;
}

clsRecord::~clsRecord() {
    std::destroy_n(values_, count_);
    // Placed values belong to the block's memory, which the block frees.
    if (ownsValues_) ::operator delete(values_);
}

void clsRecord::noSuchProperty(const QString& name) const {
    rt::Raise(rt::errNoSuchMember, rt::DefaultDescription(rt::errNoSuchMember) + QStringLiteral(" ('%1')").arg(name));
}

rt::Variant clsRecord::Property(const QString& name) const {
    const int i = schema_->IndexOf(name);
    // A stored field wins over a computed property of the same name.
    if (i >= 0) return values_[i];
    rt::Variant v;
    if (ReadComputed(name, &v)) return v;
    noSuchProperty(name);
}

void clsRecord::SetProperty(const QString& name, const rt::Variant& value) {
    const int i = schema_->IndexOf(name);
    if (i >= 0) return SetFieldValue(i, value);
    // Error 383 is raised only for names that the schema lists as read-only; any other unknown
    // name gets the no-such-member error.
    if (schema_->IsReadOnly(name)) rt::Raise(383, QStringLiteral("'%1' is a read-only property").arg(name));
    noSuchProperty(name);
}

bool clsRecord::HasProperty(const QString& name) const { return schema_->IndexOf(name) >= 0 || schema_->IsReadOnly(name); }

void clsRecord::SetFieldValue(int i, const rt::Variant& value) { values_[i] = Coerce(value, schema_->At(i).type); }

void clsRecord::SetFieldValue(int i, rt::Variant&& value) {
    const rt::VarType type = schema_->At(i).type;
    // A value of the exact field type, or any value for a Variant field, is moved in without
    // conversion.
    if (value.Type() == type || type == rt::VarType::Variant)
        values_[i] = std::move(value);
    else
        values_[i] = Coerce(value, type);
}

rt::Variant clsRecord::Coerce(const rt::Variant& v, rt::VarType type) {
    if (v.Type() == type) return v;
    switch (type) {
    case rt::VarType::String: return rt::Variant(v.ToString());
    case rt::VarType::Integer: return rt::Variant::Integer(v.ToInt());
    case rt::VarType::Long: return rt::Variant::Long(v.ToLong());
    case rt::VarType::Byte: return rt::Variant::Byte(v.ToByte());
    case rt::VarType::Boolean: return rt::Variant(v.ToBool());
    case rt::VarType::Double: return rt::Variant(v.ToDouble());
    case rt::VarType::Single: return rt::Variant::Single(static_cast<float>(v.ToDouble()));
    // Currency keeps four decimals, rounded under the current rounding mode: 1.23456 becomes
    // 12345.6 ten-thousandths, rounds to 12346, and ends as 1.2346.
    case rt::VarType::Currency: return rt::Variant::Currency(std::nearbyint(v.ToDouble() * 10000.0) / 10000.0);
    case rt::VarType::Date: return rt::Variant::Date(v.ToDateSerial());
    case rt::VarType::LongLong: return rt::Variant(static_cast<long long>(v.ToLongLong()));
    // Variant fields keep the value exactly as given.
    default: return v;
    }
}
