#pragma once
// The prompter that shows real Qt dialogs (message box, input box, file and
// folder dialogs). Programs install it at start-up; tests keep the scripted one.
#include <QStringList>

#include "platform/rt/Prompter.h"

namespace ui {

class QtPrompter : public rt::Prompter {
public:
    int MsgBox(const QString& prompt, int style, const QString& title) override;
    QString InputBox(const QString& prompt, const QString& title, const QString& dflt) override;
    QString OpenFile(const rt::FileDialogRequest& r) override;
    QString SaveFile(const rt::FileDialogRequest& r) override;
    QString BrowseFolder(const QString& title, const QString& startFolder) override;
    void Beep() override;
    bool ChooseFont(rt::FontDialogRequest& r) override;
};

void InstallQtPrompter();

// "Text (*.txt)|*.txt|All (*.*)|*.*" -> Qt name filters ("Text (*.txt)", ...).
QStringList QtNameFilters(const QString& commonDialogFilter);

} // namespace ui
