#pragma once
// Norvik.IFace: shows the export window; Run always returns 0. The end of
// an object empties only Parameters and FullFile: the host settings file,
// job, grid, data control and file list stay for the next run.
#include "lib/IFace.h"

namespace Norvik {

class IFace : public addin::IFace {
public:
    IFace();

protected:
    int32_t DoRun() override;
};

} // namespace Norvik
