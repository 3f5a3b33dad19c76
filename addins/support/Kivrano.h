#pragma once
// The support case add-in: entry class, start-up and its settings.
#include <QString>
#include <cstdint>

#include "addins/support/clsConfig.h"
#include "lib/IFace.h"

namespace Kivrano {

// Settings of the run: Kivrano.cfg section "cfg" and marbrin.cfg section
// "marbrin"; replaced at the start of every run.
clsConfig& Cfg();
clsConfig& CfgManager();

// Full names of Kivrano.cfg (settings folder) and marbrin.cfg.
QString GetIniFile();
QString GetCfgFile();

// Start-up, window choice by the command word, the window's result.
int32_t CmdRun();

// Which window a command word opens: 0 case, 1 referral, 2 time booking.
int WindowOfParameter(const QString& parameter);

class IFace : public addin::IFace {
public:
    IFace();

protected:
    int32_t DoRun() override { return CmdRun(); }
};

} // namespace Kivrano
