#pragma once
// The referral and time booking windows: their frames only so far.
#include <cstdint>

#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

namespace Kivrano {

class frmReferTo : public ui::Form {
public:
    frmReferTo();
    int32_t RetVal = 0;
    void Form_Load() override;
    void Form_Unload(int& cancel) override;
    ui::CommandButton* OKButton;
    ui::CommandButton* CancelButton;
};

class frmTimeTable : public ui::Form {
public:
    frmTimeTable();
    int32_t RetVal = 1; // closed without a booking
    void Form_Load() override;
    void Form_Unload(int& cancel) override;
    ui::CommandButton* OKButton;
    ui::CommandButton* CancelButton;
};

} // namespace Kivrano
