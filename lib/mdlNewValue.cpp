#include "lib/mdlNewValue.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "lib/mdlIniFile.h"
#include "lib/mdlPublic.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"
#include "platform/rt/Variant.h"

namespace mdlNewValue {

namespace {

const QString kSection = QStringLiteral("MARBRIN");

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

int readRounded(const QString& file, const QString& key) {
    const double v = rt::Val(mdlIniFile::ReadIni(file, kSection, key));
    return rt::CLng(rt::Variant(v));
}

// Exclusive upper bound of the keys that begin with stem, in the NOCASE
// order of the key columns: lets the scan use the key's index. Empty when
// the stem is not plain ASCII (NOCASE folds ASCII only).
QString upperBoundOf(const QString& stem) {
    if (stem.isEmpty()) return {};
    for (QChar c : stem)
        if (c.unicode() >= 0x7f || c.unicode() < 0x20) return {};
    QString s = stem.toLower();
    s[s.size() - 1] = QChar(s.back().unicode() + 1);
    return s;
}

// The values of one scan, folded as rt::TextKey folds them, as a sorted
// list in one flat buffer. The scan hands them over in the key index's order,
// one sorted run a column, and the candidates tested after it mostly climb in
// that order too: a sorted list walked from the last hit touches memory in
// order, where a hash set of as many separate texts jumps about it and slows
// down more than in step with the count. A value of a later run that the
// first run holds already (a program number equal to its file name) is
// found by a cursor walking the first run along and kept only once.
class TakenKeys {
public:
    void Add(const QString& value) {
        probe_.clear();
        if (!appendFolded(value, probe_)) assign(rt::TextKey(value));
        add();
    }
    // The value's UTF-8 text (Field::TextBytes).
    void Add(QByteArrayView utf8) {
        probe_.clear();
        if (!appendFolded(utf8, probe_)) assign(rt::TextKey(QString::fromUtf8(utf8)));
        add();
    }
    void Seal() {
        const auto less = [this](const Entry& a, const Entry& b) { return view(a) < view(b); };
        auto descent = std::is_sorted_until(keys_.begin(), keys_.end(), less);
        if (descent != keys_.end()) {
            if (std::is_sorted(descent, keys_.end(), less))
                std::inplace_merge(keys_.begin(), descent, keys_.end(), less);
            else
                std::sort(keys_.begin(), keys_.end(), less);
        }
        keys_.erase(
            std::unique(keys_.begin(), keys_.end(), [this](const Entry& a, const Entry& b) { return view(a) == view(b); }),
            keys_.end());
        at_ = 0;
    }
    bool Contains(const QString& value) {
        if (keys_.empty()) return false;
        probe_.clear();
        if (!appendFolded(value, probe_)) assign(rt::TextKey(value));
        const std::u16string_view key(probe_);
        // Next candidate, next key: the common step costs one comparison.
        if (at_ + 1 < keys_.size() && view(keys_[at_ + 1]) == key) {
            ++at_;
            return true;
        }
        const auto it = std::lower_bound(keys_.begin(), keys_.end(), key,
                                         [this](const Entry& e, std::u16string_view k) { return view(e) < k; });
        if (it == keys_.end() || view(*it) != key) return false;
        at_ = size_t(it - keys_.begin());
        return true;
    }

private:
    struct Entry {
        uint32_t at, len;
    };
    static constexpr size_t kNone = size_t(-1);
    std::u16string_view view(const Entry& e) const { return std::u16string_view(text_).substr(e.at, e.len); }
    void assign(const QString& key) { probe_.assign(reinterpret_cast<const char16_t*>(key.constData()), size_t(key.size())); }
    // probe_ into the list, unless the first run holds it already.
    void add() {
        const std::u16string_view key(probe_);
        if (firstEnd_ == kNone && !keys_.empty() && key < view(keys_.back())) firstEnd_ = keys_.size();
        if (firstEnd_ != kNone) {
            // A run of its own climbs too; a step down starts the walk again.
            if (at_ > 0 && at_ <= firstEnd_ && key < view(keys_[at_ - 1])) at_ = 0;
            while (at_ < firstEnd_ && view(keys_[at_]) < key) ++at_;
            if (at_ < firstEnd_ && view(keys_[at_]) == key) return;
        }
        const size_t at = text_.size();
        text_.append(key);
        keys_.push_back({uint32_t(at), uint32_t(key.size())});
    }
    // ASCII folds A-Z only, as rt::TextKey does; false for other text, which
    // takes rt::TextKey's general fold.
    static bool appendFolded(const QString& value, std::u16string& out) {
        for (const QChar qc : value) {
            const char16_t c = qc.unicode();
            if (c >= 0x80) return false;
            out.push_back(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
        }
        return true;
    }
    static bool appendFolded(QByteArrayView utf8, std::u16string& out) {
        for (const char b : utf8) {
            const char16_t c = static_cast<unsigned char>(b);
            if (c >= 0x80) return false;
            out.push_back(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
        }
        return true;
    }
    std::u16string text_;
    std::vector<Entry> keys_;
    std::u16string probe_;
    size_t firstEnd_ = kNone; // end of the first run, once a later one began
    size_t at_ = 0;           // the first run's cursor while adding, the last hit after Seal
};

struct ColumnScan {
    QString sql;
    dao::Params params;
};

// The scan of one column above the start value.
ColumnScan scanOf(const QString& col, const QString& alias, bool numeric, const QString& sLower, const QString& sPattern,
                  const QString& stem) {
    const QString head =
        QStringLiteral("SELECT %1%2 FROM Data").arg(col, alias.isEmpty() ? QString() : QStringLiteral(" as ") + alias);
    if (sLower.isEmpty()) return {head, {}};
    if (numeric)
        return {head + QStringLiteral(" Where IsNumeric(%1) and IIF(IsNumeric(%1), CDbl(%1),-1) > ?").arg(col),
                {rt::Val(sLower)}};
    // Every value of a stem range begins with the stem; a text beginning
    // with a letter is never numeric, so the per-row number test is left out.
    const QChar first = stem.isEmpty() ? QChar() : stem.front();
    const bool letterStem = (first >= u'A' && first <= u'Z') || (first >= u'a' && first <= u'z');
    ColumnScan s{head + (letterStem ? QStringLiteral(" Where %1 > ? And %1 like ?")
                                    : QStringLiteral(" Where Not IsNumeric(%1) and %1 > ? And %1 like ?"))
                            .arg(col),
                 {sLower, sPattern}};
    const QString upper = upperBoundOf(stem);
    if (!upper.isEmpty()) {
        s.sql += QStringLiteral(" And %1 < ?").arg(col);
        s.params << upper;
    }
    return s;
}

} // namespace

QString IncrementString(const QString& sValue) {
    if (sValue.isEmpty()) return {};
    const QChar last = sValue.back();
    const ushort u = last.unicode();
    if ((u >= 'A' && u <= 'Y') || (u >= 'a' && u <= 'y')) return sValue.left(sValue.size() - 1) + QChar(u + 1);
    if (u == 'Z') return sValue + QLatin1Char('A');
    if (u == 'z') return sValue + QLatin1Char('a');
    if (isDigit(last)) {
        // The run plus 1 (BigNumbersAdd), its width kept: the carry walks
        // the run from the right; a run of nines grows by one digit.
        QString r = sValue;
        qsizetype i = r.size() - 1;
        while (i >= 0 && r[i] == QLatin1Char('9')) r[i--] = QLatin1Char('0');
        if (i >= 0 && isDigit(r[i]))
            r[i] = QChar(r[i].unicode() + 1);
        else
            r.insert(i + 1, QLatin1Char('1'));
        return r;
    }
    return sValue + QLatin1Char('A');
}

bool IsNumericText(const QString& text) { return rt::Variant(text).IsNumeric(); }

namespace {
// sLower and the stem (the pattern before its "*"); hasPattern false when
// the value has no stem pattern (empty or numeric).
void rangeOf(const QString& sValue, QString& sLower, QString& stem, bool& hasPattern) {
    sLower.clear();
    stem.clear();
    hasPattern = false;
    if (sValue.isEmpty()) return;
    if (IsNumericText(sValue)) {
        sLower = rt::CStr(rt::Variant(rt::Val(sValue)));
        return;
    }
    qsizetype p = sValue.size();
    while (p > 0 && isDigit(sValue[p - 1])) --p;
    if (p == 0) return;
    sLower = p == sValue.size() ? sValue : sValue.left(p);
    stem = p == sValue.size() ? sValue.left(sValue.size() - 1) : sLower;
    hasPattern = true;
}
} // namespace

void GetIncrementRange(const QString& sValue, QString& sLower, QString& sPattern) {
    QString stem;
    bool hasPattern = false;
    rangeOf(sValue, sLower, stem, hasPattern);
    sPattern = hasPattern ? EscapeLike(stem) + QLatin1Char('*') : QString();
}

QString EscapeLike(const QString& text) {
    QString r;
    r.reserve(text.size());
    for (QChar c : text) {
        if (c == QLatin1Char('[') || c == QLatin1Char('#') || c == QLatin1Char('?') || c == QLatin1Char('*'))
            r += QLatin1Char('[') + QString(c) + QLatin1Char(']');
        else
            r += c;
    }
    return r;
}

QString PadNumeric(const QString& value, int iLength) {
    if (iLength > 0 && value.size() < iLength && IsNumericText(value))
        return QString(iLength - value.size(), QLatin1Char('0')) + value;
    return value;
}

int32_t GetSqlCount(dao::Database& db, const QString& sSql, const dao::Params& params, int32_t options) {
    auto rs = db.OpenRecordset(sSql, params, dao::dbOpenForwardOnly, options);
    int32_t n = 0;
    if (!rs->EOF_()) {
        rt::Variant v = rs->Fields(0).Value();
        if (!v.IsNull()) n = rt::CLng(v);
    }
    rs->Close();
    return n;
}

int ReadAutoValueType(const QString& settingsFile) { return readRounded(settingsFile, QStringLiteral("AutoValueType")); }
int ReadAutoValueNumericLength(const QString& settingsFile) {
    return readRounded(settingsFile, QStringLiteral("AutoValueNumericLength"));
}

QString GetNewStrValue(const Source& src, const QString& sValue, int iSynchron) {
    const int type = ReadAutoValueType(src.settingsFile);
    const int length = ReadAutoValueNumericLength(src.settingsFile);
    QString r = type == 0 ? GetNewStrNextValue(src, sValue, iSynchron, length) : GetNewStrMaxValue(src, iSynchron, type, length);
    return mdlPublic::ConvertKeyValueCase(r, src.settingsFile);
}

QString GetNewStrMaxValue(const Source& src, int iSynchron, int iAutoValueType, int iLength) {
    QString sql;
    if (iAutoValueType == 1) {
        if (iSynchron == KeysFilename)
            sql = QStringLiteral("SELECT Filename FROM DATA WHERE Not IsNumeric(Filename) Order By Filename DESC");
        else if (iSynchron == KeysProgramNumber)
            sql = QStringLiteral("SELECT Programnumber FROM DATA WHERE Not IsNumeric(Programnumber) Order By Programnumber DESC");
        else
            sql = QStringLiteral(
                "SELECT V FROM (SELECT Filename as V FROM DATA UNION SELECT Programnumber as V FROM DATA) Order By [V] DESC");
    } else if (iAutoValueType == 2) {
        if (iSynchron == KeysFilename)
            sql = QStringLiteral("SELECT Filename FROM DATA WHERE IsNumeric(Filename) Order By CDbl(Filename) DESC");
        else if (iSynchron == KeysProgramNumber)
            sql =
                QStringLiteral("SELECT Programnumber FROM DATA WHERE IsNumeric(Programnumber) Order By CDbl(Programnumber) DESC");
        else
            sql = QStringLiteral(
                "SELECT V FROM (SELECT Filename as V FROM DATA WHERE IsNumeric(Filename) UNION SELECT "
                "Programnumber as V FROM DATA WHERE IsNumeric(Programnumber)) Order By CDbl([V]) DESC");
    } else {
        rt::Raise(rt::errInvalidCall, QStringLiteral("AutoValueType %1 has no proposal (0, 1 or 2).").arg(iAutoValueType),
                  QStringLiteral("GetNewStrMaxValue"));
    }
    auto db = dao::DBEngine().OpenDatabase(src.dbName);
    QString highest;
    {
        auto rs = db->OpenRecordset(sql, dao::dbOpenForwardOnly, src.options);
        if (!rs->EOF_()) {
            rt::Variant v = rs->Fields(0).Value();
            if (!v.IsNull()) highest = rt::CStr(v);
        }
        rs->Close();
    }
    db->Close();
    return PadNumeric(IncrementString(highest), iLength);
}

QString GetNewStrNextValue(const Source& src, const QString& sValue, int iSynchron, int iLength) {
    if (sValue.isEmpty()) return {};
    QString sLower, sPattern, stem;
    bool hasPattern = false;
    rangeOf(sValue, sLower, stem, hasPattern);
    if (hasPattern) sPattern = EscapeLike(stem) + QLatin1Char('*');
    const bool numeric = IsNumericText(sValue);
    QString sql;
    dao::Params params;
    if (iSynchron == KeysFilename || iSynchron == KeysProgramNumber) {
        const QString col = iSynchron == KeysFilename ? QStringLiteral("Filename") : QStringLiteral("ProgramNumber");
        ColumnScan s = scanOf(col, {}, numeric, sLower, sPattern, stem);
        sql = s.sql;
        params = s.params;
    } else if (sLower.isEmpty()) {
        sql = QStringLiteral("SELECT Filename FROM (SELECT Filename FROM Data union SELECT ProgramNumber as Filename FROM Data)");
    } else {
        ColumnScan a = scanOf(QStringLiteral("Filename"), {}, numeric, sLower, sPattern, stem);
        ColumnScan b = scanOf(QStringLiteral("ProgramNumber"), QStringLiteral("Filename"), numeric, sLower, sPattern, stem);
        // the set below drops the duplicates: no sorted temporary table for them
        sql = QStringLiteral("SELECT Filename FROM (") + a.sql + QStringLiteral(" union all ") + b.sql + QStringLiteral(" )");
        params = a.params + b.params;
    }
    TakenKeys taken;
    auto db = dao::DBEngine().OpenDatabase(src.dbName);
    {
        auto rs = db->OpenRecordset(sql, params, dao::dbOpenForwardOnly, src.options);
        dao::Field& f = rs->Fields(0);
        QByteArrayView bytes;
        while (!rs->EOF_()) {
            if (f.TextBytes(bytes)) {
                taken.Add(bytes);
            } else {
                rt::Variant v = f.Value();
                if (!v.IsNull()) taken.Add(rt::CStr(v));
            }
            rs->MoveNext();
        }
        rs->Close();
    }
    db->Close();
    taken.Seal();
    QString v = sValue;
    do { v = PadNumeric(IncrementString(v), iLength >= 1 ? iLength : 0); } while (taken.Contains(v));
    return v;
}

} // namespace mdlNewValue
