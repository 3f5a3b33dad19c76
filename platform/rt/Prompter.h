#pragma once
// Every message box, input box and file or folder dialog of the suite goes
// through the installed prompter. The Qt prompter (platform/ui) shows real
// dialogs; tests and window scripts install the scripted prompter, which
// answers from a queue.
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

// The result numbers of a style's buttons, in order, and the default one.
QList<int> MsgBoxButtons(int style);
int MsgBoxDefault(int style);
// The button that declines: Cancel, else No, else Abort, else the only one.
int MsgBoxDeclining(int style);

struct FileDialogRequest {
    QString title;
    QString filter; // "Text (*.txt)|*.txt|All (*.*)|*.*" as the common dialog takes it
    int filterIndex = 1;
    QString initialDir;
    QString fileName; // proposed name
    QString defaultExt;
};

// The font dialog: preset with the font, holding the chosen one when it was
// confirmed (the preset when it was cancelled).
struct FontDialogRequest {
    QString title;
    QString name;
    double size = 8; // points
    bool bold = false;
    bool italic = false;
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
    // True when confirmed; r then holds the chosen font.
    virtual bool ChooseFont(FontDialogRequest& r) { return false; }
    // Something the run was asked to do could not be done although no box
    // declined it (a document that no program opened). A window script's
    // run then fails; a person saw the box already.
    virtual void RunFailed(const QString& why) { (void)why; }
};

// The prompter in force. There is one per process: add-in libraries carry
// their own copy of this layer, so the prompter is kept with the process's
// application object once there is one. Without one installed, a console
// prompter answers.
Prompter& CurrentPrompter();
// nullptr puts the console prompter back in force.
void SetPrompter(std::shared_ptr<Prompter> p);
// The installed prompter; nullptr while the console prompter is in force.
std::shared_ptr<Prompter> GetPrompter();
bool PrompterInstalled();

// An empty title becomes the program's title (App().title, else the
// application's name).
QString BoxTitle(const QString& title);
int MsgBox(const QString& prompt, int style = vbOKOnly, const QString& title = {});
bool ChooseFont(FontDialogRequest& r);
QString InputBox(const QString& prompt, const QString& title = {}, const QString& dflt = {});
// Tells the prompter in force that the run failed (Prompter::RunFailed).
void RunFailed(const QString& why);
// The suite's critical error box (library and launcher forms of the title).
void ShowErrorBox(int number, const QString& description, const QString& title, bool systemModal = false);

// For runs nobody watches: every box goes to standard error as "[title] text"
// and takes its default (the default button, an input box's proposed text,
// Cancel for file and folder dialogs).
class ConsolePrompter : public Prompter {
public:
    int MsgBox(const QString& prompt, int style, const QString& title) override;
    QString InputBox(const QString& prompt, const QString& title, const QString& dflt) override;
    QString OpenFile(const FileDialogRequest& r) override;
    QString SaveFile(const FileDialogRequest& r) override;
    QString BrowseFolder(const QString& title, const QString& startFolder) override;
};

// Answers from a queue and records every dialog; an unexpected dialog (no
// queued answer, or one that does not fit it) is recorded as unexpected and
// declines (its declining button, Cancel of the other dialogs), so nothing
// it asks about is done; with AllowUnexpected it takes its default as the
// console prompter's does. Window scripts use the same queue.
class ScriptedPrompter : public Prompter {
public:
    struct Shown {
        QString kind; // "MsgBox", "InputBox", "OpenFile", "SaveFile", "BrowseFolder"
        QString text;
        QString title;
        int style = 0;
        QString filter;
        QString initialDir;
        QString answer; // what the dialog gave back
        bool expected = true;
    };
    void QueueMsgBox(int answer) { queue_.append({QStringLiteral("MsgBox"), QString::number(answer)}); }
    void QueueText(const QString& kind, const QString& answer) { queue_.append({kind, answer}); }
    // An answer for whatever dialog comes next: a button number for a
    // message box, the text for the others.
    void QueueAnswer(const QString& answer) { queue_.append({QString(), answer}); }
    void AllowUnexpected(bool b) { allowUnexpected_ = b; }

    int MsgBox(const QString& prompt, int style, const QString& title) override;
    QString InputBox(const QString& prompt, const QString& title, const QString& dflt) override;
    QString OpenFile(const FileDialogRequest& r) override;
    QString SaveFile(const FileDialogRequest& r) override;
    QString BrowseFolder(const QString& title, const QString& startFolder) override;
    void Beep() override { ++beeps; }
    // Kind "Font": an empty answer cancels; else "name;points[;bold][;italic]".
    bool ChooseFont(FontDialogRequest& r) override;

    QList<Shown> shown;
    QList<QString> unexpected; // kind + ": " + text of dialogs nobody queued an answer for
    int beeps = 0;
    int Pending() const { return static_cast<int>(queue_.size()); }

protected:
    // A dialog found the queue empty; a subclass may queue an answer now.
    virtual void NeedAnswer() {}
    // Every dialog, once answered.
    virtual void Answered(const Shown& s) {}

private:
    struct Queued {
        QString kind; // empty: any dialog
        QString answer;
    };
    // The queued answer for the dialog, or the default; records it.
    QString answer(Shown s, const QString& dflt, const QList<int>& buttons);
    QList<Queued> queue_;
    bool allowUnexpected_ = false;
};

} // namespace rt
