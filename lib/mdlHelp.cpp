/*
 * Makes F1 open context help. A single event filter on the application sees every key press. For
 * an unmodified F1 in a widget whose top-level window is a ui::Form, and with a help file set, it
 * shows that form's HelpContextID and reports any open failure in a box.
 */
#include "lib/mdlHelp.h"

#include <QApplication>
#include <QKeyEvent>

#include "platform/help/Help.h"
#include "platform/rt/App.h"
#include "platform/ui/Form.h"

namespace mdlHelp {

namespace {
class HelpKey : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        auto* form = widget ? qobject_cast<ui::Form*>(widget->window()) : nullptr;
        const QString file = rt::App().helpFile;
        if (!form || file.isEmpty()) return false;
        proc::OpenFailure failure;
        help::ShowContext(file, form->HelpContextID(), &failure);
        failure.ShowBox();
        // Handled once, not again for each parent the key would reach.
        return true;
    }
};
} // namespace

void InstallHelpKey() {
    // The static pointer turns later calls into no-ops; the filter is parented to qApp, which then
    // owns it.
    static HelpKey* installed = nullptr;
    if (installed || !qApp) return;
    installed = new HelpKey(qApp);
    qApp->installEventFilter(installed);
}

} // namespace mdlHelp
