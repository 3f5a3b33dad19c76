#pragma once
// The entry class "Wistral.IFace": Parameter chooses the report (""), the
// lock ("-lock"), the unlock ("-unlock") or the bulk replace ("-replace").
#include "lib/IFace.h"

namespace Wistral {

class IFace : public addin::IFace {
public:
    IFace();

protected:
    int32_t DoRun() override;
};

} // namespace Wistral
