/*
 * Declares the add-in's contract: the parameters and host values it takes, FullFile cleared at the
 * end, and startup at run. DoRun shows the export window modally and returns 0 once it closes.
 */
#include "addins/export/NorvikIFace.h"

#include "addins/export/frmMain.h"

namespace Norvik {

using addin::Prop;

namespace {
addin::Contract contract() {
    addin::Contract c;
    c.parameters = QStringLiteral("FullFile;IniFile;Filename;SSDBGrid;Data;CSelFiles");
    c.takes = {Prop::FullFile, Prop::IniFile, Prop::FileName, Prop::SSDBGrid, Prop::Data, Prop::CSelFiles};
    c.clearsAtEnd = {Prop::FullFile};
    c.startUp = addin::StartUp::AtRun;
    return c;
}
} // namespace

IFace::IFace() : addin::IFace(contract()) {}

int32_t IFace::DoRun() {
    frmMain f;
    f.ShowModal();
    return 0;
}

} // namespace Norvik
