#pragma once
// Docking command bars: commands by key (caption, local name, picture,
// type, category, shortcuts), toolbars with group separators and docking
// positions, popup menus, a status bar with text and progress panes, text-box
// commands, captioned panes, the client area the bars leave free, and the
// layout file (.dsl, our own JSON form).
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <vector>

#include "platform/ui/Control.h"

class QAction;
class QMainWindow;
class QMenu;
class QToolBar;
class QLabel;
class QProgressBar;
class QLineEdit;

namespace ui {

class DockStudio;

enum DsCommandType : int {
    dsCmdButton = 0,
    dsCmdPopup = 1,
    dsCmdComboBox = 2,
    dsCmdLabel = 3,
    dsCmdTextBox = 4,
    dsCmdSeparator = 5,
    dsCmdProgress = 6,
    dsCmdStatusText = 7
};
// Docking position codes; 2 is the standard place (top).
enum DsDockPosition : int { dsDockFloat = 0, dsDockLeft = 1, dsDockTop = 2, dsDockRight = 3, dsDockBottom = 4 };
// A menu bar's entries are popup commands, each opening the popup bar of its key.
enum DsBarKind : int { dsBarToolbar = 0, dsBarPopup = 1, dsBarStatus = 2, dsBarMenu = 3 };

struct DsShortcut {
    int shift = 0;   // 1 Shift, 2 Ctrl, 4 Alt
    int keyCode = 0; // virtual key code: 65..90 letters, 48..57 digits, 112.. F1..
};

class DsCommand {
public:
    const QString& Name() const { return name_; }
    int Type() const { return type_; }
    const QString& Caption() const { return caption_; }
    void SetCaption(const QString& c);
    const QString& NameLocal() const { return nameLocal_; }
    void SetNameLocal(const QString& c);
    const QString& Label() const { return label_; }
    void SetLabel(const QString& c);
    const QString& PictureKey() const { return picture_; }
    void SetPictureKey(const QString& k);
    const QString& Category() const { return category_; }
    const QString& ToolTip() const { return tip_; }
    void SetToolTip(const QString& t);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool b);
    bool Checked() const { return checked_; }
    void SetChecked(bool b);
    // Text of a text-box or status-text command.
    QString Text() const;
    void SetText(const QString& t);
    // Progress panes.
    int Value() const { return value_; }
    void SetValue(int v);
    int Max() const { return max_; }
    void SetMax(int m);
    int Style() const { return style_; }
    void SetStyle(int s) { style_ = s; }
    void AddShortcut(int shift, int keyCode);
    const QList<DsShortcut>& Shortcuts() const { return shortcuts_; }
    QAction* Action() const { return action_; }

private:
    friend class DockStudio;
    friend class DsCommandBar;
    void refresh();
    DockStudio* dock_ = nullptr;
    QString name_, caption_, nameLocal_, label_, picture_, category_, tip_, text_;
    int type_ = dsCmdButton;
    bool enabled_ = true, checked_ = false;
    int value_ = 0, max_ = 100;
    int style_ = 0;
    QList<DsShortcut> shortcuts_;
    QAction* action_ = nullptr;
    QList<QLabel*> labels_;
    QList<QProgressBar*> bars_;
    QList<QLineEdit*> edits_;
};

class DsCommandBar {
public:
    const QString& Name() const { return name_; }
    const QString& NameLocal() const { return nameLocal_; }
    void SetNameLocal(const QString& n);
    int Kind() const { return kind_; }
    int DockPosition() const { return dock_; }
    void SetDockPosition(int code);
    bool Visible() const { return visible_; }
    void SetVisible(bool b);
    // Adds a command by key; a group start stands after a separator.
    void AddCommand(const QString& key, bool groupStart = false);
    int Count() const { return static_cast<int>(items_.size()); }
    QString CommandKey(int i) const { return items_.at(i).key; }
    bool GroupStart(int i) const { return items_.at(i).group; }
    int GroupCount() const;
    QToolBar* ToolBar() const { return toolbar_; }
    QMenu* Menu() const { return menu_; }

private:
    friend class DockStudio;
    friend class DsCommand;
    struct Item {
        QString key;
        bool group;
    };
    void rebuild();
    DockStudio* owner_ = nullptr;
    QString name_, nameLocal_;
    int kind_ = dsBarToolbar;
    int dock_ = dsDockTop;
    bool visible_ = true;
    std::vector<Item> items_;
    QToolBar* toolbar_ = nullptr;
    QMenu* menu_ = nullptr;
};

struct DsCategory {
    QString Name;
    QString NameLocal;
};

// A captioned item (docking pane).
struct DsPane {
    QString Name;
    QString Caption;
};

// The suite's fixed look; IDsXpInitialize sets these.
struct DsLook {
    int clientAreaBorder = 0;
    bool recalcLayout = false;
    int menuAnimation = 0;
    int paneCaptionStyle = 0;
    int paneCaptionAlign = 0;
    int paneTabStyle = 0;
};

class DockStudio : public QWidget, public Control {
    Q_OBJECT
public:
    DockStudio(QWidget* form, const QString& name, int index = -1);
    ~DockStudio() override;

    // Off while the content is built: no relayout until it is turned on.
    bool Updating() const { return updating_; }
    void SetUpdating(bool on);
    int PictureWidth() const { return picW_; }
    int PictureHeight() const { return picH_; }
    void SetPictureSize(int twipsW, int twipsH);
    // The language file is accepted; it needs no content.
    void SetLanguageFile(const QString& file) { languageFile_ = file; }
    const QString& LanguageFile() const { return languageFile_; }
    DsLook& Look() { return look_; }

    void AddPicture(const QString& key, const QIcon& icon, int cell = -1);
    QIcon Picture(const QString& key) const;
    int PictureCount() const { return static_cast<int>(pictures_.size()); }

    DsCategory& AddCategory(const QString& name);
    int CategoryCount() const { return static_cast<int>(categories_.size()); }
    DsCategory& Category(int i) { return categories_.at(i); }

    // Error 457 for a key that exists.
    DsCommand& AddCommand(const QString& key, const QString& caption, const QString& pictureKey, const QString& category,
                          int type = dsCmdButton);
    DsCommand& AddStatusText(const QString& key, const QString& caption);
    DsCommand& AddProgress(const QString& key);
    DsCommand& AddTextBox(const QString& key, const QString& caption, const QString& category);
    // Error 5 for a key that does not exist.
    DsCommand& Command(const QString& key);
    DsCommand* FindCommand(const QString& key) const;
    int CommandCount() const { return static_cast<int>(commands_.size()); }
    DsCommand& CommandAt(int i) { return *commands_.at(i); }

    DsCommandBar& AddToolbar(const QString& name);
    DsCommandBar& AddPopup(const QString& name);
    DsCommandBar& AddStatusBar(const QString& name);
    DsCommandBar& AddMenuBar(const QString& name);
    DsCommandBar& Bar(const QString& name);
    DsCommandBar* FindBar(const QString& name) const;
    int BarCount() const { return static_cast<int>(bars_.size()); }
    DsCommandBar& BarAt(int i) { return *bars_.at(i); }
    // Shows a popup bar at a global position (returns when it closes).
    void ShowPopup(const QString& name, const QPoint& globalPos);

    DsPane& AddPane(const QString& name, const QString& caption = {});
    int PaneCount() const { return static_cast<int>(panes_.size()); }
    DsPane& PaneAt(int i) { return panes_.at(i); }

    // The area the bars leave free, in twips relative to the window.
    double ClientLeft() const;
    double ClientTop() const;
    double ClientWidth() const;
    double ClientHeight() const;

    // Layout file: every bar, command, caption, picture and the docking state.
    // Save replaces the file whole (a failed save leaves the old one); Load
    // raises an error for a missing or damaged file and then changes nothing.
    void SaveLayout(const QString& hostPath, int a = 0, int flags = 0xFFF, int c = 0, int d = 0);
    void LoadLayout(const QString& hostPath, int options = 0);
    // Removes every command, bar, category, picture and pane.
    void Clear();

    // Runs a command as a click of the user.
    void ClickCommand(const QString& key);
    // Window scripts on a command (DockStudio1:<key>): `click`, `check`,
    // `type` into a text-box command, `print` its text (caption, or value of
    // a progress pane).
    Q_INVOKABLE QStringList UiScript(const QString& verb, const QString& item, const QStringList& args);
    QMainWindow* Frame() const { return frame_; }

signals:
    void CommandClick(ui::DsCommand* cmd);
    void CommandChange(ui::DsCommand* cmd);
    void ClientAreaChange();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    friend class DsCommand;
    friend class DsCommandBar;
    DsCommand& newCommand(const QString& key, int type);
    DsCommandBar& newBar(const QString& name, int kind);
    void placeBar(DsCommandBar& b);
    QList<QString> categoriesUsed() const;
    QMainWindow* frame_;
    QWidget* client_;
    std::vector<std::unique_ptr<DsCommand>> commands_;
    std::vector<std::unique_ptr<DsCommandBar>> bars_;
    std::vector<DsCategory> categories_;
    std::vector<DsPane> panes_;
    struct Pic {
        QString key;
        QIcon icon;
        int cell;
    };
    std::vector<Pic> pictures_;
    DsLook look_;
    QString languageFile_;
    int picW_ = 360, picH_ = 360;
    bool updating_ = true;
    bool changePending_ = false;
};

} // namespace ui
