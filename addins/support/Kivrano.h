#pragma once
// The support case add-in: entry class, start-up and its settings.
#include <QString>
#include <cstdint>

#include "addins/support/clsConfig.h"
#include "lib/IFace.h"
#include "platform/odbc/Odbc.h"
#include "platform/rt/Variant.h"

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

// ---- helpers of the three windows
// A text input parameter of its own length.
odbc::Parameter TextParam(const QString& name, const QString& value);
// The host grid is set and not Nothing.
bool HasGrid(const rt::Variant& grid);
// A column of the grid's current row: value and write.
rt::Variant GridValue(const rt::Variant& grid, const QString& column);
void PutColumn(const rt::Variant& grid, const QString& column, const rt::Variant& value);
// One activity log line: marker, blank, "dd.mm.yy hh:nn", blank, text.
QString LogLine(QChar marker, const QString& text);
// The user id: UserId of marbrin.cfg, else the login name.
QString CurrentUser();
// Minutes as hours and minutes, "#00:00", signed once ("-01:15").
QString FormatMinutes(int16_t minutes);

class IFace : public addin::IFace {
public:
    IFace();

protected:
    int32_t DoRun() override { return CmdRun(); }
};

} // namespace Kivrano
