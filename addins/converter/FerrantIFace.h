#pragma once
// Ferrant.IFace: the part converter. The common start-up runs when the object
// is created; Run shows the converter window and returns 1 when the user
// confirmed the conversion in this run, else 0.
#include "lib/IFace.h"

namespace Ferrant {

class IFace : public addin::IFace {
public:
    IFace();

protected:
    int32_t DoRun() override;
};

} // namespace Ferrant
