#pragma once
// What the application links share: their place in the program-type table,
// the error box of an opener and the attach-or-create of an application.
#include <QString>
#include <array>
#include <exception>

#include "platform/rt/Variant.h"

namespace launcher {

// Puts the openers and detectors of the links built into this program into
// the program-type table (Tavrel's start does it before Main).
void InstallLinks();
// The opener's box: error number, CR LF, description; critical,
// system-modal, titled "<program> - [<procedure>]".
void ShowLinkError(const std::exception& e, const QString& procedure);
// The running object of the class, else a new one; the creation's error
// reaches the caller.
rt::Variant AttachOrCreate(const QString& className);
// A record's Path without its document: every "$(FullFile)" in double quotes
// with the quotes, then every other one (any case), blanks trimmed.
QString StartCommandWithoutDocument(const QString& path);
// A position text "x,y,z" (empty: "0,0,0") as three numbers: split into at
// most three parts (the third keeps further commas), each its leading
// number. Fewer than three parts raise error 9.
std::array<double, 3> PositionValues(const QString& position);

} // namespace launcher
