/*
 * Builds the fixed-size converter window and greys out the box that matches the job file's
 * extension when the form loads. On OK it hands the job file and the checked formats to
 * mdlSolidWorks::SwConvertFiles. FullFile is read from the shared add-in state both at load and at
 * OK, so it must be set before the window is shown. OK sets the result flag even when targets were
 * reported missing; Cancel only closes the window.
 */
#include "addins/converter/frmMain.h"

#include <QPalette>

#include "addins/converter/mdlSolidWorks.h"
#include "lib/IFace.h"
#include "lib/TrappedError.h"
#include "lib/clsFso.h"
#include "lib/mdlProperties.h"
#include "platform/rt/Text.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Twips.h"

namespace Ferrant {

// Index i here is the caption of box Check1[i], so STEP is box 2, STP box 3, DXF box 6 and SLDPRT
// box 8; reordering this list changes which box a caption belongs to.
const QStringList& Formats() {
    static const QStringList f = {
        QStringLiteral("X_T"), QStringLiteral("IGS"), QStringLiteral("STEP"), QStringLiteral("STP"),    QStringLiteral("SAT"),
        QStringLiteral("STL"), QStringLiteral("DXF"), QStringLiteral("JPG"),  QStringLiteral("SLDPRT"), QStringLiteral("SLDASM")};
    return f;
}

namespace {
void place(ui::Control* c, double left, double top, double width, double height) {
    c->SetLeft(left);
    c->SetTop(top);
    c->SetWidth(width);
    c->SetHeight(height);
}
} // namespace

frmMain::frmMain() : ui::Form(QStringLiteral("frmMain")) {
    SetCaption(QStringLiteral("SolidWorks - Konvertierer"));
    // Box i lies at top 120 + 300·i twips: box 9 starts at 2820 and ends at 3120, above the
    // buttons at 3240.
    for (int i = 0; i < 10; ++i) {
        Check1[i] = new ui::CheckBox(this, QStringLiteral("Check1"), i);
        Check1[i]->SetCaption(Formats()[i]);
        // The designer's boxes stand 240 twips apart; Qt's need a little more.
        place(Check1[i], 240, 120 + i * 300, 1935, 300);
    }
    for (int i = 0; i < 2; ++i) {
        Command1[i] = new ui::CommandButton(this, QStringLiteral("Command1"), i);
        Command1[i]->SetCaption(i == 0 ? QStringLiteral("OK") : QStringLiteral("Abbrechen"));
        place(Command1[i], i == 0 ? 120 : 1320, 3240, 1035, 375);
        // The index is captured by value, so each button reports its own index to Command1_Click.
        QObject::connect(Command1[i], &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
    }
    Command1[0]->SetDefault(true);
    Command1[1]->SetCancel(true);
    // No layout code of its own: a fixed window around the boxes and buttons.
    setFixedSize(ui::TwipsToPixels(2475), ui::TwipsToPixels(3735));
}

void frmMain::Form_Load() {
    try {
        const QString ext = mdlProperties::GetFso().GetExtensionName(addin::AddInState().FullFile);
        // With no job file or no extension, every box stays enabled.
        if (ext.isEmpty()) return;
        for (ui::CheckBox* box : Check1) {
            // The match ignores case, so P1.step disables STEP but leaves STP enabled.
            if (!rt::TextEqual(box->Caption(), ext)) continue;
            box->setEnabled(false);
            // The highlight as background in every state, the disabled one too.
            QPalette p = box->palette();
            p.setBrush(QPalette::All, QPalette::Window, p.brush(QPalette::Active, QPalette::Highlight));
            p.setBrush(QPalette::All, QPalette::WindowText, p.brush(QPalette::Active, QPalette::HighlightedText));
            box->setPalette(p);
            box->setBackgroundRole(QPalette::Window);
            // Without auto-fill, the Window brush set above would not be painted behind the box.
            box->setAutoFillBackground(true);
        }
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("Form_Load")); }
}

QString frmMain::CheckedFormats() const {
    QStringList out;
    // Disabled boxes are skipped even when checked: with a STEP source and STEP, STP and DXF
    // checked, the result is "STP;DXF".
    for (const ui::CheckBox* box : Check1)
        if (box->isEnabled() && box->Value() == 1) out << box->Caption();
    // With no box checked this is an empty string, for which SwConvertFiles starts nothing.
    return out.join(u';');
}

void frmMain::Command1_Click(int index) {
    try {
        if (index == 0) {
            ui::BusyPointer busy(*this);
            mdlSolidWorks::SwConvertFiles(addin::AddInState().FullFile, CheckedFormats());
            // Set once the call returns, also when targets were reported missing, so Run gives 1
            // for any confirmed conversion.
            retVal_ = true;
        }
        // Both buttons close the window; an exception skips this step, so the error box appears
        // and the window stays open.
        Unload();
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("Command1_Click")); }
}

} // namespace Ferrant
