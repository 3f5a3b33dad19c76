/*
 * Builds a fixed toolbar from QActions. Buttons and separators are recorded in buttons_ and
 * numbered from 1 in the order they were added. Key lookups skip separators, ignore case and stop
 * at the first match. Index errors raise 35600. The tool button style shows captions under icons
 * once any button has a caption. Clicking, whether by the user, Click or a window script, emits
 * ButtonClick with the button's key.
 */
#include "platform/ui/Toolbar.h"

#include <QAction>

#include "platform/rt/Error.h"
#include "platform/ui/FormScript.h"

namespace ui {

namespace {
// Being [[noreturn]], this lets the index accessors fall through to buttons_[i - 1].
[[noreturn]] void badButtonIndex() { rt::Raise(35600, QStringLiteral("Index out of bounds")); }
} // namespace

Toolbar::Toolbar(QWidget* parent, const QString& name, int index)
    : QToolBar(parent), Control(this, ControlKind::Other, name, index) {
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(16, 16));
    updateStyle();
}

int Toolbar::AddButton(const QString& key, const QString& caption, const QString& toolTip, const QIcon& image) {
    QAction* a = addAction(image, caption);
    a->setToolTip(toolTip);
    // The signal carries the key as it was given here, not as a caller later spelled it.
    connect(a, &QAction::triggered, this, [this, key] { emit ButtonClick(key); });
    buttons_.append({key, a, false});
    updateStyle();
    // The new count is the 1-based index of the button just added.
    return ButtonCount();
}

int Toolbar::AddSeparator() {
    // Separators take up an index with an empty key, so button numbers count them too.
    buttons_.append({QString(), addSeparator(), true});
    return ButtonCount();
}

QString Toolbar::ButtonKey(int i) const {
    if (i < 1 || i > ButtonCount()) badButtonIndex();
    return buttons_[i - 1].key;
}
QString Toolbar::ButtonCaption(int i) const {
    if (i < 1 || i > ButtonCount()) badButtonIndex();
    // A separator's caption reads as empty and cannot be set below.
    return buttons_[i - 1].separator ? QString() : buttons_[i - 1].action->text();
}
void Toolbar::SetButtonCaption(int i, const QString& caption) {
    if (i < 1 || i > ButtonCount()) badButtonIndex();
    if (buttons_[i - 1].separator) return;
    buttons_[i - 1].action->setText(caption);
    updateStyle();
}
QString Toolbar::ButtonToolTip(int i) const {
    if (i < 1 || i > ButtonCount()) badButtonIndex();
    return buttons_[i - 1].action->toolTip();
}

// With duplicate keys only the first button can be reached by key.
const Toolbar::Button* Toolbar::find(const QString& key) const {
    for (const Button& b : buttons_)
        if (!b.separator && b.key.compare(key, Qt::CaseInsensitive) == 0) return &b;
    return nullptr;
}

bool Toolbar::ButtonEnabled(const QString& key) const {
    const Button* b = find(key);
    // An unknown key reads as disabled, and setting an unknown key is ignored.
    return b && b->action->isEnabled();
}
void Toolbar::SetButtonEnabled(const QString& key, bool on) {
    if (const Button* b = find(key)) b->action->setEnabled(on);
}

bool Toolbar::Click(const QString& key) {
    const Button* b = find(key);
    // Returns false for an unknown or disabled button. Otherwise trigger emits ButtonClick before
    // this returns.
    if (!b || !b->action->isEnabled()) return false;
    b->action->trigger();
    return true;
}

void Toolbar::updateStyle() {
    bool captions = false;
    // Captions are checked across all buttons, so clearing the last caption switches back to icons
    // only.
    for (const Button& b : buttons_)
        if (!b.separator && !b.action->text().isEmpty()) captions = true;
    setToolButtonStyle(captions ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
}

QStringList Toolbar::UiScript(const QString& verb, const QString& item, const QStringList&) {
    // A key is required. "print" returns the caption, "click" presses the button, and a disabled
    // button is refused with an error.
    if (item.isEmpty()) return ScriptError(QStringLiteral("needs a button: %1:<key>").arg(Name()));
    const Button* b = find(item);
    if (!b) return ScriptError(QStringLiteral("has no button '%1'").arg(item));
    if (verb == QLatin1String("print")) return ScriptOk(b->action->text());
    if (verb != QLatin1String("click")) return ScriptError(QStringLiteral("button '%1' does not take %2").arg(item, verb));
    if (!b->action->isEnabled()) return ScriptError(QStringLiteral("button '%1' is disabled").arg(item));
    b->action->trigger();
    return ScriptOk();
}

} // namespace ui
