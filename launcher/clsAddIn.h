#pragma once
// The job manager's add-in list (AddIns.xml in the manager documents folder):
// the add-ins and programs it offers; the export merges the configured
// programs into it. Keys are unique without regard to case.
#include <memory>

#include "lib/clsRecordCollection.h"

class clsFso;

class clsAddIn : public clsRecord {
public:
    enum FieldIndex {
        fKey,
        fIsDll,
        fProgramCall,
        fShowInForm,
        fPicture,
        fExtensions,
        fFullFile,
        fTemplate,
        fWinStyle,
        fCallMode
    };
    clsAddIn() : clsRecord(Fields()) {}
    static const Schema& Fields();

    QString Key() const { return Text(fKey); }
    void SetKey(const QString& v) { SetText(fKey, v); }
    uint8_t IsDll() const { return Byte(fIsDll); }
    void SetIsDll(uint8_t v) { SetFieldValue(fIsDll, rt::Variant::Byte(v)); }
    QString ProgramCall() const { return Text(fProgramCall); }
    void SetProgramCall(const QString& v) { SetText(fProgramCall, v); }
    bool ShowInForm() const { return Bool(fShowInForm); }
    void SetShowInForm(bool v) { SetFieldValue(fShowInForm, rt::Variant(v)); }
    QString Picture() const { return Text(fPicture); }
    void SetPicture(const QString& v) { SetText(fPicture, v); }
    QString Extensions() const { return Text(fExtensions); }
    void SetExtensions(const QString& v) { SetText(fExtensions, v); }
    QString FullFile() const { return Text(fFullFile); }
    void SetFullFile(const QString& v) { SetText(fFullFile, v); }
    QString Template() const { return Text(fTemplate); }
    void SetTemplate(const QString& v) { SetText(fTemplate, v); }
    int16_t WinStyle() const { return Int(fWinStyle); }
    void SetWinStyle(int16_t v) { SetFieldValue(fWinStyle, rt::Variant::Integer(v)); }
    int16_t CallMode() const { return Int(fCallMode); }
    void SetCallMode(int16_t v) { SetFieldValue(fCallMode, rt::Variant::Integer(v)); }

    // The base name of ProgramCall followed by ".IFace" (the class the job
    // manager creates), by the record's own file services.
    QString ClassName() const;

protected:
    bool ReadComputed(const QString& name, rt::Variant* out) const override;

private:
    // Set up by the common start-up when first needed, not per row read.
    mutable std::shared_ptr<clsFso> fso_;
};

class clsAddIns : public clsRecordsOf<clsAddIn> {
public:
    clsAddIns() : clsRecordsOf(QStringLiteral("AddIns"), QStringLiteral("Key")) {}
};
