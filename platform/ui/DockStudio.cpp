/*
 * Builds a command-bar host. Commands (DsCommand) each get a QAction, and bars (DsCommandBar) hold
 * lists of command keys from which they build toolbars, popup menus, the menu bar or status panes
 * inside a child QMainWindow that fills the form. Each command setter stores its field and calls
 * refresh, which pushes the command's state onto its action, labels, progress bars and popup
 * title. A bar's rebuild recreates its widgets from its items, so commands must exist before bars
 * name them. SaveLayout writes pictures, categories, commands, bars, panes and the frame state as
 * JSON, and LoadLayout checks all of it before clearing the control and recreating it in that same
 * order.
 */
#include "platform/ui/DockStudio.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolBar>
#include <QWidgetAction>

#include "platform/fs/Rewrite.h"
#include "platform/rt/Error.h"
#include "platform/ui/FormScript.h"
#include "platform/rt/Text.h"
#include "platform/ui/Twips.h"

namespace ui {

namespace {
// Written into every saved layout and checked on load; it is also the version passed to
// QMainWindow::saveState and restoreState, so Qt refuses a frame state saved with another version.
constexpr int kLayoutVersion = 1;
const char* kLayoutFormat = "ncsuite-commandbars";

// Raises the error used for every unreadable layout file, with the reason appended; it never
// returns, so callers need no code after it.
[[noreturn]] void damaged(const QString& why) { rt::Raise(31037, QStringLiteral("Error loading from file: ") + why); }

// Maps a stored shortcut (runtime key code plus shift mask) to a Qt key sequence. Letters, digits,
// F1 to F24, Delete, Insert, Return and Escape are covered; any other code gives an empty
// sequence, which refresh skips. Example: shift 2 with keyCode 83 gives Key_A + 18, which is
// Key_S, plus Ctrl, so the result is Ctrl+S.
QKeySequence keyOf(const DsShortcut& s) {
    int k = 0;
    if (s.keyCode >= 65 && s.keyCode <= 90)
        k = Qt::Key_A + (s.keyCode - 65);
    else if (s.keyCode >= 48 && s.keyCode <= 57)
        k = Qt::Key_0 + (s.keyCode - 48);
    else if (s.keyCode >= 112 && s.keyCode <= 135)
        k = Qt::Key_F1 + (s.keyCode - 112);
    else if (s.keyCode == 46)
        k = Qt::Key_Delete;
    else if (s.keyCode == 45)
        k = Qt::Key_Insert;
    else if (s.keyCode == 13)
        k = Qt::Key_Return;
    else if (s.keyCode == 27)
        k = Qt::Key_Escape;
    else
        return {};
    // Shift bits follow ShiftState (1 Shift, 2 Ctrl, 4 Alt); any other bits are ignored.
    int m = 0;
    if (s.shift & 1) m |= Qt::ShiftModifier;
    if (s.shift & 2) m |= Qt::ControlModifier;
    if (s.shift & 4) m |= Qt::AltModifier;
    return QKeySequence(k | m);
}

// Any code other than left, right or bottom falls back to the top area.
Qt::ToolBarArea areaOf(int code) {
    switch (code) {
    case dsDockLeft: return Qt::LeftToolBarArea;
    case dsDockRight: return Qt::RightToolBarArea;
    case dsDockBottom: return Qt::BottomToolBarArea;
    default: return Qt::TopToolBarArea;
    }
}

// Serialises an icon as a base64 PNG at the given pixel size for the layout file; a null icon
// gives an empty string, which iconOf reads back as no icon.
QString pngOf(const QIcon& icon, QSize size) {
    if (icon.isNull()) return {};
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    icon.pixmap(size).save(&buf, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

// Reverses pngOf. Bad PNG data aborts the load through damaged, which happens before the control
// is cleared.
QIcon iconOf(const QString& b64) {
    if (b64.isEmpty()) return {};
    QPixmap p;
    if (!p.loadFromData(QByteArray::fromBase64(b64.toLatin1()), "PNG")) damaged(QStringLiteral("picture"));
    return QIcon(p);
}
} // namespace

// ---- commands --------------------------------------------------------------

void DsCommand::refresh() {
    // refresh is where command state reaches the widgets, and every setter calls it; a command
    // with no action is left alone.
    if (!action_) return;
    // Popups and combo boxes show their label when one is set, for example label "File" over
    // caption "Menu File"; every other type shows its caption.
    QString shown = (type_ == dsCmdPopup || type_ == dsCmdComboBox) && !label_.isEmpty() ? label_ : caption_;
    action_->setText(shown);
    action_->setIconText(shown);
    // The tooltip falls back in order: tip, then local name, then caption, then key.
    action_->setToolTip(!tip_.isEmpty() ? tip_ : !nameLocal_.isEmpty() ? nameLocal_ : !caption_.isEmpty() ? caption_ : name_);
    action_->setIcon(dock_ ? dock_->Picture(picture_) : QIcon());
    action_->setEnabled(enabled_);
    // Checkable stays on once set, here or by SetChecked, so unchecking a toggle keeps it a
    // toggle; a command that was never checked remains a plain action.
    action_->setCheckable(checked_ || action_->isCheckable());
    action_->setChecked(checked_);
    // The shortcuts are rebuilt in full each time, so the action's list always matches shortcuts_,
    // minus any keys keyOf cannot map.
    QList<QKeySequence> keys;
    for (const DsShortcut& s : shortcuts_) {
        QKeySequence k = keyOf(s);
        if (!k.isEmpty()) keys.append(k);
    }
    action_->setShortcuts(keys);
    // A popup command shares its key with a popup bar; the command's shown text becomes that bar's
    // menu title, or the key when the text is empty.
    if (type_ == dsCmdPopup && dock_)
        if (DsCommandBar* pop = dock_->FindBar(name_); pop && pop->menu_) pop->menu_->setTitle(shown.isEmpty() ? name_ : shown);
    // Status panes show the text when it is set, otherwise the caption.
    for (QLabel* l : labels_) l->setText(text_.isEmpty() ? caption_ : text_);
    for (QProgressBar* b : bars_) {
        b->setMaximum(max_);
        // The value is clamped to 0..max only for display; value_ keeps what was set. For example,
        // value 150 with max 100 shows a full bar, but print reports 150.
        b->setValue(qBound(0, value_, max_));
    }
}

void DsCommand::SetCaption(const QString& c) {
    caption_ = c;
    refresh();
}
void DsCommand::SetNameLocal(const QString& c) {
    nameLocal_ = c;
    refresh();
}
void DsCommand::SetLabel(const QString& c) {
    label_ = c;
    refresh();
}
void DsCommand::SetPictureKey(const QString& k) {
    picture_ = k;
    refresh();
}
void DsCommand::SetToolTip(const QString& t) {
    tip_ = t;
    refresh();
}
void DsCommand::SetEnabled(bool b) {
    enabled_ = b;
    refresh();
}
void DsCommand::SetChecked(bool b) {
    checked_ = b;
    if (action_) action_->setCheckable(true);
    refresh();
}
QString DsCommand::Text() const {
    // A toolbar edit holds the live text, so the first edit is read; text_ is used only when no
    // edit is placed.
    if (!edits_.isEmpty()) return edits_.first()->text();
    return text_;
}
void DsCommand::SetText(const QString& t) {
    text_ = t;
    // Only edits whose text differs are set. QLineEdit::setText does not emit textEdited, so no
    // CommandChange follows.
    for (QLineEdit* e : edits_)
        if (e->text() != t) e->setText(t);
    refresh();
}
void DsCommand::SetValue(int v) {
    value_ = v;
    refresh();
}
void DsCommand::SetMax(int m) {
    // A negative maximum becomes 0.
    max_ = qMax(0, m);
    refresh();
}
void DsCommand::AddShortcut(int shift, int keyCode) {
    shortcuts_.append({shift, keyCode});
    refresh();
}

// ---- bars ------------------------------------------------------------------

void DsCommandBar::SetNameLocal(const QString& n) {
    nameLocal_ = n;
    // Only the shown titles change; name_ stays the key used for lookups.
    if (toolbar_) toolbar_->setWindowTitle(n);
    if (menu_) menu_->setTitle(n);
}

void DsCommandBar::SetDockPosition(int code) {
    dock_ = code;
    // Moves a toolbar at once; placeBar does nothing for other kinds of bar.
    if (owner_) owner_->placeBar(*this);
}

void DsCommandBar::SetVisible(bool b) {
    visible_ = b;
    // Only a toolbar follows at once; the menu bar and status bar take visible_ on their next
    // rebuild.
    if (toolbar_) toolbar_->setVisible(b);
}

void DsCommandBar::AddCommand(const QString& key, bool groupStart) {
    // Raises before the item is stored, so a bad key leaves the bar unchanged.
    owner_->Command(key); // must exist
    items_.push_back({key, groupStart});
    // Every add rebuilds all of the bar's widgets.
    rebuild();
}

// A group begins at the first item and at each item flagged as a group start. For example, flags
// false, true, false, true give 3 groups.
int DsCommandBar::GroupCount() const {
    int n = 0;
    for (size_t i = 0; i < items_.size(); ++i)
        if (i == 0 || items_[i].group) ++n;
    return n;
}

void DsCommandBar::rebuild() {
    // A bar with no owner has nothing to build into.
    if (!owner_) return;
    // Status bars use the frame's single QStatusBar. Only children tagged dsPane are replaced, so
    // other status bar children stay.
    if (kind_ == dsBarStatus) {
        QStatusBar* sb = owner_->frame_->statusBar();
        // Collect first: removing a widget makes the status bar rebuild its layouts.
        QList<QWidget*> old;
        for (QObject* c : sb->children())
            if (auto* w = qobject_cast<QWidget*>(c); w && w->property("dsPane").toBool()) old.append(w);
        for (QWidget* w : old) {
            sb->removeWidget(w);
            delete w;
        }
        // Every command's pane lists are emptied, not only this bar's, because the widgets just
        // deleted may belong to any command; refresh then fills only the new panes.
        for (auto& cmd : owner_->commands_) {
            cmd->labels_.clear();
            cmd->bars_.clear();
        }
        for (const Item& it : items_) {
            DsCommand* cmd = owner_->FindCommand(it.key);
            if (!cmd) continue;
            // Progress commands get a progress bar and every other type gets a label, each with
            // stretch 1 so the panes share the width equally.
            if (cmd->type_ == dsCmdProgress) {
                auto* b = new QProgressBar(sb);
                b->setProperty("dsPane", true);
                b->setObjectName(cmd->name_);
                cmd->bars_.append(b);
                sb->addWidget(b, 1);
            } else {
                auto* l = new QLabel(sb);
                l->setProperty("dsPane", true);
                l->setObjectName(cmd->name_);
                cmd->labels_.append(l);
                sb->addWidget(l, 1);
            }
            // Fills the new pane with the command's current text or value.
            cmd->refresh();
        }
        sb->setVisible(visible_);
        return;
    }
    // Menu bar items are keys of popup bars, and keys naming anything else are skipped. A popup's
    // menu is built on demand, and the command with the same key is refreshed so it sets the menu
    // title.
    if (kind_ == dsBarMenu) {
        QMenuBar* mb = owner_->frame_->menuBar();
        // Only the menu bar's entries are removed; the QMenu objects stay with their popup bars.
        mb->clear();
        for (const Item& it : items_) {
            DsCommandBar* pop = owner_->FindBar(it.key);
            if (!pop || pop->kind_ != dsBarPopup) continue;
            if (!pop->menu_) pop->rebuild();
            if (DsCommand* cmd = owner_->FindCommand(it.key)) cmd->refresh();
            mb->addMenu(pop->menu_);
        }
        mb->setVisible(visible_);
        return;
    }
    if (kind_ == dsBarPopup) {
        // The menu is created once and reused; its title starts as the local name, or the key when
        // that is empty.
        if (!menu_) menu_ = new QMenu(nameLocal_.isEmpty() ? name_ : nameLocal_, owner_);
        // Each rebuild refills the same menu, so menu bar entries that point at it stay valid.
        menu_->clear();
        for (size_t i = 0; i < items_.size(); ++i) {
            // A separator goes before every group start except the first item, so no menu or
            // toolbar starts with one.
            if (i > 0 && items_[i].group) menu_->addSeparator();
            if (DsCommand* cmd = owner_->FindCommand(items_[i].key)) menu_->addAction(cmd->action_);
        }
        return;
    }
    // Toolbars are the remaining kind; the toolbar is emptied and refilled in item order.
    toolbar_->clear();
    for (size_t i = 0; i < items_.size(); ++i) {
        if (i > 0 && items_[i].group) toolbar_->addSeparator();
        DsCommand* cmd = owner_->FindCommand(items_[i].key);
        if (!cmd) continue;
        // A text box command gets a new QLineEdit on every rebuild, seeded with text_ and showing
        // the caption as placeholder; other types add the command's single action, which may sit
        // in several bars.
        if (cmd->type_ == dsCmdTextBox) {
            auto* edit = new QLineEdit(toolbar_);
            edit->setObjectName(cmd->name_);
            edit->setText(cmd->text_);
            edit->setPlaceholderText(cmd->caption_);
            // User edits update text_ and raise CommandChange; owner_ is the connection context,
            // so the handlers stop when the host is destroyed.
            QObject::connect(edit, &QLineEdit::textEdited, owner_, [d = owner_, cmd](const QString& t) {
                cmd->text_ = t;
                emit d->CommandChange(cmd);
            });
            // Pressing Enter in the box counts as a click on the command.
            QObject::connect(edit, &QLineEdit::returnPressed, owner_, [d = owner_, cmd] { emit d->CommandClick(cmd); });
            // Keeps edits_ to live editors only, however the edit gets deleted.
            QObject::connect(edit, &QObject::destroyed, owner_, [cmd, edit] { cmd->edits_.removeAll(edit); });
            cmd->edits_.append(edit);
            toolbar_->addWidget(edit);
        } else {
            toolbar_->addAction(cmd->action_);
        }
    }
}

// ---- control ---------------------------------------------------------------

DockStudio::DockStudio(QWidget* form, const QString& name, int index)
    : QWidget(form), Control(this, ControlKind::DockStudio, name, index) {
    // The inner QMainWindow supplies the toolbar areas, menu bar, status bar and central widget;
    // it fills this widget, which fills the form.
    frame_ = new QMainWindow(this);
    frame_->setWindowFlags(Qt::Widget); // QMainWindow makes itself a window; it is a child here
    frame_->setObjectName(name + QStringLiteral("_frame"));
    client_ = new QWidget(frame_);
    client_->setObjectName(QStringLiteral("ClientArea"));
    frame_->setCentralWidget(client_);
    // Client moves and resizes, and frame layout changes, feed the queued ClientAreaChange in
    // eventFilter.
    client_->installEventFilter(this);
    frame_->installEventFilter(this);
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    if (form) {
        // Watching the form keeps the control sized to the whole form whenever the form resizes.
        form->installEventFilter(this);
        setGeometry(form->rect());
    }
    frame_->setGeometry(rect());
    frame_->show();
    // Lowered below its sibling controls so that controls placed over the client area stay
    // visible.
    lower();
}

DockStudio::~DockStudio() {
    // The bars' widgets refer to the commands: they go first.
    for (auto& c : commands_) c->edits_.clear();
    // frame_ is deleted explicitly and set to null before QWidget deletes its remaining children.
    delete frame_;
    frame_ = nullptr;
}

bool DockStudio::eventFilter(QObject* o, QEvent* e) {
    // When the form resizes, the control and its frame are refitted to the form's full rect.
    if (o == parentWidget() && e->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        frame_->setGeometry(rect());
    } else if ((o == client_ && (e->type() == QEvent::Resize || e->type() == QEvent::Move)) ||
               (o == frame_ && (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Resize))) {
        // One report after the bars have settled, with the final geometry.
        if (!changePending_) {
            // changePending_ merges reports: any number of resize or layout events before the
            // queued call runs produce one ClientAreaChange, sent after the pending layout work.
            // For example, adding three toolbars yields one report.
            changePending_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    changePending_ = false;
                    // Nothing is reported while updating is off; the flag is read when the queued
                    // call runs, not when it was queued.
                    if (updating_) emit ClientAreaChange();
                },
                Qt::QueuedConnection);
        }
    }
    // Events are never consumed here.
    return QWidget::eventFilter(o, e);
}

void DockStudio::SetUpdating(bool on) {
    updating_ = on;
    // Turning updating on reports the current client area at once.
    if (on) emit ClientAreaChange();
}

void DockStudio::SetPictureSize(int w, int h) {
    picW_ = w;
    picH_ = h;
    // The size is kept in twips for saving, while the frame's icon size is set in pixels.
    frame_->setIconSize(QSize(TwipsToPixels(w), TwipsToPixels(h)));
}

// A key matching an existing picture, with letter case ignored, replaces that picture's icon and
// cell. A new key is appended, and the commands naming it are refreshed so their actions show the
// icon.
void DockStudio::AddPicture(const QString& key, const QIcon& icon, int cell) {
    for (Pic& p : pictures_)
        if (rt::TextEqual(p.key, key)) {
            p.icon = icon;
            p.cell = cell;
            return;
        }
    pictures_.push_back({key, icon, cell});
    for (auto& c : commands_)
        if (rt::TextEqual(c->picture_, key)) c->refresh();
}

QIcon DockStudio::Picture(const QString& key) const {
    // An empty key or an unknown key gives a null icon.
    if (key.isEmpty()) return {};
    for (const Pic& p : pictures_)
        if (rt::TextEqual(p.key, key)) return p.icon;
    return {};
}

DsCategory& DockStudio::AddCategory(const QString& name) {
    for (DsCategory& c : categories_)
        if (rt::TextEqual(c.Name, name)) rt::Raise(rt::errKeyExists);
    categories_.push_back({name, name});
    return categories_.back();
}

DsCommand& DockStudio::newCommand(const QString& key, int type) {
    // A key must be non-empty and unique with letter case ignored; both checks raise before
    // anything is created.
    if (key.isEmpty()) rt::Raise(rt::errInvalidCall, QStringLiteral("A command needs a key"));
    if (FindCommand(key)) rt::Raise(rt::errKeyExists);
    auto cmd = std::make_unique<DsCommand>();
    cmd->dock_ = this;
    cmd->name_ = key;
    cmd->type_ = type;
    // The action's parent is the host, so the action outlives bar rebuilds and can sit in several
    // bars and menus at once.
    cmd->action_ = new QAction(this);
    cmd->action_->setObjectName(key);
    DsCommand* raw = cmd.get();
    // raw stays valid while the command stays in commands_, because moving the unique_ptr does not
    // move the object.
    connect(cmd->action_, &QAction::triggered, this, [this, raw] { emit CommandClick(raw); });
    // Because the action is added to the host widget itself, its shortcut works even when the
    // command is in no visible bar.
    addAction(cmd->action_); // shortcuts work while the window is active
    cmd->action_->setShortcutContext(Qt::WindowShortcut);
    commands_.push_back(std::move(cmd));
    return *raw;
}

DsCommand& DockStudio::AddCommand(const QString& key, const QString& caption, const QString& pictureKey, const QString& category,
                                  int type) {
    DsCommand& c = newCommand(key, type);
    c.caption_ = caption;
    c.picture_ = pictureKey;
    c.category_ = category;
    // Puts the caption and picture on the action right away.
    c.refresh();
    return c;
}

DsCommand& DockStudio::AddStatusText(const QString& key, const QString& caption) {
    DsCommand& c = newCommand(key, dsCmdStatusText);
    c.caption_ = caption;
    c.refresh();
    return c;
}

// Progress commands take no caption; their value and maximum come later through SetValue and
// SetMax.
DsCommand& DockStudio::AddProgress(const QString& key) { return newCommand(key, dsCmdProgress); }

DsCommand& DockStudio::AddTextBox(const QString& key, const QString& caption, const QString& category) {
    DsCommand& c = newCommand(key, dsCmdTextBox);
    c.caption_ = caption;
    c.category_ = category;
    c.refresh();
    return c;
}

// Linear search with letter case ignored; it returns nullptr when the key is absent, whereas
// Command raises.
DsCommand* DockStudio::FindCommand(const QString& key) const {
    for (const auto& c : commands_)
        if (rt::TextEqual(c->name_, key)) return c.get();
    return nullptr;
}

DsCommand& DockStudio::Command(const QString& key) {
    DsCommand* c = FindCommand(key);
    if (!c) rt::Raise(rt::errInvalidCall, QStringLiteral("Command '%1' not found").arg(key));
    return *c;
}

DsCommandBar& DockStudio::newBar(const QString& name, int kind) {
    // Bar names are unique with letter case ignored; the local name starts as the name.
    if (FindBar(name)) rt::Raise(rt::errKeyExists);
    auto b = std::make_unique<DsCommandBar>();
    b->owner_ = this;
    b->name_ = name;
    b->nameLocal_ = name;
    b->kind_ = kind;
    // Only toolbars get a widget here, docked at the top at first. Popup menus are made on their
    // first rebuild, and menu and status bars use the frame's own.
    if (kind == dsBarToolbar) {
        b->toolbar_ = new QToolBar(name, frame_);
        b->toolbar_->setObjectName(name);
        b->toolbar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
        frame_->addToolBar(Qt::TopToolBarArea, b->toolbar_);
    }
    bars_.push_back(std::move(b));
    return *bars_.back();
}

DsCommandBar& DockStudio::AddToolbar(const QString& name) { return newBar(name, dsBarToolbar); }
DsCommandBar& DockStudio::AddPopup(const QString& name) { return newBar(name, dsBarPopup); }
DsCommandBar& DockStudio::AddMenuBar(const QString& name) { return newBar(name, dsBarMenu); }
DsCommandBar& DockStudio::AddStatusBar(const QString& name) {
    DsCommandBar& b = newBar(name, dsBarStatus);
    // A new status bar is marked bottom-docked and rebuilt once, so it already shows, empty, with
    // its visibility applied.
    b.dock_ = dsDockBottom;
    b.rebuild();
    return b;
}

DsCommandBar* DockStudio::FindBar(const QString& name) const {
    for (const auto& b : bars_)
        if (rt::TextEqual(b->name_, name)) return b.get();
    return nullptr;
}

DsCommandBar& DockStudio::Bar(const QString& name) {
    DsCommandBar* b = FindBar(name);
    if (!b) rt::Raise(rt::errInvalidCall, QStringLiteral("Command bar '%1' not found").arg(name));
    return *b;
}

void DockStudio::placeBar(DsCommandBar& b) {
    // Only toolbars have a position to change.
    if (!b.toolbar_) return;
    // A floating toolbar becomes a frameless tool window shown on its own.
    if (b.dock_ == dsDockFloat) {
        frame_->addToolBar(Qt::TopToolBarArea, b.toolbar_);
        b.toolbar_->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        b.toolbar_->show();
        return;
    }
    if (b.toolbar_->isWindow()) b.toolbar_->setWindowFlags(Qt::Widget);
    frame_->removeToolBar(b.toolbar_);
    frame_->addToolBar(areaOf(b.dock_), b.toolbar_);
    // Visibility is reapplied because setWindowFlags hides a widget.
    b.toolbar_->setVisible(b.visible_);
}

void DockStudio::ShowPopup(const QString& name, const QPoint& globalPos) {
    DsCommandBar& b = Bar(name);
    // Bar raises for an unknown name. A bar without a menu, such as a toolbar or a popup never
    // built, shows nothing. exec blocks until the menu closes.
    if (b.menu_) b.menu_->exec(globalPos);
}

// Panes are appended without a duplicate check.
DsPane& DockStudio::AddPane(const QString& name, const QString& caption) {
    panes_.push_back({name, caption});
    return panes_.back();
}

double DockStudio::ClientLeft() const {
    // The client position is measured from the form, or from the control when it has no parent,
    // and given in twips so other controls can be placed in the free area.
    return PixelsToTwips(client_->mapTo(parentWidget() ? parentWidget() : const_cast<DockStudio*>(this), QPoint(0, 0)).x());
}
double DockStudio::ClientTop() const {
    return PixelsToTwips(client_->mapTo(parentWidget() ? parentWidget() : const_cast<DockStudio*>(this), QPoint(0, 0)).y());
}
double DockStudio::ClientWidth() const { return PixelsToTwips(client_->width()); }
double DockStudio::ClientHeight() const { return PixelsToTwips(client_->height()); }

void DockStudio::ClickCommand(const QString& key) {
    DsCommand& c = Command(key);
    // A disabled command ignores the call without an error.
    if (c.enabled_) emit CommandClick(&c);
}

QStringList DockStudio::UiScript(const QString& verb, const QString& item, const QStringList& args) {
    // Window scripts address a command as control:key. print works on a disabled command, but
    // every other verb needs the command enabled.
    if (item.isEmpty()) return ScriptError(QStringLiteral("needs a command: %1:<key>").arg(Name()));
    DsCommand* c = FindCommand(item);
    if (!c) return ScriptError(QStringLiteral("has no command '%1'").arg(item));
    if (verb == QLatin1String("print")) {
        // print gives the value for a progress bar, the live text for a text box, the shown text
        // for a status pane, 0 or 1 for a checkable command, and the caption otherwise.
        if (c->type_ == dsCmdProgress) return ScriptOk(QString::number(c->value_));
        if (c->type_ == dsCmdTextBox) return ScriptOk(c->Text());
        if (c->type_ == dsCmdStatusText) return ScriptOk(c->Text().isEmpty() ? c->caption_ : c->Text()); // as shown
        return ScriptOk(c->action_->isCheckable() ? QString::number(c->checked_ ? 1 : 0) : c->caption_);
    }
    if (!c->enabled_) return ScriptError(QStringLiteral("command '%1' is disabled").arg(item));
    if (verb == QLatin1String("click")) {
        emit CommandClick(c);
        return ScriptOk();
    }
    if (verb == QLatin1String("check")) {
        // check clicks only when the wanted state ("1" for checked, anything else for unchecked)
        // differs from the current one, and leaves the toggling to the window's click handler.
        if ((args.value(0) == QLatin1String("1")) != c->checked_) emit CommandClick(c);
        return ScriptOk();
    }
    if (verb == QLatin1String("type")) {
        if (c->type_ != dsCmdTextBox) return ScriptError(QStringLiteral("command '%1' is no text box").arg(item));
        // When an edit is placed, typing goes through that edit, so it raises the same events a
        // user would. Otherwise text_ is set and CommandChange is raised directly.
        if (!c->edits_.isEmpty()) {
            ScriptType(c->edits_.first(), args.value(0));
        } else {
            c->text_ = args.value(0);
            emit CommandChange(c);
        }
        return ScriptOk();
    }
    return ScriptError(QStringLiteral("command '%1' does not take %2").arg(item, verb));
}

void DockStudio::Clear() {
    // Toolbars are deleted, edits included; the menu bar only loses its entries; popup menus are
    // deleted. Status bars are emptied and rebuilt so their pane widgets go, since the QStatusBar
    // itself belongs to the frame.
    for (auto& b : bars_) {
        if (b->toolbar_) {
            frame_->removeToolBar(b->toolbar_);
            delete b->toolbar_;
        }
        if (b->kind_ == dsBarMenu) frame_->menuBar()->clear();
        delete b->menu_;
        if (b->kind_ == dsBarStatus) {
            b->items_.clear();
            b->rebuild();
        }
    }
    bars_.clear();
    // Actions are deleted explicitly because their parent, the host, outlives Clear.
    for (auto& c : commands_) delete c->action_;
    commands_.clear();
    categories_.clear();
    panes_.clear();
    pictures_.clear();
}

void DockStudio::SaveLayout(const QString& hostPath, int, int, int, int) {
    QJsonObject root;
    root[QStringLiteral("format")] = QString::fromLatin1(kLayoutFormat);
    root[QStringLiteral("version")] = kLayoutVersion;
    root[QStringLiteral("control")] = Name();
    QJsonArray pics;
    // Pictures are saved at the current picture size in pixels.
    QSize ps(TwipsToPixels(picW_), TwipsToPixels(picH_));
    for (const Pic& p : pictures_)
        pics.append(QJsonObject{
            {QStringLiteral("key"), p.key}, {QStringLiteral("cell"), p.cell}, {QStringLiteral("png"), pngOf(p.icon, ps)}});
    root[QStringLiteral("pictures")] = pics;
    QJsonArray cats;
    for (const DsCategory& c : categories_)
        cats.append(QJsonObject{{QStringLiteral("name"), c.Name}, {QStringLiteral("nameLocal"), c.NameLocal}});
    root[QStringLiteral("categories")] = cats;
    QJsonArray cmds;
    for (const auto& c : commands_) {
        QJsonArray keys;
        // Each shortcut is stored as a [shift, keyCode] pair, which LoadLayout reads back in the
        // same order.
        for (const DsShortcut& s : c->shortcuts_) keys.append(QJsonArray{s.shift, s.keyCode});
        cmds.append(QJsonObject{{QStringLiteral("key"), c->name_},
                                {QStringLiteral("type"), c->type_},
                                {QStringLiteral("caption"), c->caption_},
                                {QStringLiteral("nameLocal"), c->nameLocal_},
                                {QStringLiteral("label"), c->label_},
                                {QStringLiteral("picture"), c->picture_},
                                {QStringLiteral("category"), c->category_},
                                {QStringLiteral("toolTip"), c->tip_},
                                {QStringLiteral("text"), c->Text()},
                                {QStringLiteral("style"), c->style_},
                                {QStringLiteral("enabled"), c->enabled_},
                                {QStringLiteral("shortcuts"), keys}});
    }
    root[QStringLiteral("commands")] = cmds;
    QJsonArray bars;
    for (const auto& b : bars_) {
        QJsonArray items;
        for (const auto& it : b->items_)
            items.append(QJsonObject{{QStringLiteral("key"), it.key}, {QStringLiteral("group"), it.group}});
        bars.append(QJsonObject{{QStringLiteral("name"), b->name_},
                                {QStringLiteral("nameLocal"), b->nameLocal_},
                                {QStringLiteral("kind"), b->kind_},
                                {QStringLiteral("dock"), b->dock_},
                                {QStringLiteral("visible"), b->visible_},
                                {QStringLiteral("items"), items}});
    }
    root[QStringLiteral("bars")] = bars;
    QJsonArray panes;
    for (const DsPane& p : panes_)
        panes.append(QJsonObject{{QStringLiteral("name"), p.Name}, {QStringLiteral("caption"), p.Caption}});
    root[QStringLiteral("panes")] = panes;
    // The frame state holds the toolbars' dock positions, matched by object name, stored as
    // base64.
    root[QStringLiteral("state")] = QString::fromLatin1(frame_->saveState(kLayoutVersion).toBase64());

    QFileInfo fi(hostPath);
    // Checking the folder first makes a missing folder raise errPathNotFound; a nonzero result
    // from RewriteFile raises with that result's text.
    if (!fi.absoluteDir().exists()) rt::Raise(rt::errPathNotFound);
    if (const int err = fs::RewriteFile(hostPath, QJsonDocument(root).toJson(QJsonDocument::Indented)))
        rt::Raise(rt::errPathFileAccess, fs::RewriteErrorText(err));
}

void DockStudio::LoadLayout(const QString& hostPath, int) {
    QFile f(hostPath);
    if (!f.exists()) rt::Raise(rt::errFileNotFound);
    if (!f.open(QIODevice::ReadOnly)) rt::Raise(rt::errPathFileAccess, f.errorString());
    QJsonParseError pe;
    QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
    // Parse errors and a root that is not an object go through damaged with the parser's message.
    if (pe.error != QJsonParseError::NoError || !doc.isObject()) damaged(pe.errorString());
    QJsonObject root = doc.object();
    // Format and version must both match exactly; for example, version 2 is refused.
    if (root.value(QStringLiteral("format")).toString() != QLatin1String(kLayoutFormat) ||
        root.value(QStringLiteral("version")).toInt() != kLayoutVersion)
        damaged(QStringLiteral("not a command bar layout"));

    // Read everything before touching the control, so a damaged file changes nothing.
    std::vector<Pic> pics;
    for (const QJsonValue& v : root.value(QStringLiteral("pictures")).toArray()) {
        QJsonObject o = v.toObject();
        // A missing cell reads as -1.
        pics.push_back({o.value(QStringLiteral("key")).toString(), iconOf(o.value(QStringLiteral("png")).toString()),
                        o.value(QStringLiteral("cell")).toInt(-1)});
    }
    std::vector<DsCategory> cats;
    for (const QJsonValue& v : root.value(QStringLiteral("categories")).toArray()) {
        QJsonObject o = v.toObject();
        cats.push_back({o.value(QStringLiteral("name")).toString(), o.value(QStringLiteral("nameLocal")).toString()});
    }
    struct CmdData {
        QJsonObject o;
    };
    QList<QJsonObject> cmds;
    QSet<QString> keys;
    for (const QJsonValue& v : root.value(QStringLiteral("commands")).toArray()) {
        QJsonObject o = v.toObject();
        QString k = o.value(QStringLiteral("key")).toString();
        // Command keys must be non-empty and unique under TextKey's letter-case folding, matching
        // how FindCommand compares keys, so newCommand cannot meet a duplicate halfway through the
        // rebuild.
        if (k.isEmpty() || keys.contains(rt::TextKey(k))) damaged(QStringLiteral("command key"));
        keys.insert(rt::TextKey(k));
        cmds.append(o);
    }
    QList<QJsonObject> bars;
    for (const QJsonValue& v : root.value(QStringLiteral("bars")).toArray()) {
        QJsonObject o = v.toObject();
        if (o.value(QStringLiteral("name")).toString().isEmpty()) damaged(QStringLiteral("bar name"));
        // Every bar item must name a command in the file; this is checked now, before anything is
        // cleared.
        for (const QJsonValue& it : o.value(QStringLiteral("items")).toArray())
            if (!keys.contains(rt::TextKey(it.toObject().value(QStringLiteral("key")).toString())))
                damaged(QStringLiteral("bar item"));
        bars.append(o);
    }
    QByteArray state = QByteArray::fromBase64(root.value(QStringLiteral("state")).toString().toLatin1());

    bool wasUpdating = updating_;
    // updating_ is off during the rebuild and restored afterwards; reports queued by eventFilter
    // read it only when they run.
    updating_ = false;
    // From here on the old layout is gone.
    Clear();
    pictures_ = std::move(pics);
    categories_ = std::move(cats);
    for (const QJsonObject& o : cmds) {
        DsCommand& c = newCommand(o.value(QStringLiteral("key")).toString(), o.value(QStringLiteral("type")).toInt());
        c.caption_ = o.value(QStringLiteral("caption")).toString();
        c.nameLocal_ = o.value(QStringLiteral("nameLocal")).toString();
        c.label_ = o.value(QStringLiteral("label")).toString();
        c.picture_ = o.value(QStringLiteral("picture")).toString();
        c.category_ = o.value(QStringLiteral("category")).toString();
        c.tip_ = o.value(QStringLiteral("toolTip")).toString();
        c.text_ = o.value(QStringLiteral("text")).toString();
        c.style_ = o.value(QStringLiteral("style")).toInt();
        // A missing enabled flag reads as true.
        c.enabled_ = o.value(QStringLiteral("enabled")).toBool(true);
        for (const QJsonValue& k : o.value(QStringLiteral("shortcuts")).toArray()) {
            QJsonArray a = k.toArray();
            // Missing pair entries read as 0, and keyOf maps key code 0 to no shortcut.
            c.shortcuts_.append({a.at(0).toInt(), a.at(1).toInt()});
        }
        c.refresh();
    }
    for (const QJsonObject& o : bars) {
        // Bars come after every command, so each item key resolves in rebuild; a menu bar saved
        // before its popups builds them on demand.
        DsCommandBar& b = newBar(o.value(QStringLiteral("name")).toString(), o.value(QStringLiteral("kind")).toInt());
        b.nameLocal_ = o.value(QStringLiteral("nameLocal")).toString();
        b.dock_ = o.value(QStringLiteral("dock")).toInt(dsDockTop);
        b.visible_ = o.value(QStringLiteral("visible")).toBool(true);
        for (const QJsonValue& it : o.value(QStringLiteral("items")).toArray()) {
            QJsonObject io = it.toObject();
            b.items_.push_back({io.value(QStringLiteral("key")).toString(), io.value(QStringLiteral("group")).toBool()});
        }
        b.rebuild();
        // Toolbars get their saved title and dock area, and placeBar also applies visible_.
        if (b.toolbar_) {
            b.toolbar_->setWindowTitle(b.nameLocal_);
            placeBar(b);
        }
    }
    for (const QJsonValue& v : root.value(QStringLiteral("panes")).toArray()) {
        QJsonObject o = v.toObject();
        panes_.push_back({o.value(QStringLiteral("name")).toString(), o.value(QStringLiteral("caption")).toString()});
    }
    // The saved frame state then restores toolbar positions; with an empty state, the placement
    // from placeBar stays.
    if (!state.isEmpty()) frame_->restoreState(state, kLayoutVersion);
    updating_ = wasUpdating;
}

} // namespace ui
