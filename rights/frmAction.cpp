#include "rights/frmAction.h"

namespace rights {

frmAction::frmAction(QWidget* owner) : ui::Form(QStringLiteral("frmAction"), owner) {}
frmCategory::frmCategory(QWidget* owner) : ui::Form(QStringLiteral("frmCategory"), owner) {}

} // namespace rights
