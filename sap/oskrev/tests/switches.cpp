// The Linux form of Oskrev's switches: host paths as values.
#include <gtest/gtest.h>

#include "sap/oskrev/mdlOskrev.h"

// In "/Dir /mnt/Cmds/x", "Cmds" is not a key followed by a blank, so it stays inside the value. In
// "junk here /Cmd 1 /Cmd 2", the text at the line's start becomes a piece and the second Cmd does
// not appear. A lone "/" gives no item.
TEST(OskrevSwitches, SlashesStartSwitchesOnlyBeforeTheKeys) {
    struct Case {
        const char* line;
        const char* want; // key=value;...
    } cases[] = {
        {"/Cmd 0 /Filename 2000 /Dir D:\\NC /Filter .nc;.h", "Cmd=0;Filename=2000;Dir=D:\\NC;Filter=.nc;.h"},
        {"/Dir /srv/nc/data /Exp /tmp/out dir", "Dir=/srv/nc/data;Exp=/tmp/out dir"},
        {"/Dir /mnt/Cmds/x /Exp /a/Dirs/b", "Dir=/mnt/Cmds/x;Exp=/a/Dirs/b"},
        // a key at the very end starts a switch, even inside a path
        {"/Exp /a/Dir", "Exp=/a;Dir="},
        {"/Dir /data/Machine x", "Dir=/data;Machine=x"},
        {"/cmd 0 /Filename 2000", "cmd=0;Filename=2000"},
        {"junk here /Cmd 1 /Cmd 2", "junk=here;Cmd=1"},
        {"/Cmd /RNR  4711  ", "Cmd=;RNR=4711"},
        {"/Exp C:\\Export folder/ /RNR 1", "Exp=C:\\Export folder/;RNR=1"},
        {"/", ""},
    };
    for (const auto& c : cases) {
        QStringList got;
        const oskrev::Switches s = oskrev::ParseCommandLine(c.line);
        for (const auto& [k, v] : s.Items()) got << k + "=" + v;
        EXPECT_EQ(got.join(';').toStdString(), c.want) << c.line;
    }
    // A Cmd with an empty value counts as Missing, while the lower-case "cmd" is kept as a key of
    // its own.
    const oskrev::Switches s = oskrev::ParseCommandLine("/cmd 1 /Cmd");
    EXPECT_TRUE(s.Missing("Cmd"));
    EXPECT_EQ(s.Value("cmd"), "1");
}
