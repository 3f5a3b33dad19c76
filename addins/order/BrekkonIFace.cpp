#include "addins/order/BrekkonIFace.h"

#include "addins/order/frmMain.h"

namespace Brekkon {

using addin::Prop;

IFace::IFace()
    : addin::IFace(addin::Contract::Standard(QStringLiteral("IniFile;Filename;RsData;SSDBGrid;Data"),
                                             {Prop::IniFile, Prop::FileName, Prop::SSDBGrid, Prop::Data})) {}

int32_t IFace::DoRun() {
    // A new window per run: its RetVal starts False every time.
    frmMain f;
    f.ShowModal();
    return f.RetVal() ? 1 : 0;
}

} // namespace Brekkon
