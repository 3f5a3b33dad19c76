#include "platform/rt/Variant.h"

#include <QTimeZone>
#include <cmath>
#include <limits>

#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

namespace rt {

// ---- Array ----------------------------------------------------------------

int Array::LBound(int dim) const {
    // Dimensions are numbered from 1, so LBound(0), or a number above Dims(), raises errSubscript.
    if (dim < 1 || dim > Dims()) Raise(errSubscript);
    return lower[dim - 1];
}
int Array::UBound(int dim) const {
    if (dim < 1 || dim > Dims()) Raise(errSubscript);
    // With lower 1 and size 0, UBound is 0, which is below LBound.
    return lower[dim - 1] + size[dim - 1] - 1;
}
Variant& Array::At(int i) {
    // value(0) gives 0 when lower is empty, so the subtraction is harmless on an array with no
    // dimensions, which the check below then rejects.
    int k = i - lower.value(0);
    if (Dims() != 1 || k < 0 || k >= size[0]) Raise(errSubscript);
    return data[k];
}
const Variant& Array::At(int i) const { return const_cast<Array*>(this)->At(i); }
Variant& Array::At(int i, int j) {
    if (Dims() != 2) Raise(errSubscript);
    int a = i - lower[0], b = j - lower[1];
    if (a < 0 || a >= size[0] || b < 0 || b >= size[1]) Raise(errSubscript);
    // Elements are stored column by column: with size {3,2}, element a=1, b=1 is at 1*3+1 = 4.
    return data[b * size[0] + a];
}
const Variant& Array::At(int i, int j) const { return const_cast<Array*>(this)->At(i, j); }

Variant Variant::NewArray(int lower, int count) {
    auto a = std::make_shared<Array>();
    a->lower = {lower};
    // A negative count becomes an empty dimension whose UBound is lower-1.
    a->size = {count < 0 ? 0 : count};
    a->data.resize(a->size[0]);
    return Variant(a);
}
Variant Variant::NewArray2(int lower1, int count1, int lower2, int count2) {
    auto a = std::make_shared<Array>();
    a->lower = {lower1, lower2};
    a->size = {count1 < 0 ? 0 : count1, count2 < 0 ? 0 : count2};
    a->data.resize(a->size[0] * a->size[1]);
    return Variant(a);
}

// ---- Variant --------------------------------------------------------------

Variant::Variant(const QDateTime& dt) : type_(VarType::Date), kind_(Kind::Dbl), d_(DateSerialFromDateTime(dt)) {}

// Only the Obj and Arr kinds hold a smart pointer in the shared storage, so only they need an
// explicit destructor call.
void Variant::destroyPointer() noexcept {
    if (kind_ == Kind::Obj)
        o_.~ObjectPtr();
    else if (kind_ == Kind::Arr)
        a_.~ArrayPtr();
}

void Variant::badAccess() { throw std::bad_variant_access(); }

ObjectPtr Variant::RawObject() const {
    // Any other type gives null instead of reading the shared storage as a pointer.
    if (type_ != VarType::Object) return nullptr;
    return o_;
}
ArrayPtr Variant::RawArray() const {
    if (type_ != VarType::Array) return nullptr;
    return a_;
}

bool Variant::IsNumberType() const {
    switch (type_) {
    case VarType::Integer:
    case VarType::Long:
    case VarType::Single:
    case VarType::Double:
    case VarType::Currency:
    case VarType::Boolean:
    case VarType::Byte:
    case VarType::LongLong: return true;
    default: return false;
    }
}

bool Variant::IsNumeric() const {
    // Empty counts as numeric; text counts only when ParseNumber accepts all of it.
    if (IsNumberType() || type_ == VarType::Empty) return true;
    if (type_ == VarType::String) {
        double d;
        return ParseNumber(RawString(), &d);
    }
    return false;
}

// The types whose value is read with RawInt rather than RawDouble.
static bool isIntType(VarType t) {
    return t == VarType::Integer || t == VarType::Long || t == VarType::Boolean || t == VarType::Byte || t == VarType::LongLong;
}

QString Variant::ToString() const {
    switch (type_) {
    case VarType::Empty: return QString();
    case VarType::Null: Raise(errInvalidNull);
    case VarType::Boolean: return RawInt() ? QStringLiteral("True") : QStringLiteral("False");
    case VarType::Integer:
    case VarType::Long:
    case VarType::Byte:
    case VarType::LongLong: return QString::number(RawInt());
    case VarType::Single: {
        // Single keeps seven significant digits, and the exponent letter is upper-cased, so 1e+20
        // becomes 1E+20.
        QString s = QString::number(static_cast<float>(RawDouble()), 'g', 7);
        return s.replace(QStringLiteral("e+"), QStringLiteral("E+")).replace(QStringLiteral("e-"), QStringLiteral("E-"));
    }
    case VarType::Double:
    case VarType::Currency: {
        double d = RawDouble();
        if (d == 0) return QStringLiteral("0");
        // Locale-independent (Qt sets the C locale from the environment);
        // the runtime writes the exponent as 1E+15 and 1E-05.
        QString s = QString::number(d, 'g', 15).toUpper();
        const qsizetype e = s.indexOf(u'E');
        // When only one digit follows the exponent sign, a zero is inserted after the sign: "1E+5"
        // becomes "1E+05".
        if (e >= 0 && e + 2 < s.size() && s.size() - e - 2 < 2) s.insert(e + 2, u'0');
        return s;
    }
    case VarType::Date: {
        // Date only when there is no time; time only on day zero.
        const double d = RawDouble();
        const QString full = DateText(d);
        // DateText is "MM-dd-yyyy HH:mm:ss", so mid(11) keeps the time and left(10) keeps the
        // date: 0.5 gives "12:00:00", and 2 gives "01-01-1900". Zero itself gives the date
        // "12-30-1899".
        if (std::trunc(d) == 0 && d != 0) return full.mid(11);
        return std::floor(d) == d ? full.left(10) : full;
    }
    case VarType::String: return RawString();
    case VarType::Object:
    case VarType::Array:
    default: Raise(errTypeMismatch);
    }
}

double Variant::ToDouble() const {
    switch (type_) {
    case VarType::Empty: return 0;
    case VarType::Null: Raise(errInvalidNull);
    case VarType::String: {
        double d;
        if (!ParseNumber(RawString(), &d)) Raise(errTypeMismatch);
        return d;
    }
    case VarType::Object:
    case VarType::Array: Raise(errTypeMismatch);
    // The remaining number types: integer kinds widen from RawInt, the others read RawDouble.
    default: return isIntType(type_) ? static_cast<double>(RawInt()) : RawDouble();
    }
}

int64_t Variant::ToLongLong() const {
    if (isIntType(type_)) return RawInt();
    double d = ToDouble();
    double r = std::nearbyint(d); // default rounding mode is half-to-even
    // The upper bound is 2^63, the first value that does not fit int64. NaN fails both comparisons
    // and raises too.
    if (!(r >= -9.2233720368547758e18 && r < 9.2233720368547758e18)) Raise(errOverflow);
    return static_cast<int64_t>(r);
}

int32_t Variant::ToLong() const {
    if (isIntType(type_)) {
        int64_t i = RawInt();
        if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max()) Raise(errOverflow);
        return static_cast<int32_t>(i);
    }
    // Non-integer types are rounded half to even by RoundToLong: 2.5 gives 2 and 3.5 gives 4.
    return RoundToLong(ToDouble());
}

int16_t Variant::ToInt() const {
    if (isIntType(type_)) {
        int64_t i = RawInt();
        if (i < -32768 || i > 32767) Raise(errOverflow);
        return static_cast<int16_t>(i);
    }
    return RoundToInt(ToDouble());
}

uint8_t Variant::ToByte() const {
    int32_t i = isIntType(type_) ? static_cast<int32_t>(RawInt()) : RoundToLong(ToDouble());
    // The range check comes after rounding, so -0.4 rounds to 0 and is accepted.
    if (i < 0 || i > 255) Raise(errOverflow);
    return static_cast<uint8_t>(i);
}

bool Variant::ToBool() const {
    switch (type_) {
    case VarType::Empty: return false;
    case VarType::Null: Raise(errInvalidNull);
    case VarType::String: return TextToBool(RawString());
    case VarType::Object:
    case VarType::Array: Raise(errTypeMismatch);
    default: return isIntType(type_) ? RawInt() != 0 : RawDouble() != 0;
    }
}

double Variant::ToDateSerial() const {
    switch (type_) {
    case VarType::Empty: return 0;
    case VarType::Null: Raise(errInvalidNull);
    case VarType::String: {
        double s;
        // Text is tried as a date before it is tried as a number, and only the numeric reading is
        // range-checked here.
        if (ParseDate(RawString(), &s)) return s;
        if (ParseNumber(RawString(), &s)) return CheckDateSerial(s);
        Raise(errTypeMismatch);
    }
    default: return CheckDateSerial(ToDouble());
    }
}

QDateTime Variant::ToDateTime() const { return DateTimeFromSerial(ToDateSerial()); }

bool Variant::operator==(const Variant& o) const {
    // Empty and Null each equal only their own kind, so Empty is not equal to 0 or to empty text
    // here.
    if (type_ == VarType::Empty || type_ == VarType::Null || o.type_ == VarType::Empty || o.type_ == VarType::Null)
        return type_ == o.type_;
    if (type_ == VarType::String && o.type_ == VarType::String) return RawString() == o.RawString();
    // An Object compared with any other type compares the object pointer with null.
    if (type_ == VarType::Object || o.type_ == VarType::Object) return RawObject() == o.RawObject();
    if (type_ == VarType::Array || o.type_ == VarType::Array) return RawArray() == o.RawArray();
    // A string against a number compares numerically: "1.0" equals 1. Text that does not parse is
    // unequal instead of raising.
    if (type_ == VarType::String || o.type_ == VarType::String) {
        double a, b;
        const Variant& s = type_ == VarType::String ? *this : o;
        const Variant& n = type_ == VarType::String ? o : *this;
        if (!ParseNumber(s.RawString(), &a)) return false;
        b = n.ToDouble();
        return a == b;
    }
    // Two integer kinds are compared as int64, so LongLong values above 2^53 do not lose precision
    // through double.
    if (isIntType(type_) && isIntType(o.type_)) return RawInt() == o.RawInt();
    return ToDouble() == o.ToDouble();
}

// ---- conversion functions -------------------------------------------------

QString CStr(const Variant& v) { return v.ToString(); }
double CDbl(const Variant& v) { return v.ToDouble(); }
int32_t CLng(const Variant& v) { return v.ToLong(); }
int16_t CInt(const Variant& v) { return v.ToInt(); }
bool CBool(const Variant& v) { return v.ToBool(); }
double CDate(const Variant& v) { return v.ToDateSerial(); }
// Only Null is replaced; Empty passes through unchanged.
Variant Nz(const Variant& v, const Variant& dflt) { return v.IsNull() ? dflt : v; }

static bool isBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

double Val(const QString& s) {
    // Blanks are skipped everywhere, as the runtime does (Val(" 1 2") = 12).
    QString t;
    t.reserve(s.size());
    for (QChar c : s)
        if (!isBlank(c)) t.append(c);
    int i = 0, n = static_cast<int>(t.size());
    // An &H or &O prefix reads the digits as hexadecimal or octal; any other character after &
    // falls through to the decimal reading.
    if (i + 1 < n && t[i] == u'&') {
        QChar p = t[i + 1].toUpper();
        int base = p == u'H' ? 16 : p == u'O' ? 8 : 0;
        if (base) {
            int j = i + 2;
            int64_t v = 0;
            bool any = false;
            while (j < n) {
                // Letters A-F count 10 to 15. Reading stops at the first character that is not a
                // digit of the base, so "&O19" reads 1.
                const int d = QChar(t[j]).digitValue() >= 0                        ? t[j].digitValue()
                              : (t[j].toUpper() >= u'A' && t[j].toUpper() <= u'F') ? t[j].toUpper().unicode() - 'A' + 10
                                                                                   : -1;
                if (d < 0 || d >= base) break;
                v = v * base + d;
                any = true;
                ++j;
            }
            if (!any) return 0;
            // &H values are 16-bit or 32-bit signed, as the runtime reads them.
            if (v <= 0xFFFF && (j - i - 2) <= 4) return static_cast<int16_t>(v);
            return static_cast<int32_t>(static_cast<uint32_t>(v));
        }
    }
    int start = i;
    if (i < n && (t[i] == u'+' || t[i] == u'-')) ++i;
    int digitsStart = i;
    while (i < n && t[i].isDigit() && t[i].unicode() < 128) ++i;
    if (i < n && t[i] == u'.') {
        ++i;
        while (i < n && t[i].isDigit() && t[i].unicode() < 128) ++i;
    }
    // With no digits, or only a dot, the result is 0: both "abc" and "." give 0, while "-.5" reads
    // on.
    if (i == digitsStart || (i == digitsStart + 1 && t[digitsStart] == u'.')) return 0;
    int mantEnd = i;
    // An exponent counts only when digits follow it, so "1e" reads as 1 and "2D3" as 2000.
    if (i < n && (t[i] == u'e' || t[i] == u'E' || t[i] == u'd' || t[i] == u'D')) {
        int j = i + 1;
        if (j < n && (t[j] == u'+' || t[j] == u'-')) ++j;
        int expDigits = j;
        while (j < n && t[j].isDigit() && t[j].unicode() < 128) ++j;
        if (j > expDigits) mantEnd = j;
    }
    QString num = t.mid(start, mantEnd - start);
    num.replace(u'd', u'e').replace(u'D', u'e');
    return num.toDouble();
}

int32_t RoundToLong(double d) {
    // NaN raises errOverflow instead of reaching the cast.
    if (std::isnan(d)) Raise(errOverflow);
    double r = std::nearbyint(d);
    // The bounds are the inclusive int32 range, checked after rounding, so 2147483647.4 is
    // accepted.
    if (r < -2147483648.0 || r > 2147483647.0) Raise(errOverflow);
    return static_cast<int32_t>(r);
}

int16_t RoundToInt(double d) {
    if (std::isnan(d)) Raise(errOverflow);
    double r = std::nearbyint(d);
    if (r < -32768.0 || r > 32767.0) Raise(errOverflow);
    return static_cast<int16_t>(r);
}

bool ParseNumber(const QString& s, double* out) {
    // Only blanks around the text are trimmed; unlike Val, a blank inside makes the whole text
    // fail.
    QString t = s.trimmed();
    if (t.isEmpty()) return false;
    if (t.startsWith(u'&') && t.size() > 2) {
        QChar p = t[1].toUpper();
        int base = p == u'H' ? 16 : p == u'O' ? 8 : 0;
        if (!base) return false;
        bool ok = false;
        // All of the text after the prefix has to parse in that base, or the text is not a number.
        qint64 v = t.mid(2).toLongLong(&ok, base);
        if (!ok) return false;
        *out = static_cast<double>(v);
        return true;
    }
    // Accept a leading "." and thousands separators are not accepted.
    bool ok = false;
    QString u = t;
    u.replace(u'd', u'e').replace(u'D', u'e');
    if (u.contains(QStringLiteral("inf"), Qt::CaseInsensitive) || u.contains(QStringLiteral("nan"), Qt::CaseInsensitive))
        return false;
    if (u.startsWith(u'+')) u.remove(0, 1);
    double d = u.toDouble(&ok);
    if (!ok) return false;
    *out = d;
    return true;
}

bool TextToBool(const QString& s) {
    QString t = s.trimmed();
    // True and False in any case are accepted; other text counts as true when it parses to a
    // non-zero number, and anything else raises.
    if (t.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0) return true;
    if (t.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0) return false;
    double d;
    if (ParseNumber(t, &d)) return d != 0;
    Raise(errTypeMismatch);
}

QString Str(double d) {
    QString s = Variant(d).ToString();
    // A leading zero is dropped, so 0.5 gives ".5" and -0.5 gives "-.5"; a value that is not
    // negative gets a leading space for its sign, so Str(3) is " 3".
    if (s.startsWith(QStringLiteral("0.")))
        s.remove(0, 1);
    else if (s.startsWith(QStringLiteral("-0.")))
        s.remove(1, 1);
    return d >= 0 ? QStringLiteral(" ") + s : s;
}

QString Str(const Variant& v) {
    if (v.IsNull()) return QString(); // Str(Null) is Null; callers get empty text
    if (v.IsString()) return Str(v.ToDouble());
    if (v.IsDate()) return v.ToString();
    if (v.Type() == VarType::Boolean) return v.RawInt() ? QStringLiteral("True") : QStringLiteral("False");
    double d = v.ToDouble();
    // Integer kinds print RawInt directly, so a LongLong keeps every digit.
    if (v.IsNumberType() && v.Type() != VarType::Double && v.Type() != VarType::Single && v.Type() != VarType::Currency)
        return (d >= 0 ? QStringLiteral(" ") : QString()) + QString::number(v.RawInt());
    return Str(d);
}

// ---- dates ----------------------------------------------------------------

static const QDate kEpoch(1899, 12, 30);

// 100-01-01 00:00:00 is -657434; negative serials carry the time as a
// positive fraction, so the whole of that day lies above -657435.
bool IsDateSerialInRange(double serial) { return serial > -657435.0 && serial < 2958466.0; }

double CheckDateSerial(double serial) {
    // The serial is returned unchanged when it is in range.
    if (!IsDateSerialInRange(serial)) Raise(errOverflow);
    return serial;
}

double DateSerial(int year, int month, int day) {
    // Months and days outside their range roll over, as the runtime does.
    QDate base(year, 1, 1);
    // addMonths carries months over into years, and days are added as an offset, so day 0 is the
    // previous month's last day: DateSerial(2000, 3, 0) is Feb 29, 2000.
    base = base.addMonths(month - 1);
    return static_cast<double>(kEpoch.daysTo(base) + (day - 1));
}

// Not normalized: TimeSerial(12, 0, 0) is 0.5, and 36 hours gives 1.5.
double TimeSerial(int hour, int minute, int second) { return (hour * 3600.0 + minute * 60.0 + second) / 86400.0; }

double DateSerialFromDateTime(const QDateTime& dt) {
    // An invalid QDateTime gives serial 0, which is midnight on the epoch day.
    if (!dt.isValid()) return 0;
    double days = static_cast<double>(kEpoch.daysTo(dt.date()));
    QTime t = dt.time();
    double frac = (t.hour() * 3600.0 + t.minute() * 60.0 + t.second() + t.msec() / 1000.0) / 86400.0;
    // Negative serials carry the time as a positive fraction below the day.
    return days >= 0 ? days + frac : days - frac;
}

QDateTime DateTimeFromSerial(double serial) {
    CheckDateSerial(serial);
    // Truncation toward zero splits -1.25 into day -1 and time 0.25.
    double days = std::trunc(serial);
    double frac = std::fabs(serial - days);
    qint64 secs = std::llround(frac * 86400.0);
    // Rounding to whole seconds can reach 86400, so the extra day moves away from zero and the
    // time becomes 00:00.
    if (secs >= 86400) {
        secs -= 86400;
        days += serial >= 0 ? 1 : -1;
    }
    QDate d = kEpoch.addDays(static_cast<qint64>(days));
    QTime t = QTime(0, 0).addSecs(static_cast<int>(secs));
    return QDateTime(d, t);
}

double Now() {
    QDateTime n = QDateTime::currentDateTime();
    // Milliseconds are dropped, so Now gives whole seconds.
    n.setTime(QTime(n.time().hour(), n.time().minute(), n.time().second()));
    return DateSerialFromDateTime(n);
}

// ToString's Date case depends on this fixed month-first layout and its character positions.
QString DateText(double serial) { return DateTimeFromSerial(serial).toString(QStringLiteral("MM-dd-yyyy HH:mm:ss")); }

static bool parseTimePart(const QString& s, double* frac) {
    // No time part means midnight.
    if (s.isEmpty()) {
        *frac = 0;
        return true;
    }
    QString t = s.trimmed();
    bool pm = false, am = false;
    if (t.endsWith(QStringLiteral("PM"), Qt::CaseInsensitive)) {
        pm = true;
        t.chop(2);
    } else if (t.endsWith(QStringLiteral("AM"), Qt::CaseInsensitive)) {
        am = true;
        t.chop(2);
    }
    t = t.trimmed();
    QStringList p = t.split(u':');
    if (p.size() < 2 || p.size() > 3) return false;
    bool ok1, ok2, ok3 = true;
    int h = p[0].toInt(&ok1), m = p[1].toInt(&ok2), sec = p.size() == 3 ? p[2].toInt(&ok3) : 0;
    // The hour is checked as 0 to 23 before AM/PM applies, so "13:00 PM" stays 13 and "12:30 AM"
    // becomes 0:30.
    if (!ok1 || !ok2 || !ok3 || h < 0 || h > 23 || m < 0 || m > 59 || sec < 0 || sec > 59) return false;
    if (pm && h < 12) h += 12;
    if (am && h == 12) h = 0;
    *frac = TimeSerial(h, m, sec);
    return true;
}

bool ParseDate(const QString& s, double* serial) {
    QString t = s.trimmed();
    if (t.isEmpty()) return false;
    QString datePart = t, timePart;
    // Only the first space splits the date from the time: "2000-01-02 10:00".
    int sp = t.indexOf(u' ');
    if (sp > 0) {
        datePart = t.left(sp);
        timePart = t.mid(sp + 1);
    }
    double frac = 0;
    int y = 0, m = 0, d = 0;
    auto take = [&](QChar sep, int iy, int im, int id) -> bool {
        QStringList p = datePart.split(sep);
        if (p.size() != 3) return false;
        bool a, b, c;
        int v[3] = {p[0].toInt(&a), p[1].toInt(&b), p[2].toInt(&c)};
        if (!a || !b || !c) return false;
        y = v[iy];
        m = v[im];
        d = v[id];
        // Years written with one or two digits pivot at 30: "29" gives 2029 and "30" gives 1930.
        if (p[iy].size() <= 2) y += y < 30 ? 2000 : 1900;
        return true;
    };
    bool ok = false;
    // Text with a colon and no space is a time alone, on day zero.
    if (datePart.contains(u':') && timePart.isEmpty()) {
        if (!parseTimePart(datePart, &frac)) return false;
        *serial = frac;
        return true;
    }
    // A four-digit first field means year-month-day; otherwise dashes and slashes read
    // month/day/year and dots read day.month.year, so "12/31/99" is Dec 31, 1999.
    if (datePart.count(u'-') == 2)
        ok = datePart.indexOf(u'-') == 4 ? take(u'-', 0, 1, 2) : take(u'-', 2, 0, 1);
    else if (datePart.count(u'/') == 2)
        ok = datePart.indexOf(u'/') == 4 ? take(u'/', 0, 1, 2) : take(u'/', 2, 0, 1);
    else if (datePart.count(u'.') == 2)
        ok = take(u'.', 2, 1, 0);
    if (!ok) return false;
    // Years outside 100 to 9999 are rejected before QDate sees them.
    if (y < 100 || y > 9999) return false;
    QDate date(y, m, d);
    if (!date.isValid()) return false;
    if (!parseTimePart(timePart, &frac)) return false;
    double days = static_cast<double>(kEpoch.daysTo(date));
    *serial = days >= 0 ? days + frac : days - frac;
    return true;
}

// ---- Format ---------------------------------------------------------------

static bool isDatePattern(const QString& p) {
    // Any of the letters d, m, y, h, n or s, in either case, makes the pattern a date pattern.
    static const QString tokens = QStringLiteral("dmyhns");
    for (QChar c : p)
        if (tokens.contains(c.toLower())) return true;
    return false;
}

static QString formatDate(double serial, const QString& pat) {
    QDateTime dt = DateTimeFromSerial(serial);
    QString out;
    int i = 0, n = static_cast<int>(pat.size());
    // run counts how many times the letter repeats from i, ignoring case.
    auto run = [&](QChar c) {
        int j = i;
        while (j < n && pat[j].toLower() == c) ++j;
        return j - i;
    };
    bool lastWasHour = false;
    while (i < n) {
        QChar c = pat[i].toLower();
        if (c == u'd') {
            int k = run(u'd');
            if (k == 1)
                out += QString::number(dt.date().day());
            else if (k == 2)
                out += QStringLiteral("%1").arg(dt.date().day(), 2, 10, QLatin1Char('0'));
            else if (k == 3)
                out += QLocale(QLocale::English).dayName(dt.date().dayOfWeek(), QLocale::ShortFormat);
            else
                out += QLocale(QLocale::English).dayName(dt.date().dayOfWeek(), QLocale::LongFormat);
            i += k;
            lastWasHour = false;
        } else if (c == u'm') {
            int k = run(u'm');
            // One or two m right after an hour token mean minutes, so "hh:mm" shows minutes and
            // "mm/dd" shows the month.
            if (lastWasHour && k <= 2) {
                out += k == 1 ? QString::number(dt.time().minute())
                              : QStringLiteral("%1").arg(dt.time().minute(), 2, 10, QLatin1Char('0'));
            } else if (k == 1)
                out += QString::number(dt.date().month());
            else if (k == 2)
                out += QStringLiteral("%1").arg(dt.date().month(), 2, 10, QLatin1Char('0'));
            else if (k == 3)
                out += QLocale(QLocale::English).monthName(dt.date().month(), QLocale::ShortFormat);
            else
                out += QLocale(QLocale::English).monthName(dt.date().month(), QLocale::LongFormat);
            i += k;
            lastWasHour = false;
        } else if (c == u'y') {
            int k = run(u'y');
            // One or two y give the year's last two digits; three or more give the year padded to
            // four.
            if (k <= 2)
                out += QStringLiteral("%1").arg(dt.date().year() % 100, 2, 10, QLatin1Char('0'));
            else
                out += QStringLiteral("%1").arg(dt.date().year(), 4, 10, QLatin1Char('0'));
            i += k;
            lastWasHour = false;
        } else if (c == u'h') {
            int k = run(u'h');
            out +=
                k == 1 ? QString::number(dt.time().hour()) : QStringLiteral("%1").arg(dt.time().hour(), 2, 10, QLatin1Char('0'));
            i += k;
            lastWasHour = true;
        } else if (c == u'n') {
            int k = run(u'n');
            out += k == 1 ? QString::number(dt.time().minute())
                          : QStringLiteral("%1").arg(dt.time().minute(), 2, 10, QLatin1Char('0'));
            i += k;
            lastWasHour = false;
        } else if (c == u's') {
            int k = run(u's');
            out += k == 1 ? QString::number(dt.time().second())
                          : QStringLiteral("%1").arg(dt.time().second(), 2, 10, QLatin1Char('0'));
            i += k;
            lastWasHour = false;
        } else if (c == u'\\' && i + 1 < n) {
            out += pat[i + 1];
            i += 2;
        } else {
            // A colon and most literal characters keep lastWasHour; a space clears it.
            if (c != u':') lastWasHour = lastWasHour && c == u' ' ? false : lastWasHour;
            out += pat[i];
            ++i;
        }
    }
    return out;
}

static QString formatNumber(double d, const QString& pat) {
    // Split off a percent sign and literal text around the digit placeholders.
    int first = -1, last = -1;
    // The core runs from the first placeholder character (0 # . ,) to the last, and text on either
    // side is kept literally.
    for (int i = 0; i < pat.size(); ++i) {
        QChar c = pat[i];
        if (c == u'0' || c == u'#' || c == u'.' || c == u',') {
            if (first < 0) first = i;
            last = i;
        }
    }
    if (first < 0) return pat;
    QString prefix = pat.left(first), suffix = pat.mid(last + 1);
    QString core = pat.mid(first, last - first + 1);
    // A % outside the core scales the value by 100.
    if (prefix.contains(u'%') || suffix.contains(u'%')) d *= 100;
    bool thousands = false;
    int dot = static_cast<int>(core.indexOf(u'.'));
    QString intPat = dot >= 0 ? core.left(dot) : core;
    QString fracPat = dot >= 0 ? core.mid(dot + 1) : QString();
    // Commas in the integer part turn on grouping; commas in the fraction part are ignored.
    if (intPat.contains(u',')) {
        thousands = true;
        intPat.remove(u',');
    }
    fracPat.remove(u',');
    int fracMax = static_cast<int>(fracPat.size());
    int fracMin = 0;
    for (int i = 0; i < fracPat.size(); ++i)
        if (fracPat[i] == u'0') fracMin = i + 1;
    int intMin = static_cast<int>(intPat.count(u'0'));
    bool neg = d < 0;
    double a = std::fabs(d);
    // Round half away from zero at the last shown decimal, as Format does.
    double scale = std::pow(10.0, fracMax);
    // The 1e-9 nudge keeps values such as 0.125 at two places from falling below the half:
    // 12.5+0.5 gives 13, which is 0.13.
    double r = std::floor(a * scale + 0.5 + 1e-9) / scale;
    QString digits = QString::number(r, 'f', fracMax);
    QString ip = digits, fp;
    int p = static_cast<int>(digits.indexOf(u'.'));
    if (p >= 0) {
        ip = digits.left(p);
        fp = digits.mid(p + 1);
    }
    while (fp.size() > fracMin && fp.endsWith(u'0')) fp.chop(1);
    // With no 0 in the integer pattern, 0.5 with "#.##" shows ".5".
    if (ip == QStringLiteral("0") && intMin == 0) ip.clear();
    while (ip.size() < intMin) ip.prepend(u'0');
    if (thousands) {
        // Commas go in every three digits from the right: 1234567 becomes "1,234,567".
        for (int k = static_cast<int>(ip.size()) - 3; k > 0; k -= 3) ip.insert(k, u',');
    }
    QString out = ip;
    // The point appears only when fraction digits remain or are required: 3 with "#.##" shows "3",
    // while a core ending in a bare "." shows "3.".
    if (dot >= 0 && (!fp.isEmpty() || fracMin > 0))
        out += u'.' + fp;
    else if (dot >= 0 && fracMax > 0 && fp.isEmpty())
        out += QString();
    else if (dot >= 0 && fracMax == 0)
        out += u'.';
    // The minus sign appears only when the rounded value is not zero, so -0.001 with "0.00" shows
    // "0.00".
    if (neg && (r != 0)) out.prepend(u'-');
    return prefix + out + suffix;
}

QString Format(const Variant& v, const QString& pattern) {
    // Null and Empty give empty text whatever the pattern.
    if (v.IsNull() || v.IsEmpty()) return QString();
    if (pattern.isEmpty()) return v.ToString();
    if (v.IsDate()) return formatDate(v.RawDouble(), pattern);
    if (v.IsString()) {
        double d;
        if (ParseNumber(v.RawString(), &d)) {
            // Numeric text with a date pattern is treated as a date serial.
            if (isDatePattern(pattern)) return formatDate(d, pattern);
            return formatNumber(d, pattern);
        }
        if (isDatePattern(pattern) && ParseDate(v.RawString(), &d)) return formatDate(d, pattern);
        // Text that is neither a number nor a date is returned unchanged.
        return v.RawString();
    }
    if (v.IsNumberType()) {
        if (isDatePattern(pattern)) return formatDate(v.ToDouble(), pattern);
        return formatNumber(v.ToDouble(), pattern);
    }
    return v.ToString();
}

} // namespace rt
