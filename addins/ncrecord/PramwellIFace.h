#pragma once
// Pramwell.IFace: "/Replace" (any letter case) opens the bulk replace
// window (2 after a confirmed replacement), anything else the new record
// window (1 after a created record); 0 otherwise.
#include "lib/IFace.h"

namespace Pramwell {

class IFace : public addin::IFace {
public:
    IFace();

protected:
    int32_t DoRun() override;
};

} // namespace Pramwell
