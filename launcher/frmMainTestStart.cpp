// The test start of a configured program from the grid's cell buttons.
#include "launcher/Links.h"
#include "launcher/frmMain.h"
#include "launcher/mdlShell.h"
#include "launcher/mdlWinApi.h"
#include "lib/TrappedError.h"
#include "lib/clsResStrs.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Factory.h"
#include "platform/rt/Error.h"
#include "platform/rt/Prompter.h"
#include "platform/rt/Text.h"
#include "platform/ui/Grid.h"

namespace launcher {

// Test-starts the current row's program; what happens depends on the current column. Path just
// starts it. Title starts it, waits until the user closes a message box, then writes the started
// process's window title into the cell. ClassName attaches to or creates the automation object.
void frmMain::SSDBGrid1_BtnClick() {
    try {
        ui::SSDBGrid& g = *SSDBGrid1;
        const ui::GridColumns& cols = g.Columns();
        int16_t style = rt::RoundToInt(rt::Val(cols[QStringLiteral("WinStyle")].Text()));
        const QString path = StartCommandWithoutDocument(cols[QStringLiteral("Path")].Text());
        const QString className = cols[QStringLiteral("ClassName")].Text();
        // A style outside 0, 1, 2, 3, 4 and 6 becomes 1; for example, 5 or 7 gives 1.
        if (!rt::Like(QString::number(style), QStringLiteral("[012346]"))) style = 1;
        // The named columns are read before this check, so they are read even when there is no
        // current column.
        if (g.Col() < 0) return;
        const QString column = cols[g.Col()].Name().toLower();
        clsProgram program;
        program.SetPath(path);
        program.SetWinStyle(style);
        if (column == QLatin1String("path")) {
            mdlShell::ProgramStart(program, QString());
        } else if (column == QLatin1String("title")) {
            const int32_t pid = mdlShell::ProgramStart(program, QString());
            clsResStrs& res = clsResStrs::Shared();
            rt::MsgBox(res.Msg(QStringLiteral("MSG(Wait)")), rt::vbInformation | rt::vbOKOnly | rt::vbSystemModal,
                       res.Item(QStringLiteral("Msg(Information)")));
            QString title = mdlWinApi::GetProcessWindowTitle(pid);
            // Keeps the text up to and including the space before " - [". For example, "Tool -
            // [a.dwg]" gives "Tool ".
            const int cut = title.indexOf(QStringLiteral(" - ["));
            if (cut >= 0) title = title.left(cut + 1);
            cols[g.Col()].SetValue(title);
        } else if (column == QLatin1String("classname")) {
            if (!className.isEmpty()) GetObjectByClassName(className);
        }
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("SSDBGrid1_BtnClick")); }
}

// Tries a running instance first, then a new one. A box is shown only when both fail. Setting
// Visible is best effort, and its errors are ignored.
void frmMain::GetObjectByClassName(const QString& className) {
    rt::Variant object;
    try {
        object = com::GetObject(QString(), className);
    } catch (const std::exception&) {
        try {
            object = com::CreateObject(className);
        } catch (const std::exception& e) {
            ShowLinkError(e, QStringLiteral("GetObjectByClassName"));
            return;
        }
    }
    try {
        com::Put(object, QStringLiteral("Visible"), true);
    } catch (...) {}
}

} // namespace launcher
