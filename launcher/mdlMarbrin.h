#pragma once
// The export of configured programs into the job manager: add-in records of
// AddIns.xml and rows of the MACHINE table whose call lines start Tavrel
// with the job's document.
#include <QString>

class clsPrograms;
namespace ui {
class SSDBGrid;
}

namespace mdlMarbrin {

// The type-dependent values of a program type's export.
struct ExportType {
    QString programType;
    QString callTail;   // behind "<Tavrel> <Key>;"
    QString extensions; // the add-in's Extensions
    QString torvoFileExtension;
    QString fullFile;     // the add-in's FullFile
    QString templateName; // in the settings folder's Template folder
};
// The row of a program type (compared in lower case); null for a type
// without one (Outlook, TopSolid).
const ExportType* FindExportType(const QString& programType);

// The launcher's program file: install folder, program name, ".exe"; in
// double quotes when it holds a blank.
QString LauncherProgramFile();

// The programs of the grid's selected rows (the current row when none is
// selected), by their Key cell, merged into AddIns.xml of the manager
// documents folder / written into MACHINE of the database that [MARBRIN]
// DbName of marbrin.cfg names. Problems end in message boxes only.
void ExportToMarbrinAddIns(ui::SSDBGrid& grid, clsPrograms& programs);
void ExportToMarbrinMachine(ui::SSDBGrid& grid, clsPrograms& programs);

} // namespace mdlMarbrin
