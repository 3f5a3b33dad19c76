#pragma once
// The editors of the tables Action and Category.
#include "platform/ui/Form.h"

namespace rights {

class frmAction : public ui::Form {
    Q_OBJECT
public:
    explicit frmAction(QWidget* owner = nullptr);
};

class frmCategory : public ui::Form {
    Q_OBJECT
public:
    explicit frmCategory(QWidget* owner = nullptr);
};

} // namespace rights
