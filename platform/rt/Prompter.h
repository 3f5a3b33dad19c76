#pragma once
// Every message box, input box and file or folder dialog of the suite goes
// through the installed prompter. The Qt prompter (platform/ui) shows real
// dialogs; tests install the scripted prompter, which answers from a queue.
#include <QList>
#include <QString>
#include <memory>

namespace rt {

// Button sets, icons and flags of the runtime's MsgBox.
enum MsgBoxStyle : int {
    vbOKOnly = 0,
    vbOKCancel = 1,
    vbAbortRetryIgnore = 2,
    vbYesNoCancel = 3,
    vbYesNo = 4,
    vbRetryCancel = 5,
    vbCritical = 16,
    vbQuestion = 32,
    vbExclamation = 48,
    vbInformation = 64,
    vbDefaultButton1 = 0,
    vbDefaultButton2 = 256,
    vbDefaultButton3 = 512,
    vbApplicationModal = 0,
    vbSystemModal = 4096,
    vbMsgBoxSetForeground = 65536,
};
enum MsgBoxResult : int { vbOK = 1, vbCancel = 2, vbAbort = 3, vbRetry = 4, vbIgnore = 5, vbYes = 6, vbNo = 7 };

struct FileDialogRequest {
    QString title;
    QString filter; // "Text (*.txt)|*.txt|All (*.*)|*.*" as the common dialog takes it
    int filterIndex = 1;
    QString initialDir;
    QString fileName; // proposed name
    QString defaultExt;
};

class Prompter {
public:
    virtual ~Prompter() = default;
    virtual int MsgBox(const QString& prompt, int style, const QString& title) = 0;
    // Empty text on Cancel.
    virtual QString InputBox(const QString& prompt, const QString& title, const QString& dflt) = 0;
    // Empty text on Cancel.
    virtual QString OpenFile(const FileDialogRequest& r) = 0;
    virtual QString SaveFile(const FileDialogRequest& r) = 0;
    virtual QString BrowseFolder(const QString& title, const QString& startFolder) = 0;
    virtual void Beep() {}
};

// The prompter in force. Without one installed, a console prompter writes
// the texts to standard error and answers with the default button.
Prompter& CurrentPrompter();
void SetPrompter(std::shared_ptr<Prompter> p);
std::shared_ptr<Prompter> GetPrompter();

int MsgBox(const QString& prompt, int style = vbOKOnly, const QString& title = {});
QString InputBox(const QString& prompt, const QString& title = {}, const QString& dflt = {});
// The suite's critical error box (library and launcher forms of the title).
void ShowErrorBox(int number, const QString& description, const QString& title, bool systemModal = false);

// Answers from a queue and records every dialog; an unexpected dialog (no
// queued answer) is recorded as unexpected and answered with the default.
class ScriptedPrompter : public Prompter {
public:
    struct Shown {
        QString kind; // "MsgBox", "InputBox", "OpenFile", "SaveFile", "BrowseFolder"
        QString text;
        QString title;
        int style = 0;
        QString filter;
        QString initialDir;
    };
    void QueueMsgBox(int answer) {
        answers_.append(QString::number(answer));
        kinds_.append(QStringLiteral("MsgBox"));
    }
    void QueueText(const QString& kind, const QString& answer) {
        answers_.append(answer);
        kinds_.append(kind);
    }
    void AllowUnexpected(bool b) { allowUnexpected_ = b; }

    int MsgBox(const QString& prompt, int style, const QString& title) override;
    QString InputBox(const QString& prompt, const QString& title, const QString& dflt) override;
    QString OpenFile(const FileDialogRequest& r) override;
    QString SaveFile(const FileDialogRequest& r) override;
    QString BrowseFolder(const QString& title, const QString& startFolder) override;
    void Beep() override { ++beeps; }

    QList<Shown> shown;
    QList<QString> unexpected; // kind + ": " + text of dialogs nobody queued an answer for
    int beeps = 0;
    int Pending() const { return static_cast<int>(answers_.size()); }

private:
    bool take(const QString& kind, const QString& text, QString* answer);
    QList<QString> answers_, kinds_;
    bool allowUnexpected_ = false;
};

} // namespace rt
