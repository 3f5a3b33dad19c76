#pragma once
// A toolbar of buttons addressed by key or by 1-based index, as the
// runtime's toolbar control: caption, tooltip and image per button,
// separators counting as buttons. Captions show under the images while any
// button has one.
#include <QIcon>
#include <QToolBar>
#include <QVector>

#include "platform/ui/Control.h"

class QAction;

namespace ui {

class Toolbar : public QToolBar, public Control {
    Q_OBJECT
public:
    Toolbar(QWidget* parent, const QString& name, int index = -1);
    // Returns the new button's 1-based index.
    int AddButton(const QString& key, const QString& caption, const QString& toolTip, const QIcon& image = {});
    int AddSeparator();
    int ButtonCount() const { return static_cast<int>(buttons_.size()); }
    QString ButtonKey(int index) const;
    QString ButtonCaption(int index) const;
    void SetButtonCaption(int index, const QString& caption);
    QString ButtonToolTip(int index) const;
    bool ButtonEnabled(const QString& key) const;
    void SetButtonEnabled(const QString& key, bool on);
    // Clicks the button of that key as the user would; false for none.
    bool Click(const QString& key);

    // Window scripts: `click Toolbar1:<key>`, `print Toolbar1:<key>` (caption).
    Q_INVOKABLE QStringList UiScript(const QString& verb, const QString& item, const QStringList& args);

signals:
    void ButtonClick(const QString& key);

private:
    struct Button {
        QString key;
        QAction* action = nullptr;
        bool separator = false;
    };
    const Button* find(const QString& key) const;
    void updateStyle();
    QVector<Button> buttons_;
};

} // namespace ui
