// The user dialog: OK only with a name and a password that are not blank,
// trimmed results, Cancel keeps the presets, the password never shows.
#include "HobriskFixture.h"

#include <QLineEdit>

#include "platform/ui/Controls.h"
#include "platform/ui/FormScript.h"
#include "rights/frmUser.h"

using namespace rights;

class UserDialog : public HobriskFixture {};

TEST_F(UserDialog, OkNeedsNameAndPasswordAndTrimsThem) {
    frmUser d;
    d.Load();
    d.show();
    EXPECT_FALSE(d.Command1[0]->isEnabled());
    auto* pw = qobject_cast<QLineEdit*>(d.Text1[1]->Editor());
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(pw->echoMode(), QLineEdit::Password);
    ui::ScriptType(d.Text1[0]->Editor(), " carl");
    ui::ScriptType(pw, "   ");
    EXPECT_FALSE(d.Command1[0]->isEnabled());
    ui::ScriptType(pw, "pw ");
    EXPECT_TRUE(d.Command1[0]->isEnabled());
    testkit::SaveScreenshot(&d, "Hobrisk_frmUser");
    d.Command1_Click(0);
    EXPECT_TRUE(d.RetVal());
    EXPECT_EQ(d.User(), "carl");
    EXPECT_EQ(d.Password(), "pw");
}

TEST_F(UserDialog, PresetUserOpensReadyAndCancelKeepsThePresets) {
    frmUser d;
    d.SetUser("anna");
    d.SetPassword("old");
    d.Load();
    EXPECT_TRUE(d.Command1[0]->isEnabled());
    d.Text1[0]->SetText("other");
    d.Text1[1]->SetText("new");
    d.Command1_Click(1);
    EXPECT_FALSE(d.RetVal());
    EXPECT_EQ(d.User(), "anna");
    EXPECT_EQ(d.Password(), "old");
}
