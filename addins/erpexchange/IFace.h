#pragma once
// The entry class "Bellek.IFace": IniFile, Filename, SSDBGrid and Data go to
// the add-in state; Run shows the window "SAP - Kopplung" and answers 1
// after a job record was added, else 0.
#include "lib/IFace.h"

namespace Bellek {

class IFace : public addin::IFace {
public:
    IFace();

protected:
    int32_t DoRun() override;
};

// Once per add-in library: its own form of the path macros (four macros).
void UseAddInOptions();

} // namespace Bellek
