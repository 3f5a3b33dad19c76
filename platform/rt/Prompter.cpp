/*
 * Routes every box and dialog of the runtime to one prompter per process. That prompter sits in a
 * shared_ptr holder kept on the application object when there is one, otherwise in this library's
 * own static, and a console prompter answers while the holder is empty. The free MsgBox, InputBox
 * and ChooseFont copy the holder, fill an empty title through BoxTitle, and call the installed
 * prompter. ScriptedPrompter sends each dialog through answer(), which takes the head of its queue
 * when the kind fits; otherwise it records the dialog as unexpected and declines it or takes the
 * default.
 */
#include "platform/rt/Prompter.h"

#include "platform/rt/App.h"

#include <QCoreApplication>
#include <QStringList>
#include <QVariant>
#include <cstdio>

namespace rt {

QList<int> MsgBoxButtons(int style) {
    // Only the low three bits pick the button set, so icon, default-button and modality flags
    // above them are ignored here; values 6 and 7 fall to an OK-only box.
    switch (style & 7) {
    case vbOKCancel: return {vbOK, vbCancel};
    case vbAbortRetryIgnore: return {vbAbort, vbRetry, vbIgnore};
    case vbYesNoCancel: return {vbYes, vbNo, vbCancel};
    case vbYesNo: return {vbYes, vbNo};
    case vbRetryCancel: return {vbRetry, vbCancel};
    default: return {vbOK};
    }
}

int MsgBoxDefault(int style) {
    const QList<int> b = MsgBoxButtons(style);
    // DefaultButton3 is tested first. For example, vbYesNo|vbDefaultButton3 gives i = 2, which is
    // beyond its two buttons, so Yes, the first, is returned.
    int i = (style & vbDefaultButton3) ? 2 : (style & vbDefaultButton2) ? 1 : 0;
    return i < b.size() ? b[i] : b.first();
}

int MsgBoxDeclining(int style) {
    const QList<int> b = MsgBoxButtons(style);
    // vbYesNo declines with No and vbAbortRetryIgnore with Abort; an OK-only box returns OK,
    // having nothing else.
    for (int r : {vbCancel, vbNo, vbAbort})
        if (b.contains(r)) return r;
    return b.first();
}

namespace {
void toConsole(const QString& title, const QString& text) {
    std::fprintf(stderr, "[%s] %s\n", title.toLocal8Bit().constData(), text.toLocal8Bit().constData());
    // Flushed at once so the line appears even if the run ends right after the box.
    std::fflush(stderr);
}

using Holder = std::shared_ptr<Prompter>;

// Holder private to this copy of the layer, used while no application object exists; its content
// is carried into the process holder when that is first made.
Holder& localSlot() {
    static Holder p;
    return p;
}

// Every copy of this layer in the process finds the same holder through the
// application object (a property, not a symbol: the copies hide theirs).
Holder* processSlot() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return nullptr;
    static const char* const kKey = "ncsuite.prompter";
    QVariant v = app->property(kKey);
    // The property holds a raw pointer to the Holder inside a child object of the application, and
    // every later call, from any copy of the layer, reuses it.
    if (v.isValid()) return static_cast<Holder*>(v.value<void*>());
    // Owned by the application object, so it ends with it.
    struct HolderObject : QObject {
        Holder h;
    };
    auto* o = new HolderObject;
    // A prompter installed before the application object existed is carried over, so installing
    // early is not lost.
    o->h = localSlot();
    o->setParent(app);
    app->setProperty(kKey, QVariant::fromValue(static_cast<void*>(&o->h)));
    return &o->h;
}

Holder& slot() {
    Holder* h = processSlot();
    // Before a QCoreApplication exists, this library's own static serves.
    return h ? *h : localSlot();
}
} // namespace

int ConsolePrompter::MsgBox(const QString& prompt, int style, const QString& title) {
    toConsole(title, prompt);
    return MsgBoxDefault(style);
}
QString ConsolePrompter::InputBox(const QString& prompt, const QString& title, const QString& dflt) {
    toConsole(title, prompt);
    return dflt;
}
QString ConsolePrompter::OpenFile(const FileDialogRequest& r) {
    toConsole(r.title, r.fileName);
    return {};
}
QString ConsolePrompter::SaveFile(const FileDialogRequest& r) {
    toConsole(r.title, r.fileName);
    return {};
}
QString ConsolePrompter::BrowseFolder(const QString& title, const QString& startFolder) {
    toConsole(title, startFolder);
    return {};
}

Prompter& CurrentPrompter() {
    // A function-local static, so there is always something to answer while the holder is empty.
    static ConsolePrompter console;
    Holder& s = slot();
    return s ? *s : console;
}
std::shared_ptr<Prompter> GetPrompter() { return slot(); }
bool PrompterInstalled() { return slot() != nullptr; }
// Assigning drops the holder's reference to the old prompter; a caller that copied the shared_ptr,
// as MsgBox does, keeps it alive until its call returns.
void SetPrompter(std::shared_ptr<Prompter> p) { slot() = std::move(p); }
void RunFailed(const QString& why) { CurrentPrompter().RunFailed(why); }

// The prompter stays alive through its dialog even if it is replaced meanwhile.
QString BoxTitle(const QString& title) {
    if (!title.isEmpty()) return title;
    // A box without a title of its own carries the program's (an add-in's own
    // name inside the job manager), as the runtime's boxes did.
    if (!App().title.isEmpty()) return App().title;
    return QCoreApplication::instance() ? QCoreApplication::applicationName() : QString();
}

int MsgBox(const QString& prompt, int style, const QString& title) {
    Holder keep = slot();
    // An empty copy falls through to CurrentPrompter, which then answers with the console
    // prompter.
    return (keep ? *keep : CurrentPrompter()).MsgBox(prompt, style, BoxTitle(title));
}

QString InputBox(const QString& prompt, const QString& title, const QString& dflt) {
    Holder keep = slot();
    return (keep ? *keep : CurrentPrompter()).InputBox(prompt, BoxTitle(title), dflt);
}

bool ChooseFont(FontDialogRequest& r) {
    Holder keep = slot();
    return (keep ? *keep : CurrentPrompter()).ChooseFont(r);
}

void ShowErrorBox(int number, const QString& description, const QString& title, bool systemModal) {
    // The text is the number, CR LF, then the description: 53 and "File not found" give
    // "53\r\nFile not found". The box's result is not used.
    MsgBox(QString::number(number) + QStringLiteral("\r\n") + description,
           vbCritical | vbOKOnly | (systemModal ? vbSystemModal : 0), title);
}

namespace {
ScriptedPrompter::Shown shownOf(const QString& kind, const QString& text, const QString& title, int style = 0,
                                const QString& filter = {}, const QString& initialDir = {}) {
    ScriptedPrompter::Shown s;
    s.kind = kind;
    s.text = text;
    s.title = title;
    s.style = style;
    s.filter = filter;
    s.initialDir = initialDir;
    return s;
}
} // namespace

QString ScriptedPrompter::answer(Shown s, const QString& dflt, const QList<int>& buttons) {
    // A subclass gets one chance to refill an empty queue before the head is examined.
    if (queue_.isEmpty()) NeedAnswer();
    QString why;
    bool taken = false;
    // A typed answer for another kind stays queued, and this dialog counts as unexpected.
    if (!queue_.isEmpty() && (queue_.first().kind.isEmpty() || queue_.first().kind == s.kind)) {
        const Queued q = queue_.first();
        bool isButton = true;
        if (!buttons.isEmpty() && q.kind.isEmpty()) { // the script's untyped answer must be a button of the box
            bool ok = false;
            // toInt must succeed and the number must be one of the box's buttons; "7" for a
            // vbOKCancel box fails and stays queued.
            isButton = buttons.contains(q.answer.trimmed().toInt(&ok)) && ok;
        }
        if (isButton) {
            queue_.removeFirst();
            // Message-box answers are stored re-rendered, so " 6 " is recorded as "6"; other
            // dialogs keep the text untrimmed.
            s.answer = buttons.isEmpty() ? q.answer : QString::number(q.answer.trimmed().toInt());
            taken = true;
        } else {
            why = QStringLiteral(" (answer '%1' is no button of the box)").arg(q.answer);
        }
    }
    if (!taken) {
        s.expected = false;
        // Nobody asked for it: nothing it asks about is done.
        s.answer = allowUnexpected_ ? dflt : buttons.isEmpty() ? QString() : QString::number(MsgBoxDeclining(s.style));
        if (!allowUnexpected_) {
            bool box = s.kind == QLatin1String("MsgBox") || s.kind == QLatin1String("InputBox");
            // Boxes are logged by prompt, file, folder and font dialogs by title; why tells of a
            // rejected untyped answer. With AllowUnexpected the dialog is still marked not
            // expected but is not listed.
            unexpected.append(s.kind + QStringLiteral(": ") + (box ? s.text : s.title) + why);
        }
    }
    shown.append(s);
    // The hook sees the final answer, after the dialog is appended to shown.
    Answered(s);
    return s.answer;
}

int ScriptedPrompter::MsgBox(const QString& prompt, int style, const QString& title) {
    // The default here is used only with AllowUnexpected; the answer text is turned back into the
    // button number.
    return answer(shownOf(QStringLiteral("MsgBox"), prompt, title, style), QString::number(MsgBoxDefault(style)),
                  MsgBoxButtons(style))
        .toInt();
}

QString ScriptedPrompter::InputBox(const QString& prompt, const QString& title, const QString& dflt) {
    return answer(shownOf(QStringLiteral("InputBox"), prompt, title), dflt, {});
}

QString ScriptedPrompter::OpenFile(const FileDialogRequest& r) {
    return answer(shownOf(QStringLiteral("OpenFile"), r.fileName, r.title, 0, r.filter, r.initialDir), {}, {});
}

QString ScriptedPrompter::SaveFile(const FileDialogRequest& r) {
    return answer(shownOf(QStringLiteral("SaveFile"), r.fileName, r.title, 0, r.filter, r.initialDir), {}, {});
}

QString ScriptedPrompter::BrowseFolder(const QString& title, const QString& startFolder) {
    return answer(shownOf(QStringLiteral("BrowseFolder"), {}, title, 0, {}, startFolder), {}, {});
}

bool ScriptedPrompter::ChooseFont(FontDialogRequest& r) {
    // Recorded preset, e.g. Arial at 10 gives "Arial;10".
    const QString preset = r.name + u';' + QString::number(r.size);
    const QString a = answer(shownOf(QStringLiteral("Font"), preset, r.title), {}, {});
    const QStringList parts = a.split(u';');
    bool ok = false;
    // "Arial;10;bold" gives size 10 with bold set; "Arial" alone has no size, so the dialog counts
    // as cancelled and r keeps its preset.
    const double size = parts.value(1).trimmed().toDouble(&ok);
    if (a.isEmpty() || !ok) return false;
    r.name = parts[0];
    r.size = size;
    // Flags are looked for from the third field on, matched exactly and case-sensitively, in any
    // order.
    r.bold = parts.mid(2).contains(QStringLiteral("bold"));
    r.italic = parts.mid(2).contains(QStringLiteral("italic"));
    return true;
}

} // namespace rt
