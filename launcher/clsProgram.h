#pragma once
// The program list (Progams.xml in the settings folder): one record per
// program key with its type, start command, window style, window title and
// automation class. Keys are unique without regard to case.
#include "lib/clsRecordCollection.h"

class clsProgram : public clsRecord {
public:
    enum FieldIndex { fKey, fProgramType, fPath, fWinStyle, fTitle, fClassName };
    clsProgram() : clsRecord(Fields()) {}
    static const Schema& Fields();

    QString Key() const { return Text(fKey); }
    void SetKey(const QString& v) { SetText(fKey, v); }
    QString ProgramType() const { return Text(fProgramType); }
    void SetProgramType(const QString& v) { SetText(fProgramType, v); }
    // Start command: a program file (possibly quoted) and arguments;
    // "$(FullFile)" stands for the document.
    QString Path() const { return Text(fPath); }
    void SetPath(const QString& v) { SetText(fPath, v); }
    int16_t WinStyle() const { return Int(fWinStyle); }
    void SetWinStyle(int16_t v) { SetFieldValue(fWinStyle, rt::Variant::Integer(v)); }
    // The beginning of the main window title of a running instance.
    QString Title() const { return Text(fTitle); }
    void SetTitle(const QString& v) { SetText(fTitle, v); }
    QString ClassName() const { return Text(fClassName); }
    void SetClassName(const QString& v) { SetText(fClassName, v); }

    // The program file named in Path: its program name by the Windows
    // argument rules when that ends in ".exe" (any case); else, for a plain
    // path with blanks, the text up to the first ".exe" that ends a name
    // (a blank, a quote or the end after it), without double quotes,
    // trimmed; "" without one.
    QString ExeFile() const;
    // The configuration file named after the program file: from behind it up
    // to the first ".cfg" that ends a name, without quotes, trimmed; "" when
    // either is missing.
    QString CfgFile() const;

protected:
    bool ReadComputed(const QString& name, rt::Variant* out) const override;
};

class clsPrograms : public clsRecordsOf<clsProgram> {
public:
    clsPrograms() : clsRecordsOf(QStringLiteral("Programs"), QStringLiteral("Key")) {}
};
