#pragma once
// The entry class "Selvath.IFace": "/Ready" (any letter case, nothing
// trimmed) marks the host grid's current job ready without a window and
// answers 2; anything else shows the transfer import window and answers 2
// after an import, else 0.
#include "lib/IFace.h"

namespace Selvath {

class IFace : public addin::IFace {
public:
    IFace();

protected:
    int32_t DoRun() override;
};

// Marks the job of the host grid's current row ready; errors end in the
// error box.
void RsReady();

// Once per add-in library: its own form of the path macros.
void UseAddInOptions();

} // namespace Selvath
