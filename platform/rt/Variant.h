#pragma once
// The runtime's Variant: Empty, Null, Boolean (-1/0), whole numbers, Double,
// Date (serial days since 1899-12-30), Text, Object and arrays.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <variant>

namespace rt {

// Base of every late-bound object a Variant can hold (automation objects,
// add-in objects, collections handed between components).
class Object {
public:
    virtual ~Object() = default;
};
using ObjectPtr = std::shared_ptr<Object>;

enum class VarType : int {
    Empty = 0,
    Null = 1,
    Integer = 2,
    Long = 3,
    Single = 4,
    Double = 5,
    Currency = 6,
    Date = 7,
    String = 8,
    Object = 9,
    Error = 10,
    Boolean = 11,
    Variant = 12,
    Byte = 17,
    LongLong = 20,
    Array = 8192
};

class Variant;
// A 1- or 2-dimensional array; elements stored with the last index fastest
// varying is irrelevant to callers, who go through At().
struct Array {
    QList<int> lower; // lower bound per dimension
    QList<int> size;  // element count per dimension
    QList<Variant> data;
    int Dims() const { return static_cast<int>(size.size()); }
    int LBound(int dim = 1) const;
    int UBound(int dim = 1) const;
    Variant& At(int i);
    Variant& At(int i, int j);
    const Variant& At(int i) const;
    const Variant& At(int i, int j) const;
};
using ArrayPtr = std::shared_ptr<Array>;

class Variant {
public:
    Variant() noexcept : i_(0) {} // Empty
    Variant(bool b) noexcept : type_(VarType::Boolean), kind_(Kind::Int), i_(b ? -1 : 0) {}
    Variant(int i) noexcept : type_(VarType::Long), kind_(Kind::Int), i_(i) {}
    Variant(long long i) noexcept : type_(VarType::LongLong), kind_(Kind::Int), i_(i) {}
    Variant(long i) noexcept : type_(VarType::LongLong), kind_(Kind::Int), i_(i) {}
    Variant(double d) noexcept : type_(VarType::Double), kind_(Kind::Dbl), d_(d) {}
    Variant(const QString& s) noexcept : type_(VarType::String), kind_(Kind::Str), s_(s) {}
    Variant(QString&& s) noexcept : type_(VarType::String), kind_(Kind::Str), s_(std::move(s)) {}
    Variant(const char* s) : type_(VarType::String), kind_(Kind::Str), s_(QString::fromUtf8(s)) {}
    Variant(const QDateTime& dt);
    Variant(ObjectPtr o) noexcept : type_(VarType::Object), kind_(Kind::Obj), o_(std::move(o)) {}
    Variant(ArrayPtr a) noexcept : type_(VarType::Array), kind_(Kind::Arr), a_(std::move(a)) {}

    Variant(const Variant& o) noexcept : type_(o.type_), kind_(o.kind_) { copyPayload(o); }
    Variant(Variant&& o) noexcept : type_(o.type_), kind_(o.kind_) { takePayload(o); }
    ~Variant() {
        if (kind_ == Kind::Str)
            s_.~QString();
        else if (kind_ > Kind::Str)
            destroyPointer();
    }
    Variant& operator=(const Variant& o) noexcept {
        if (kind_ == Kind::Str && o.kind_ == Kind::Str) {
            s_ = o.s_;
        } else if (kind_ < Kind::Str && o.kind_ < Kind::Str) {
            std::memcpy(raw_, o.raw_, sizeof raw_);
        } else if (this != &o) {
            // Copied first: o may live inside what this holds (an array's element).
            Variant keep(o);
            replaceBy(keep);
            return *this;
        }
        type_ = o.type_;
        kind_ = o.kind_;
        return *this;
    }
    Variant& operator=(Variant&& o) noexcept {
        if (kind_ == Kind::Str && o.kind_ == Kind::Str) {
            s_ = std::move(o.s_);
        } else if (kind_ < Kind::Str && o.kind_ < Kind::Str) {
            std::memcpy(raw_, o.raw_, sizeof raw_);
        } else if (this != &o) {
            Variant keep(std::move(o));
            replaceBy(keep);
            return *this;
        }
        type_ = o.type_;
        kind_ = o.kind_;
        return *this;
    }

    static Variant Null() {
        Variant v;
        v.type_ = VarType::Null;
        return v;
    }
    static Variant Integer(int16_t i) {
        Variant v(static_cast<int>(i));
        v.type_ = VarType::Integer;
        return v;
    }
    static Variant Long(int32_t i) { return Variant(static_cast<int>(i)); }
    static Variant Byte(uint8_t i) {
        Variant v(static_cast<int>(i));
        v.type_ = VarType::Byte;
        return v;
    }
    static Variant Single(float f) {
        Variant v(static_cast<double>(f));
        v.type_ = VarType::Single;
        return v;
    }
    static Variant Currency(double d) {
        Variant v(d);
        v.type_ = VarType::Currency;
        return v;
    }
    static Variant Date(double serial) {
        Variant v(serial);
        v.type_ = VarType::Date;
        return v;
    }
    static Variant NewArray(int lower, int count);
    static Variant NewArray2(int lower1, int count1, int lower2, int count2);

    VarType Type() const { return type_; }
    bool IsEmpty() const { return type_ == VarType::Empty; }
    bool IsNull() const { return type_ == VarType::Null; }
    bool IsObject() const { return type_ == VarType::Object; }
    bool IsArray() const { return type_ == VarType::Array; }
    bool IsString() const { return type_ == VarType::String; }
    bool IsDate() const { return type_ == VarType::Date; }
    bool IsNumberType() const; // a numeric type (Boolean counts), not a numeric text
    bool IsNumeric() const;    // the runtime's IsNumeric

    // Raw access without conversion (caller checked the type).
    // Asking for another kind throws std::bad_variant_access.
    int64_t RawInt() const {
        if (kind_ != Kind::Int) badAccess();
        return i_;
    }
    double RawDouble() const {
        if (kind_ != Kind::Dbl) badAccess();
        return d_;
    }
    const QString& RawString() const {
        if (kind_ != Kind::Str) badAccess();
        return s_;
    }
    ObjectPtr RawObject() const;
    ArrayPtr RawArray() const;

    // Conversions with the runtime's rules (CStr, CDbl, CLng, CInt, CBool, CDate).
    QString ToString() const;
    double ToDouble() const;
    int32_t ToLong() const;
    int16_t ToInt() const;
    uint8_t ToByte() const;
    int64_t ToLongLong() const;
    bool ToBool() const;
    double ToDateSerial() const;
    QDateTime ToDateTime() const;

    // Same value in the runtime's sense of "=" for scalars; Null and Empty only
    // equal themselves here (used by tests and collections, not by SQL).
    bool operator==(const Variant& o) const;
    bool operator!=(const Variant& o) const { return !(*this == o); }

private:
    // What the payload holds; type_ says how it is read. Kept beside type_
    // so that a Variant is four words (records hold thousands of them).
    enum class Kind : uint8_t { Void, Int, Dbl, Str, Obj, Arr };
    void copyPayload(const Variant& o) noexcept {
        if (o.kind_ == Kind::Str)
            new (&s_) QString(o.s_);
        else if (o.kind_ == Kind::Obj)
            new (&o_) ObjectPtr(o.o_);
        else if (o.kind_ == Kind::Arr)
            new (&a_) ArrayPtr(o.a_);
        else
            std::memcpy(raw_, o.raw_, sizeof raw_);
    }
    // Text and references move by their bits (neither points into itself);
    // o is left holding an empty one, as their own moves leave it.
    void takePayload(Variant& o) noexcept {
        std::memcpy(raw_, o.raw_, sizeof raw_);
        if (o.kind_ == Kind::Str)
            new (&o.s_) QString();
        else if (o.kind_ == Kind::Obj)
            new (&o.o_) ObjectPtr();
        else if (o.kind_ == Kind::Arr)
            new (&o.a_) ArrayPtr();
    }
    void replaceBy(Variant& keep) noexcept {
        this->~Variant();
        type_ = keep.type_;
        kind_ = keep.kind_;
        takePayload(keep);
    }
    void destroyPointer() noexcept;
    [[noreturn]] static void badAccess();

    VarType type_ = VarType::Empty;
    Kind kind_ = Kind::Void;
    union {
        int64_t i_;
        double d_;
        QString s_;
        ObjectPtr o_;
        ArrayPtr a_;
        unsigned char raw_[sizeof(QString)];
    };
};
static_assert(sizeof(Variant) == 32);

// Runtime conversion functions.
QString CStr(const Variant& v);
double CDbl(const Variant& v);
int32_t CLng(const Variant& v);
int16_t CInt(const Variant& v);
bool CBool(const Variant& v);
double CDate(const Variant& v);
Variant Nz(const Variant& v, const Variant& dflt = QString());

// Leading-number conversion: blanks skipped, "." decimal separator, &H/&O
// prefixes, 0 when the text does not begin with a number.
double Val(const QString& s);
// Half-to-even to a whole number of the target width; overflow raises error 6.
int32_t RoundToLong(double d);
int16_t RoundToInt(double d);
// Text to Boolean: "True"/"False" in any case or a number; else error 13.
bool TextToBool(const QString& s);
// Parses a whole text as a number the way CDbl does (blanks around allowed).
bool ParseNumber(const QString& s, double* out);

// Str: a leading blank for non-negative numbers, no leading zero before ".".
QString Str(double d);
QString Str(const Variant& v);
// The runtime's Format with number patterns ("000", "0.00", "#,##0") and
// date patterns ("mm-dd-yyyy hh:nn:ss", "yyyy", "dd.mm.yy"). A text that is
// not a number or date is returned unchanged.
QString Format(const Variant& v, const QString& pattern);

// Date serial numbers (days since 1899-12-30, time as the fraction).
double DateSerialFromDateTime(const QDateTime& dt);
QDateTime DateTimeFromSerial(double serial);
double DateSerial(int year, int month, int day);
double TimeSerial(int hour, int minute, int second);
double Now();
// The runtime's dates run from 100-01-01 to 9999-12-31 23:59:59; a serial
// outside raises error 6 (overflow) wherever it becomes a date.
bool IsDateSerialInRange(double serial);
double CheckDateSerial(double serial);
// Parses "mm-dd-yyyy hh:nn:ss", "mm/dd/yyyy", "yyyy-mm-dd[ hh:nn[:ss]]",
// "dd.mm.yyyy[ hh:nn[:ss]]" and a bare time; false when none fits.
bool ParseDate(const QString& s, double* serial);
// The suite's stored date text "mm-dd-yyyy hh:nn:ss".
QString DateText(double serial);

} // namespace rt
