#pragma once
// The local call table of Machine.xml ("<machine>_LocalCalls"): this
// workstation's Torvo call line, NC export folder and nesting gap per machine.
#include "lib/clsRecordCollection.h"

class clsLocalCall : public clsRecord {
public:
    enum FieldIndex { fTorvoCall, fNCExportDirectory, fDfltNestGap };
    clsLocalCall() : clsRecord(Fields()) {}
    static const Schema& Fields();

    QString TorvoCall() const { return Text(fTorvoCall); }
    void SetTorvoCall(const QString& v) { SetText(fTorvoCall, v); }
    QString NCExportDirectory() const { return Text(fNCExportDirectory); }
    void SetNCExportDirectory(const QString& v) { SetText(fNCExportDirectory, v); }
    QString DfltNestGap() const { return Text(fDfltNestGap); }
    void SetDfltNestGap(const QString& v) { SetText(fDfltNestGap, v); }
};

// Records are kept by position only; Section is set by the caller.
class clsLocalCalls : public clsRecordsOf<clsLocalCall> {
public:
    clsLocalCalls() = default;
    // The named property of record Index as text; "" when there is none.
    QString Value(const rt::Variant& Index, const QString& sKey) const { return GetValue(Index, sKey); }
    // Appends a new record when there is none at Index, then sets the
    // property; an Index beyond Count + 1 cannot be reached (error 9).
    void SetValue(const rt::Variant& Index, const QString& sKey, const QString& vNewValue) { PutValue(Index, sKey, vNewValue); }
};
