#pragma once
// Brekkon.IFace: shows the machine order window; Run returns 1 when the
// order generator built the order, else 0.
#include "lib/IFace.h"

namespace Brekkon {

class IFace : public addin::IFace {
public:
    IFace();

protected:
    int32_t DoRun() override;
};

} // namespace Brekkon
