#pragma once
// The entry class "Dornik.IFace": IniFile, filename, SSDBGrid and Data go to
// the add-in state; Run shows the import window and answers 2 after an
// import, else 0.
#include "lib/IFace.h"

namespace Dornik {

class IFace : public addin::IFace {
public:
    IFace();

protected:
    int32_t DoRun() override;
};

// Once per add-in library: its own form of the path macros.
void UseAddInOptions();

} // namespace Dornik
