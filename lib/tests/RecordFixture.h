#pragma once
// A record class with one field of each kind that the suite's lists use,
// and its keyed collection, for the collection and XML table tests.
#include "lib/clsRecordCollection.h"

class clsTestItem : public clsRecord {
public:
    enum { fKey, fWinStyle, fActive, fChanged, fSize, fCount, fNote };
    clsTestItem() : clsRecord(Fields()) {}
    static const Schema& Fields() {
        static const Schema s({{"Key", rt::VarType::String},
                               {"WinStyle", rt::VarType::Integer},
                               {"Active", rt::VarType::Boolean},
                               {"Changed", rt::VarType::Date},
                               {"Size", rt::VarType::Double},
                               {"Count", rt::VarType::Long},
                               {"Note", rt::VarType::Variant}},
                              {"Upper"});
        return s;
    }
    QString Key() const { return Text(fKey); }
    void SetKey(const QString& v) { SetText(fKey, v); }

protected:
    bool ReadComputed(const QString& name, rt::Variant* out) const override {
        if (name.compare(QStringLiteral("Upper"), Qt::CaseInsensitive) != 0) return false;
        *out = Key().toUpper();
        return true;
    }
};

// Kept under Key, like the launcher's lists.
class clsTestItems : public clsRecordsOf<clsTestItem> {
public:
    clsTestItems() : clsRecordsOf(QStringLiteral("Programs"), QStringLiteral("Key")) {}
};

// Kept by position only.
class clsTestRows : public clsRecordsOf<clsTestItem> {
public:
    clsTestRows() : clsRecordsOf(QStringLiteral("Rows")) {}
};

inline std::shared_ptr<clsTestItem> MakeItem(const QString& key, int winStyle = 0, bool active = false, double size = 0) {
    auto r = std::make_shared<clsTestItem>();
    r->SetKey(key);
    r->SetProperty("WinStyle", winStyle);
    r->SetProperty("Active", active);
    r->SetProperty("Size", size);
    return r;
}
