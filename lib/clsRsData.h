#pragma once
// The NC program record: one job's NCDATA row joined with its machine's
// MACHINE row and local call table, the job's derived folders and file
// names, and the expansion of call lines and folder macros.
//
// Deliverables that carry their own form of the record derive from it and
// override the protected steps; the rest stays the library's.
#include <QString>
#include <cstdint>

#include "platform/dao/Dao.h"

class clsRsData {
public:
    clsRsData() = default;
    virtual ~clsRsData() = default;

    QString DbName() const { return dbName_; }
    void SetDbName(const QString& v) { dbName_ = v; }
    int32_t NcDataType() const { return ncDataType_; }
    void SetNcDataType(int32_t v) { ncDataType_ = v; }
    QString OrgFilename() const { return orgFilename_; }
    void SetOrgFilename(const QString& v) { orgFilename_ = v; }
    QString FileName() const { return fileName_; }
    void SetFileName(const QString& v) { fileName_ = v; }
    QString Machine() const { return machine_; }
    void SetMachine(const QString& v) { machine_ = v; }
    QString Machineset() const { return machineset_; }
    void SetMachineset(const QString& v) { machineset_ = v; }
    QString MachinesetMax() const { return machinesetMax_; }
    void SetMachinesetMax(const QString& v) { machinesetMax_ = v; }
    QString Owner() const { return owner_; }
    void SetOwner(const QString& v) { owner_ = v; }
    int16_t DataArchive() const { return dataArchive_; }
    void SetDataArchive(int16_t v) { dataArchive_ = v; }
    int16_t NestStatus() const { return nestStatus_; }
    void SetNestStatus(int16_t v) { nestStatus_ = v; }
    int16_t Released() const { return released_; }
    void SetReleased(int16_t v) { released_ = v; }
    QString Ordernumber() const { return ordernumber_; }
    void SetOrdernumber(const QString& v) { ordernumber_ = v; }
    QString Material() const { return material_; }
    void SetMaterial(const QString& v) { material_ = v; }
    double Materialthickness() const { return materialthickness_; }
    void SetMaterialthickness(double v) { materialthickness_ = v; }
    QString Name() const { return name_; }
    void SetName(const QString& v) { name_ = v; }
    int16_t DirType() const { return dirType_; }
    void SetDirType(int16_t v) { dirType_ = v; }
    // The five folder setters drop leading and trailing backslashes.
    QString DirJobBase() const { return dirJobBase_; }
    void SetDirJobBase(const QString& v);
    QString DirNcBase() const { return dirNcBase_; }
    void SetDirNcBase(const QString& v);
    QString DirJob() const { return dirJob_; }
    void SetDirJob(const QString& v);
    QString DirNc() const { return dirNc_; }
    void SetDirNc(const QString& v);
    QString DirOpt() const { return dirOpt_; }
    void SetDirOpt(const QString& v);
    QString ExtDat() const { return extDat_; }
    void SetExtDat(const QString& v) { extDat_ = v; }
    QString ExtJob() const { return extJob_; }
    void SetExtJob(const QString& v) { extJob_ = v; }
    QString ExtJobBak() const { return extJobBak_; }
    void SetExtJobBak(const QString& v) { extJobBak_ = v; }
    QString ExtNc() const { return extNc_; }
    void SetExtNc(const QString& v) { extNc_ = v; }
    QString ExtSet() const { return extSet_; }
    void SetExtSet(const QString& v) { extSet_ = v; }
    QString ExtOpt() const { return extOpt_; }
    void SetExtOpt(const QString& v) { extOpt_ = v; }

    bool IsDatFile() const;
    bool IsRefElectrode() const;
    QString FullFileJob() const;
    QString FullFileJobBak() const;
    QString FullFilePic() const;
    QString FullFileNc() const;
    QString FullFileDat() const;
    QString FullFileSet() const;

    QString TorvoCall() const { return torvoCall_; }
    void SetTorvoCall(const QString& v) { torvoCall_ = v; }
    QString DncCall() const { return dncCall_; }
    void SetDncCall(const QString& v) { dncCall_ = v; }
    QString TemplateFile() const { return templateFile_; }
    void SetTemplateFile(const QString& v) { templateFile_ = v; }
    QString DfltNestGap() const { return dfltNestGap_; }
    void SetDfltNestGap(const QString& v) { dfltNestGap_ = v; }
    QString DirNcExport() const { return dirNcExport_; }
    void SetDirNcExport(const QString& v) { dirNcExport_ = v; }
    QString ExtsNcExport() const { return extsNcExport_; }
    void SetExtsNcExport(const QString& v) { extsNcExport_ = v; }
    QString DirExport() const { return dirExport_; }
    void SetDirExport(const QString& v) { dirExport_ = v; }

    // Reads the job, its machine and local call table; errors of the engine
    // reach the caller. A missing database file or an empty file name is no
    // error: the record then keeps the names and cleared values.
    void Initialize(const QString& sDbName, const QString& sFileName, const QString& sMachine);
    // True when the last Initialize found the job's row.
    bool JobFound() const { return jobFound_; }
    // Expands a call line (program call macros, path macros, record fields).
    QString GetProgramCall(const QString& sProgramCall, const QString& sFullFile, bool bIsTorvoCall);
    void Requery();
    // Every macro (text compare) of a call line replaced by value as one
    // argument's text: quotes escaped, backslashes before a quote doubled.
    QString InsertArgument(const QString& sLine, const QString& sMacro, const QString& sValue) const;
    QString GetFullFileOpt(const QString& sFullFileNc) const;
    // Replaces "$(<column>)" of the job's NCDATA row, then of its MACHINE row.
    QString ReplaceDbParams(const QString& sPath, bool bDefault, bool bFolder);

    // Many records read in a row (one load of a list): while a Batch lives on
    // this thread, the records keep their database open from one to the next
    // and read the recordset options once. Each query still sees what others
    // wrote before it; the next batch reads the options anew.
    class Batch {
    public:
        Batch();
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
    };

protected:
    // Override points of the deliverables' own forms.
    // Options of every recordset the record opens (Initialize,
    // ReplaceDbParams); default: [MARBRIN] OpenRecordsetOptions, read anew.
    virtual int32_t RecordsetOptions() const;
    virtual void ClearFields();
    virtual dao::DatabasePtr OpenDatabase();
    virtual QString ExpandPaths(const QString& text) const;
    // Fields of the job row (step 5 of Initialize).
    virtual void ReadJobRow(dao::Recordset& rs);
    // Fields of the machine row before and after the local call table.
    virtual void ReadMachineRow(dao::Recordset& rs);
    // machineRowName: the machine's name as its MACHINE row spells it.
    virtual void ReadLocalCalls(const QString& machineRowName);
    virtual void ReadMachineRowAfterLocalCalls(dao::Recordset& rs);
    // The last step of Initialize, after the job and NC folders are set.
    virtual void FinishFolders() {}
    // A record value made safe for a folder name (bFolder).
    virtual QString FolderValue(const QString& value) const;
    // A field's value as ReplaceDbParams puts it in (jobRow: of the NCDATA
    // row, else of the MACHINE row); the library's: FolderValue with bFolder.
    virtual QString DbParamValue(const QString& value, bool jobRow, bool bFolder) const;
    // A record value inserted into a call line: quotes escaped by the
    // Windows argument rules so that it cannot end its argument.
    virtual QString ArgumentValue(const QString& value) const;
    // Job and machine rows by name, forward-only with the recordset options.
    dao::RecordsetPtr OpenJobRow(dao::Database& db, const QString& fileName, int32_t options) const;
    dao::RecordsetPtr OpenMachineRow(dao::Database& db, const QString& machine, int32_t options) const;

private:
    QString replaceDbParams(const QString& sPath, bool bDefault, bool bFolder, bool bArgument);
    QString expandFolder(const QString& dir);
    QChar sepOf(const QString& base) const;

    QString dbName_, orgFilename_, fileName_, machine_, machineset_, machinesetMax_, owner_;
    int32_t ncDataType_ = 0;
    bool jobFound_ = false;
    int16_t dataArchive_ = 0, nestStatus_ = 0, released_ = 0, dirType_ = 0;
    QString ordernumber_, material_, name_;
    double materialthickness_ = 0;
    QString dirJobBase_, dirNcBase_, dirJob_, dirNc_, dirOpt_;
    QString extDat_, extJob_, extJobBak_, extNc_, extSet_, extOpt_;
    QString torvoCall_, dncCall_, templateFile_, dfltNestGap_, dirNcExport_, extsNcExport_, dirExport_;
};
