#include "addins/support/frmOther.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "lib/TrappedError.h"
#include "lib/mdlForm.h"

namespace Kivrano {

namespace {
template <class F>
void Buttons(F* f) {
    auto* lay = new QVBoxLayout(f);
    lay->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    f->OKButton = new ui::CommandButton(f, QStringLiteral("OKButton"));
    f->OKButton->SetCaption(QStringLiteral("OK"));
    f->CancelButton = new ui::CommandButton(f, QStringLiteral("CancelButton"));
    f->CancelButton->SetCaption(QStringLiteral("Abbrechen"));
    row->addWidget(f->OKButton);
    row->addWidget(f->CancelButton);
    lay->addLayout(row);
    f->SetCancelButton(f->CancelButton);
    QObject::connect(f->OKButton, &QPushButton::clicked, f, [f] { f->Unload(); });
    QObject::connect(f->CancelButton, &QPushButton::clicked, f, [f] { f->Unload(); });
    f->resize(420, 240);
}

void Place(ui::Form& f) {
    mdlForm::TranslateForm(f, mdlForm::TranslateOptions{false, true});
    mdlForm::LoadFormPosition(f);
}
} // namespace

frmReferTo::frmReferTo() : ui::Form(QStringLiteral("frmReferTo")) {
    SetCaption(QStringLiteral("*ReferTo"));
    Buttons(this);
}

void frmReferTo::Form_Load() {
    try {
        Place(*this);
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("Form_Load")); }
}

void frmReferTo::Form_Unload(int&) {
    try {
        mdlForm::SaveFormPosition(*this);
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("Form_Unload")); }
}

frmTimeTable::frmTimeTable() : ui::Form(QStringLiteral("frmTimeTable")) {
    SetCaption(QStringLiteral("*TimeTable"));
    Buttons(this);
}

void frmTimeTable::Form_Load() {
    try {
        Place(*this);
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("Form_Load")); }
}

void frmTimeTable::Form_Unload(int&) {
    try {
        mdlForm::SaveFormPosition(*this);
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("Form_Unload")); }
}

} // namespace Kivrano
