/*
 * Plays window scripts against a program's forms and watches runs on a platform no one can see. A
 * ScriptDriver, installed as the prompter and as an event filter on the application, tracks which
 * forms are shown, plays one parsed step per event-loop turn on the topmost form by sending
 * synthetic key, mouse and drag events or calling a control's own UiScript hook, and queues
 * "answer" steps as replies for message and input boxes. Before each step it waits, up to
 * waitLimitMs, for the windows' short timers to run. When the steps run out or one fails, it ends
 * the remaining windows one turn at a time, and Finish or EndCode turn the outcome into the run's
 * exit code. The public functions choose the platform and prompter at start-up and reach the
 * driver through the kDriverKey application property or localDriver.
 */
#include "platform/ui/FormScript.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QStatusBar>
#include <QStringDecoder>
#include <QTextEdit>
#include <QTimer>
#include <cstdio>

#include "platform/fs/Platform.h"
#include "platform/rt/Error.h"
#include "platform/rt/Prompter.h"
#include "platform/rt/Text.h"
#include "platform/ui/QtPrompter.h"

namespace ui {

namespace {

// Thirty seconds unless SetScriptWaitLimit changes it; it bounds each step's wait and the end's
// grace period for windows that end by themselves.
int waitLimitMs = 30000;
// Application property holding the driver, so that driver() finds it from any code.
const char* const kDriverKey = "ncsuite.uiScript";
const char* const kMainLoopKey = "ncsuite.mainLoop"; // set while a program's main loop runs (ui::Exec)
// Timers of a window at most this long are its start-up and refresh work,
// which a step waits for; longer ones poll and are not waited for.
constexpr int kTimerWorkMs = 1000;
// A QPointer, so it becomes null once the driver is destroyed.
QPointer<QObject> localDriver; // a program without an application object

// ---- input helpers ----------------------------------------------------------

void activate(QWidget* w) {
    // Activates the control's window before giving focus, so the key events a step sends next meet
    // a focused widget in the active window.
    QWidget* win = w->window();
    if (QApplication::activeWindow() != win) {
        win->activateWindow();
        QApplication::setActiveWindow(win);
    }
    w->setFocus(Qt::OtherFocusReason);
}

int keyOfChar(QChar c) {
    // For example 'a' becomes 'A', 0x41, which is Qt::Key_A; characters outside printable ASCII
    // give Key_unknown, and ScriptType still passes the character as the event's text.
    ushort u = c.toUpper().unicode();
    if (u >= 0x20 && u < 0x7f) return u; // Qt's key codes of ASCII keys are their upper-case characters
    return Qt::Key_unknown;
}

QString textOfKey(int key, Qt::KeyboardModifiers mods) {
    // A key combined with Control, Alt or Meta carries no text, so an editor does not insert it.
    if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return {};
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return QStringLiteral("\r");
    if (key == Qt::Key_Tab) return QStringLiteral("\t");
    if (key >= 0x20 && key < 0x7f) {
        QChar c(key);
        // Letters are lowered unless Shift is held: Key_A alone gives "a", with Shift "A".
        return QString((mods & Qt::ShiftModifier) ? c : c.toLower());
    }
    return {};
}

QWidget* editorOf(QWidget* w) {
    // Follows focus proxies at most four levels; an editable combo yields its line edit and a
    // non-editable one no editor.
    for (int depth = 0; w && depth < 4; ++depth) {
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w) ||
            qobject_cast<QAbstractSpinBox*>(w))
            return w;
        if (auto* cb = qobject_cast<QComboBox*>(w)) return cb->isEditable() ? cb->lineEdit() : nullptr;
        w = w->focusProxy();
    }
    return nullptr;
}

bool readOnly(QWidget* ed) {
    if (auto* l = qobject_cast<QLineEdit*>(ed)) return l->isReadOnly();
    if (auto* p = qobject_cast<QPlainTextEdit*>(ed)) return p->isReadOnly();
    if (auto* t = qobject_cast<QTextEdit*>(ed)) return t->isReadOnly();
    if (auto* s = qobject_cast<QAbstractSpinBox*>(ed)) return s->isReadOnly();
    return false;
}

int checkValue(QAbstractButton* b) {
    if (auto* box = qobject_cast<QCheckBox*>(b))
        return box->checkState() == Qt::Checked ? 1 : box->checkState() == Qt::PartiallyChecked ? 2 : 0;
    return b->isChecked() ? 1 : 0;
}

QString escapeLog(QString t) {
    // CRLF is folded first, so a Windows line break logs as one \n.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QString out;
    out.reserve(t.size());
    for (QChar c : t) {
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        default: out += c;
        }
    }
    return out;
}

QWidget* windowOf(QObject* o) {
    // For an object that is not a widget, such as an action, the window is that of its nearest
    // widget ancestor.
    for (; o; o = o->parent())
        if (o->isWidgetType()) return static_cast<QWidget*>(o)->window();
    return nullptr;
}

// Tested by the meta-object class name, so subclasses of ui::Form count too.
bool isForm(QObject* o) { return o && o->isWidgetType() && static_cast<QWidget*>(o)->isWindow() && o->inherits("ui::Form"); }

// A timer of the window's own work: the window's, or that of one of its timer controls.
bool isWindowTimer(const QTimer* t, const QWidget* form) {
    QObject* owner = t->parent();
    // A timer counts when the form owns it directly or a ui::Timer control in the same window owns
    // it.
    return owner == form || (owner && owner->inherits("ui::Timer") && windowOf(owner) == form);
}

// The control's own handling of a step; false when it has none for it.
bool controlHook(QObject* o, const QString& verb, const QString& item, const QStringList& args, QStringList* result) {
    // The hook is found by its normalized signature; an object without it, or one that returns an
    // empty list, leaves the step to the generic handling.
    static const QByteArray sig = QMetaObject::normalizedSignature("UiScript(QString,QString,QStringList)");
    int mi = o->metaObject()->indexOfMethod(sig.constData());
    if (mi < 0) return false;
    QStringList r;
    o->metaObject()->method(mi).invoke(o, Qt::DirectConnection, Q_RETURN_ARG(QStringList, r), Q_ARG(QString, verb),
                                       Q_ARG(QString, item), Q_ARG(QStringList, args));
    if (r.isEmpty()) return false;
    *result = r;
    return true;
}

// ---- item views -----------------------------------------------------------------

void flatten(QAbstractItemModel* m, const QModelIndex& parent, QList<QModelIndex>& out) {
    // Parents come before their children and children in row order; children of collapsed branches
    // are counted too.
    for (int r = 0; r < m->rowCount(parent); ++r) {
        QModelIndex i = m->index(r, 0, parent);
        out.append(i);
        flatten(m, i, out);
    }
}

// An entry of a list or tree by number (from 1, in shown order) or shown text.
QModelIndex entryOf(QAbstractItemView* v, const QString& key, QString* why) {
    QList<QModelIndex> all;
    if (v->model()) flatten(v->model(), v->rootIndex(), all);
    bool isNumber = false;
    int n = key.toInt(&isNumber);
    // A number is never matched as text: with five entries "3" gives the third, while "0" or "6"
    // fails with the count.
    if (isNumber) {
        if (n >= 1 && n <= all.size()) return all[n - 1];
        *why = QStringLiteral("has no entry %1 (%2 entries)").arg(n).arg(all.size());
        return {};
    }
    // The exact text pass runs first, so it wins over an entry that only rt::TextEqual would
    // match.
    for (const QModelIndex& i : all)
        if (i.data(Qt::DisplayRole).toString() == key) return i;
    for (const QModelIndex& i : all)
        if (rt::TextEqual(i.data(Qt::DisplayRole).toString(), key)) return i;
    *why = QStringLiteral("has no entry '%1'").arg(key);
    return {};
}

void clickEntry(QAbstractItemView* v, const QModelIndex& i) {
    // Scrolls the entry into the viewport before clicking the centre of its rectangle.
    v->scrollTo(i);
    ScriptClick(v->viewport(), v->visualRect(i).center());
}

// ---- the script ------------------------------------------------------------------

struct Step {
    int line = 0;
    QString text;    // as written
    QString verb;    // lower case
    QString control; // design name
    int index = -1;
    QString item;
    bool hasItem = false;
    QStringList args;
};

// A value written as "" stands for the empty text.
QString unquote(const QString& t) { return t == QLatin1String("\"\"") ? QString() : t; }

bool parseControl(const QString& spec, Step& s, QString* why) {
    // "List1(2):Apples" gives control List1, index 2 and item Apples; "Text1" gives index -1 and
    // no item.
    static const QRegularExpression re(QStringLiteral("^([A-Za-z_][A-Za-z0-9_]*)(?:\\((\\d+)\\))?(?::(.*))?$"));
    QRegularExpressionMatch m = re.match(spec);
    if (!m.hasMatch()) {
        *why = QStringLiteral("'%1' is no control name").arg(spec);
        return false;
    }
    s.control = m.captured(1);
    s.index = m.capturedLength(2) ? m.captured(2).toInt() : -1;
    // The start of group 3 tells "Name:" (item present but empty, an error) from a spec with no
    // colon.
    s.hasItem = m.capturedStart(3) >= 0;
    s.item = m.captured(3);
    if (s.hasItem && s.item.isEmpty()) {
        *why = QStringLiteral("'%1' names no item after ':'").arg(spec);
        return false;
    }
    return true;
}

// Splits off the first blank-separated word; rest keeps its inner blanks.
QString firstWord(const QString& t, QString* rest) {
    // "type  Text1  hi there" gives "type" with rest "Text1  hi there"; only spaces and tabs after
    // the word are skipped.
    int i = 0;
    while (i < t.size() && !t[i].isSpace()) ++i;
    int j = i;
    while (j < t.size() && (t[j] == QLatin1Char(' ') || t[j] == QLatin1Char('\t'))) ++j;
    *rest = t.mid(j);
    return t.left(i);
}

bool parseStep(const QString& raw, Step& s, QString* why) {
    QString rest;
    // Verbs are matched without case.
    QString verb = firstWord(raw, &rest).toLower();
    s.verb = verb;
    static const QStringList verbs{"type", "choose", "check",  "click", "key",  "select",
                                   "drag", "print",  "answer", "close", "wait", "shot"};
    if (!verbs.contains(verb)) {
        *why = QStringLiteral("unknown action '%1'").arg(verb);
        return false;
    }
    if (verb == QLatin1String("close")) {
        if (!rest.trimmed().isEmpty()) *why = QStringLiteral("close takes nothing after it");
        // Relies on why arriving empty, as load passes it, and sets it only for an error.
        return why->isEmpty();
    }
    if (verb == QLatin1String("answer") || verb == QLatin1String("wait") || verb == QLatin1String("shot")) {
        if (rest.isEmpty()) {
            *why = verb == QLatin1String("answer") ? QStringLiteral("answer needs a value (\"\" for the empty text)")
                   : verb == QLatin1String("wait") ? QStringLiteral("wait needs a window caption")
                                                   : QStringLiteral("shot needs a file name");
            return false;
        }
        // An answer keeps blanks at its end as part of the reply; wait and shot arguments are
        // trimmed.
        s.args << unquote(verb == QLatin1String("answer") ? rest : rest.trimmed());
        return true;
    }
    if (verb == QLatin1String("click") || verb == QLatin1String("print")) {
        if (rest.trimmed().isEmpty()) {
            *why = QStringLiteral("%1 needs a control").arg(verb);
            return false;
        }
        // click and print take all the rest as the control spec, so an item after ':' may contain
        // blanks.
        return parseControl(rest.trimmed(), s, why);
    }
    QString after;
    // The other verbs take the control as the next word and the rest as their value.
    QString control = firstWord(rest, &after);
    if (control.isEmpty()) {
        *why = QStringLiteral("%1 needs a control").arg(verb);
        return false;
    }
    if (!parseControl(control, s, why)) return false;
    if (after.isEmpty()) {
        *why = QStringLiteral("%1 %2 needs a value").arg(verb, control);
        return false;
    }
    if (verb == QLatin1String("type") || verb == QLatin1String("choose")) {
        // type and choose keep the value as written, trailing blanks included.
        s.args << unquote(after);
    } else if (verb == QLatin1String("check")) {
        QString v = after.trimmed();
        if (v != QLatin1String("0") && v != QLatin1String("1")) {
            *why = QStringLiteral("check takes 0 or 1, not '%1'").arg(v);
            return false;
        }
        s.args << v;
    } else if (verb == QLatin1String("key")) {
        s.args << after.trimmed();
    } else if (verb == QLatin1String("select")) {
        bool ok = false;
        int n = after.trimmed().toInt(&ok);
        // Rows are numbered from 1; zero, negative or non-numeric values are refused.
        if (!ok || n < 1) {
            *why = QStringLiteral("select takes a row number from 1, not '%1'").arg(after.trimmed());
            return false;
        }
        s.args << QString::number(n);
    } else if (verb == QLatin1String("drag")) {
        // Entries split at blanks, so a drag names each entry by a number or by text without
        // blanks.
        QStringList two = after.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (two.size() != 2) {
            *why = QStringLiteral("drag takes two entries, from and to");
            return false;
        }
        s.args = two;
    }
    return true;
}

QString decodeScript(const QByteArray& bytes) {
    // The whole file is decoded as UTF-8; if any sequence is invalid it is decoded again with
    // rt::FromAnsi; a leading byte-order mark is dropped.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString t = utf8(bytes);
    if (utf8.hasError()) t = rt::FromAnsi(bytes); // an older file written in Windows-1252
    if (t.startsWith(QChar(0xFEFF))) t.remove(0, 1);
    return t;
}

// ---- the driver --------------------------------------------------------------------

// With a script file it plays the script. Without one it watches a run that
// no one can see (no display, no script): windows that end by themselves
// do so; one that waits for a person is ended once its own short timers
// have run, and the run ends with exitNoDisplay.
class ScriptDriver : public QObject, public rt::ScriptedPrompter {
    Q_OBJECT
public:
    // An empty script name marks a run no one can see; poll_ re-runs play every 50 ms while a step
    // waits.
    ScriptDriver(const QString& scriptFile, const QString& logFile) : noPerson_(scriptFile.isEmpty()) {
        setObjectName(QStringLiteral("ncsuite-ui-script"));
        if (!noPerson_) load(scriptFile, logFile);
        poll_.setInterval(50);
        connect(&poll_, &QTimer::timeout, this, &ScriptDriver::play);
        localDriver = this;
        if (QCoreApplication* app = QCoreApplication::instance()) {
            // A filter on the application sees the Timer, Show and Hide events of every object.
            app->installEventFilter(this);
            app->setProperty(kDriverKey, QVariant::fromValue<QObject*>(this));
        }
    }
    ~ScriptDriver() override {
        // Clears the property only while it still names this driver.
        if (QCoreApplication* app = QCoreApplication::instance())
            if (app->property(kDriverKey).value<QObject*>() == this) app->setProperty(kDriverKey, QVariant());
    }

    Q_INVOKABLE bool Failed() const { return failed_; }
    // The code a run ends with once every window was ended for it (a failed
    // script, or windows that waited for a person who cannot see them); 0
    // while a window is left or nothing ended them.
    Q_INVOKABLE int EndCode() const { return target() ? 0 : endCode(); }
    Q_INVOKABLE void Note(const QString& text) {
        if (!noPerson_) logLine(QStringLiteral("# ") + escapeLog(text));
    }

    Q_INVOKABLE int Finish(int status) {
        // A run without a script reports exitNoDisplay only when it had to end windows.
        if (noPerson_) return noPersonEnded_ ? exitNoDisplay : status;
        // A step never reached fails the run: a wait step with its window never shown, any other
        // with no window open for it.
        if (!failed_ && next_ < steps_.size()) {
            const Step& s = steps_[next_];
            failStep(s, s.verb == QLatin1String("wait") ? QStringLiteral("no such window was shown")
                                                        : QStringLiteral("not played: no window was open for it"));
        }
        // Answers queued but taken by no dialog also fail the run.
        if (!failed_ && Pending() > 0) fail(QStringLiteral("%1 answer(s) taken by no dialog").arg(Pending()));
        return failed_ ? exitScriptFailed : status;
    }

    void RunFailed(const QString& why) override {
        if (!failed_) fail(escapeLog(why));
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        // The timer event is seen before the timer emits timeout, so timerFires marks the work
        // before its handler runs; the event is always passed on.
        if (e->type() == QEvent::Timer) {
            if (auto* t = qobject_cast<QTimer*>(o)) timerFires(t);
            return false;
        }
        if ((e->type() == QEvent::Show || e->type() == QEvent::Hide) && isForm(o)) {
            auto* w = static_cast<QWidget*>(o);
            // Stale entries and this window are removed, and a shown window is appended again, so
            // forms_ stays ordered by last show.
            forms_.removeIf([w](const QPointer<QWidget>& f) { return !f || f == w; });
            if (e->type() == QEvent::Show) {
                forms_.append(w);
                // A window shown after the end began or after a failure is ended as well.
                if (ended_ || failed_)
                    scheduleEnd();
                else
                    schedule();
            }
        }
        return false;
    }

    void NeedAnswer() override {
        // Called when a dialog asks while no answer is queued; only the next unplayed step is
        // taken, and only when it is an answer.
        if (failed_ || next_ >= steps_.size() || steps_[next_].verb != QLatin1String("answer")) return;
        const Step& s = steps_[next_++];
        logLine(QStringLiteral("> ") + s.text);
        QueueAnswer(s.args.value(0));
    }

    void Answered(const Shown& s) override {
        // Message box answers are logged bare and other answers quoted; the prompt text is logged
        // for message and input boxes, the initial directory for other kinds.
        QString a = s.kind == QLatin1String("MsgBox") ? s.answer : QLatin1Char('"') + s.answer + QLatin1Char('"');
        QString text = s.kind == QLatin1String("MsgBox") || s.kind == QLatin1String("InputBox") ? s.text : s.initialDir;
        logLine(QStringLiteral("%1 [%2] %3 -> %4").arg(s.kind, escapeLog(s.title), escapeLog(text), escapeLog(a)));
        // Fails on the last unexpected entry only; the list is cleared after every answer.
        if (!s.expected && !failed_) fail(QStringLiteral("unexpected ") + escapeLog(unexpected.value(unexpected.size() - 1)));
        unexpected.clear(); // reported in the log and the exit code
    }

private:
    // The log and the steps of the script.
    void load(const QString& scriptFile, const QString& logFile) {
        // A log that cannot be opened fails the run, but the script is still read; logLine then
        // writes to stderr.
        if (!logFile.isEmpty()) {
            log_.setFileName(logFile);
            if (!log_.open(QIODevice::WriteOnly | QIODevice::Truncate))
                fail(QStringLiteral("cannot write the window script's log %1").arg(logFile));
        }
        QFile f(scriptFile);
        if (!f.open(QIODevice::ReadOnly)) {
            fail(QStringLiteral("cannot read the window script %1").arg(scriptFile));
        } else {
            const QStringList lines = decodeScript(f.readAll()).split(QLatin1Char('\n'));
            for (int i = 0; i < lines.size(); ++i) {
                QString raw = lines[i];
                if (raw.endsWith(QLatin1Char('\r'))) raw.chop(1);
                QString t = raw.trimmed();
                if (t.isEmpty() || t.startsWith(QLatin1Char('#'))) continue;
                Step s;
                s.line = i + 1;
                // The text starts at the first non-blank character and keeps trailing blanks, so a
                // typed value ending in a blank keeps it.
                s.text = raw.mid(raw.indexOf(t.at(0)));
                QString why;
                if (!parseStep(s.text, s, &why)) {
                    // The first bad line stops reading; the steps before it are kept, but the
                    // failure stops play.
                    fail(QStringLiteral("line %1: %2: %3").arg(s.line).arg(s.text, why));
                    break;
                }
                steps_.append(s);
            }
        }
    }

    // A failure wins over windows ended for want of a person.
    int endCode() const { return failed_ ? exitScriptFailed : noPersonEnded_ ? exitNoDisplay : 0; }

    // The work of a shown window's short timer starts: its handler runs
    // until the timer's later connection below is called.
    void timerFires(QTimer* t) {
        // Only timers of at most kTimerWorkMs are tracked: one of 500 ms is, one of 5000 ms is
        // not.
        if (t->interval() > kTimerWorkMs) return;
        QWidget* form = windowOf(t);
        if (!form || !forms_.contains(form) || !isWindowTimer(t, form)) return;
        // While a step waits, each firing is recorded, and a watched timer reschedules play so the
        // step can be retried.
        if (!watched_.isEmpty()) {
            fired_.insert(t);
            // The next step may be played at the work's first pump of events.
            if (watched_.contains(t)) schedule();
        }
        // Each timer is connected once; its destruction also drops it from both sets.
        if (!hooked_.contains(t)) {
            hooked_.insert(t);
            connect(t, &QTimer::timeout, this, [this, t] { running_.remove(t); });
            connect(t, &QObject::destroyed, this, [this, t] {
                running_.remove(t);
                hooked_.remove(t);
            });
        }
        // While the timer is in running_, workRuns reports its window as working.
        running_.insert(t);
    }

    // The work of one of w's short timers runs now (and pumps events).
    bool workRuns(const QWidget* w) const {
        for (QTimer* t : running_)
            if (windowOf(t) == w) return true;
        return false;
    }
    // Its close box is disabled while it works.
    static bool busy(QWidget* w) {
        QStringList r;
        // The form's "busy" hook answers ok with 1 in the second place while its close box is
        // disabled.
        return controlHook(w, QStringLiteral("busy"), {}, {}, &r) && r.value(1) == QLatin1String("1");
    }
    // A window that works toward its own end: the end waits for it.
    bool endingByItself(QWidget* w) const { return workRuns(w) || busy(w); }

    void logLine(const QString& t) {
        // Every line is flushed at once, so the log is complete up to a crash.
        QByteArray b = (t + QLatin1Char('\n')).toUtf8();
        if (log_.isOpen()) {
            log_.write(b);
            log_.flush();
        } else {
            std::fwrite(b.constData(), 1, b.size(), stderr);
            std::fflush(stderr);
        }
    }

    void fail(const QString& why) {
        logLine(QStringLiteral("! ") + why);
        failed_ = true;
        // After a failure no step is played; the end of the remaining windows is scheduled.
        poll_.stop();
        scheduleEnd();
    }
    void failStep(const Step& s, const QString& why) { fail(QStringLiteral("line %1: %2: %3").arg(s.line).arg(s.text, why)); }

    void schedule() {
        // At most one play is queued; a zero-delay single shot runs it after the events already
        // pending.
        if (pending_) return;
        pending_ = true;
        QTimer::singleShot(0, this, [this] {
            pending_ = false;
            play();
        });
    }

    QWidget* target() const {
        // A visible tracked modal window wins; otherwise the most recently shown visible form is
        // the target.
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && forms_.contains(modal) && modal->isVisible()) return modal;
        for (int i = static_cast<int>(forms_.size()) - 1; i >= 0; --i)
            if (forms_[i] && forms_[i]->isVisible()) return forms_[i];
        return nullptr;
    }

    QWidget* formWithCaption(const QString& caption) const {
        for (int i = static_cast<int>(forms_.size()) - 1; i >= 0; --i)
            if (forms_[i] && forms_[i]->isVisible() && rt::TextEqual(forms_[i]->windowTitle(), caption)) return forms_[i];
        return nullptr;
    }

    // True while the wait may go on; fails the step when it ran out.
    // Without a step the wait just ends at the limit.
    bool keepWaiting(const Step* s, const QString& why = {}) {
        // The clock starts at the first call of a wait and restarts after stopWaiting or a
        // timeout; with the default limit a step fails after 30 s.
        if (!waiting_) {
            waiting_ = true;
            waitClock_.start();
        }
        if (waitClock_.elapsed() >= waitLimitMs) {
            waiting_ = false;
            if (s) failStep(*s, why);
            return false;
        }
        // The poll timer re-runs play every 50 ms until the wait ends.
        if (!poll_.isActive()) poll_.start();
        return true;
    }
    void stopWaiting() {
        waiting_ = false;
        poll_.stop();
        watched_.clear();
        fired_.clear();
    }

    // True while a short timer of a shown window (its start-up load, a status
    // refresh a command started) has not run since the step began to wait:
    // the step then sees the window as that work left it.
    bool timerWorkPending() {
        QList<QPointer<QTimer>> now;
        for (const QPointer<QWidget>& f : forms_) {
            if (!f || !f->isVisible()) continue;
            // Searches the whole child tree, counting only the window's own timers and those of
            // its timer controls.
            for (QTimer* t : f->findChildren<QTimer*>()) {
                if (!isWindowTimer(t, f)) continue;
                if (t->isActive() && t->interval() <= kTimerWorkMs && !fired_.contains(t)) now.append(t);
            }
        }
        if (now.isEmpty()) return false;
        if (watched_.isEmpty()) fired_.clear(); // runs count from the start of this wait
        // The set is replaced with the timers that are still active and not yet fired, so the wait
        // ends when none of them is left.
        watched_ = now;
        return true;
    }

    void play() {
        if (failed_ || ended_) return;
        while (next_ < steps_.size()) {
            const Step& s = steps_[next_];
            // Answers are queued without needing a window and play goes on, so an answer written
            // before a step is ready when that step opens a dialog.
            if (s.verb == QLatin1String("answer")) {
                ++next_;
                logLine(QStringLiteral("> ") + s.text);
                QueueAnswer(s.args.value(0));
                continue;
            }
            if (s.verb == QLatin1String("wait")) {
                // The newest visible window with that caption is moved to the end of forms_, so
                // target picks it for the steps that follow.
                QWidget* f = formWithCaption(s.args.value(0));
                if (!f) {
                    keepWaiting(
                        &s,
                        QStringLiteral("no window '%1' was shown within %2 s").arg(s.args.value(0)).arg(waitLimitMs / 1000.0));
                    return;
                }
                stopWaiting();
                forms_.removeAll(f);
                forms_.append(f);
                ++next_;
                logLine(QStringLiteral("> ") + s.text);
                continue;
            }
            QWidget* form = target();
            if (!form) {
                keepWaiting(&s, QStringLiteral("no window was open for it within %1 s").arg(waitLimitMs / 1000.0));
                return;
            }
            // A window that works toward its own end may be acted on while it
            // works; other timer work is waited for.
            if (timerWorkPending() || (workRuns(form) && !busy(form))) {
                // A window whose close box is disabled may be acted on although its timer work
                // runs.
                keepWaiting(&s, QStringLiteral("the windows' timers did not run within %1 s").arg(waitLimitMs / 1000.0));
                return;
            }
            stopWaiting();
            if (const QStringList cut = captionsCutOff(form); !cut.isEmpty()) {
                failStep(s, QStringLiteral("caption cut off in %1: %2").arg(form->objectName(), cut.join(QStringLiteral("; "))));
                return;
            }
            ++next_; // before the step: a window it opens plays the steps after it
            logLine(QStringLiteral("> ") + s.text);
            QString printed, why;
            // The step may destroy the driver; the guard then stops play before any member is
            // touched.
            QPointer<ScriptDriver> self(this);
            bool ok = false;
            try {
                ok = perform(s, form, &printed, &why);
            } catch (const rt::Error& e) {
                // An rt::Error is reported as its number and description, any other standard
                // exception by its message; either fails the step rather than the program.
                why = QStringLiteral("%1 %2").arg(e.Number()).arg(e.Description());
            } catch (const std::exception& e) { why = QString::fromLocal8Bit(e.what()); }
            if (!self) return;
            if (!ok) {
                failStep(s, why);
                return;
            }
            if (s.verb == QLatin1String("print"))
                logLine(s.text.mid(s.text.indexOf(QLatin1Char(' '))).trimmed() + QLatin1Char('=') + escapeLog(printed));
            schedule(); // one step a turn, so that what the step started settles first
            return;
        }
        if (!ended_) {
            // The windows' own timer work (a start-up run), and a window that
            // ends by itself, come before the end closes them; at the limit
            // they close regardless.
            if (QWidget* w = target(); w && (timerWorkPending() || endingByItself(w)) && keepWaiting(nullptr)) return;
            stopWaiting();
            ended_ = true;
            // The end clock bounds how long endOne waits for windows that end by themselves.
            endClock_.start();
            scheduleEnd();
        }
    }

    // Test runs (NCSUITE_UI_CAPTION_CHECK set) fail a step on a window that
    // shows a caption cut off, as the window tests do.
    static QStringList captionsCutOff(QWidget* form) {
        QStringList cut;
        // Off unless the variable is set; the form's CaptionMisfits lists the captions cut off.
        if (!qEnvironmentVariableIsEmpty("NCSUITE_UI_CAPTION_CHECK"))
            QMetaObject::invokeMethod(form, "CaptionMisfits", Qt::DirectConnection, Q_RETURN_ARG(QStringList, cut));
        return cut;
    }

    // ---- the end: windows still open close as by their close box; after a
    // failure they are ended without asking them.
    void scheduleEnd() {
        if (endPending_) return;
        // At most one end turn is queued; each turn ends one window.
        endPending_ = true;
        QTimer::singleShot(0, this, [this] {
            endPending_ = false;
            endOne();
        });
    }

    void endOne() {
        QWidget* w = target();
        if (!w) {
            // Every window is ended: a program's main loop ends too, as no
            // one is left to close it.
            QCoreApplication* app = QCoreApplication::instance();
            // With every window gone and a nonzero end code, a running main loop is exited with
            // that code.
            if (endCode() && app && app->property(kMainLoopKey).toBool()) QCoreApplication::exit(endCode());
            return;
        }
        // After a normal end, a window ending by itself is polled every 50 ms until the limit
        // since the end began; after a failure it is ended at once.
        if (!failed_ && endingByItself(w) && endClock_.isValid() && endClock_.elapsed() < waitLimitMs) {
            QTimer::singleShot(50, this, [this] { scheduleEnd(); });
            return;
        }
        QStringList r;
        QString name = w->objectName();
        if (noPerson_) {
            // The message to stderr is printed once per run, naming the first window ended.
            if (!noPersonEnded_) {
                noPersonEnded_ = true;
                const QString program = rt::BoxTitle({});
                const QByteArray line = QStringLiteral(
                                            "%1: the window %2 waits for a person, but there is no display: start %1 "
                                            "on a display (DISPLAY) or with a window script (NCSUITE_UI_SCRIPT)\n")
                                            .arg(program, name)
                                            .toLocal8Bit();
                std::fwrite(line.constData(), 1, line.size(), stderr);
                std::fflush(stderr);
            }
            // The form's "end" hook ends it without asking it; a window without the hook is
            // hidden.
            if (!controlHook(w, QStringLiteral("end"), {}, {}, &r)) w->hide();
        } else if (failed_) {
            logLine(QStringLiteral("! %1 ended").arg(name));
            if (!controlHook(w, QStringLiteral("end"), {}, {}, &r)) w->hide();
        } else {
            logLine(QStringLiteral("> close %1 (end of script)").arg(name));
            QPointer<QWidget> guard(w);
            // Closes as by the close box, so the form's handlers may refuse; a window still
            // visible afterward fails the run, and the failure's end turn then ends it without
            // asking.
            if (!controlHook(w, QStringLiteral("close"), {}, {}, &r)) w->close();
            if (guard && guard->isVisible()) // ended by the next turn, as after any failure
                fail(QStringLiteral("%1 did not close%2")
                         .arg(name, r.value(0) == QLatin1String("error") ? QStringLiteral(": ") + r.value(1) : QString()));
        }
        // The next turn ends the next window; turns stop once no target is left.
        scheduleEnd();
    }

    // ---- one step on the window -------------------------------------------------

    QObject* findControl(QWidget* form, const Step& s) const {
        // A control with an index is looked up by the object name Name(index); only objects marked
        // uiControl whose own window is this form match.
        QString want = s.index >= 0 ? s.control + QStringLiteral("(%1)").arg(s.index) : s.control;
        const QList<QObject*> all = form->findChildren<QObject*>();
        for (QObject* o : all)
            if (o->property("uiControl").toBool() && o->objectName().compare(want, Qt::CaseInsensitive) == 0 &&
                windowOf(o) == form)
                return o;
        return nullptr;
    }

    bool perform(const Step& s, QWidget* form, QString* printed, QString* why) {
        if (s.verb == QLatin1String("shot")) {
            // A PNG of the window as drawn, also on the offscreen platform.
            if (!form->grab().save(s.args.value(0), "PNG")) {
                *why = QStringLiteral("cannot write %1").arg(s.args.value(0));
                return false;
            }
            return true;
        }
        if (s.verb == QLatin1String("close")) {
            QStringList r;
            // The form's hook answers ok or error with a reason; a window without the hook is
            // closed directly.
            if (controlHook(form, QStringLiteral("close"), {}, {}, &r)) {
                if (r.value(0) == QLatin1String("error")) *why = r.value(1);
                return r.value(0) == QLatin1String("ok");
            }
            form->close();
            return true;
        }
        QString name = s.index >= 0 ? s.control + QStringLiteral("(%1)").arg(s.index) : s.control;
        QObject* o = findControl(form, s);
        if (!o) {
            *why = QStringLiteral("no control %1 in %2").arg(name, form->objectName());
            return false;
        }
        auto* w = qobject_cast<QWidget*>(o);
        auto* a = qobject_cast<QAction*>(o);
        // print also reads disabled and hidden controls; every other verb needs an enabled
        // control, and a visible one when it is a widget.
        bool acting = s.verb != QLatin1String("print");
        if (acting) {
            if (!w && !a) {
                *why = QStringLiteral("%1 is not a control one can act on").arg(name);
                return false;
            }
            if (w ? !w->isEnabled() : !a->isEnabled()) {
                *why = QStringLiteral("%1 is disabled").arg(name);
                return false;
            }
            if (w && !w->isVisible()) {
                *why = QStringLiteral("%1 is not visible").arg(name);
                return false;
            }
        }
        QStringList r;
        // The control's own hook goes first: ok gives the printed text from the second place,
        // anything else fails with that second place as the reason.
        if (controlHook(o, s.verb, s.item, s.args, &r)) {
            if (r.value(0) == QLatin1String("ok")) {
                *printed = r.value(1);
                return true;
            }
            *why = name + QLatin1Char(' ') + r.value(1);
            return false;
        }
        // An object that is neither action nor widget can only reach here with print, and then has
        // no text.
        QString err = a ? onAction(s, a, printed) : w ? onWidget(s, w, printed) : QStringLiteral("has no text");
        if (err.isEmpty()) return true;
        *why = name + QLatin1Char(' ') + err;
        return false;
    }

    QString onAction(const Step& s, QAction* a, QString* printed) {
        if (s.hasItem) return QStringLiteral("has no items");
        if (s.verb == QLatin1String("click")) {
            a->trigger();
            return {};
        }
        if (s.verb == QLatin1String("check")) {
            if (!a->isCheckable()) return QStringLiteral("cannot be checked");
            // Triggers only when the state differs, so checking a checked item leaves it as it is.
            if (a->isChecked() != (s.args.value(0) == QLatin1String("1"))) a->trigger();
            return {};
        }
        if (s.verb == QLatin1String("print")) {
            *printed = a->isCheckable() ? QString::number(a->isChecked() ? 1 : 0) : a->text();
            return {};
        }
        return QStringLiteral("is a menu item: it takes click, check and print");
    }

    QString onWidget(const Step& s, QWidget* w, QString* printed) {
        const QString& v = s.verb;
        const QString arg = s.args.value(0);
        auto* view = qobject_cast<QAbstractItemView*>(w);
        auto* combo = qobject_cast<QComboBox*>(w);
        auto* button = qobject_cast<QAbstractButton*>(w);
        if (v == QLatin1String("print")) {
            if (s.hasItem) {
                if (combo) {
                    bool ok = false;
                    int n = s.item.toInt(&ok);
                    // Combo items are numbered from 1: "print Combo1:2" gives the text of index 1.
                    if (!ok || n < 1 || n > combo->count()) return QStringLiteral("has no item %1").arg(s.item);
                    *printed = combo->itemText(n - 1);
                    return {};
                }
                if (view) {
                    QString why;
                    QModelIndex i = entryOf(view, s.item, &why);
                    if (!i.isValid()) return why;
                    *printed = i.data(Qt::DisplayRole).toString();
                    return {};
                }
                return QStringLiteral("has no items");
            }
            // An editor is read first, so an editable combo prints its line edit's text.
            if (QWidget* ed = editorOf(w)) {
                if (auto* l = qobject_cast<QLineEdit*>(ed))
                    *printed = l->text();
                else if (auto* p = qobject_cast<QPlainTextEdit*>(ed))
                    *printed = p->toPlainText();
                else if (auto* t = qobject_cast<QTextEdit*>(ed))
                    *printed = t->toPlainText();
                else if (auto* sb = qobject_cast<QAbstractSpinBox*>(ed))
                    *printed = sb->text();
            } else if (combo)
                *printed = combo->currentText();
            else if (button)
                *printed = button->isCheckable() ? QString::number(checkValue(button)) : button->text();
            else if (auto* l = qobject_cast<QLabel*>(w))
                *printed = l->text();
            else if (view)
                *printed = view->currentIndex().data(Qt::DisplayRole).toString();
            else if (auto* pb = qobject_cast<QProgressBar*>(w))
                *printed = QString::number(pb->value());
            else if (auto* g = qobject_cast<QGroupBox*>(w))
                *printed = g->title();
            else if (auto* st = qobject_cast<QStatusBar*>(w))
                *printed = st->currentMessage();
            else
                return QStringLiteral("has no text");
            return {};
        }
        if (v == QLatin1String("type")) {
            if (s.hasItem) return QStringLiteral("has no items to type into");
            QWidget* ed = editorOf(w);
            if (!ed) return QStringLiteral("takes no typing");
            if (readOnly(ed)) return QStringLiteral("is locked");
            // ScriptType selects all first, so typing replaces the content.
            ScriptType(ed, arg);
            return {};
        }
        if (v == QLatin1String("key")) {
            QWidget* to = editorOf(w);
            // Keys go to the editor if there is one, else to the view, the focus proxy or the
            // widget itself.
            if (!to) to = view ? view : w->focusProxy() ? w->focusProxy() : w;
            QKeySequence seq(arg, QKeySequence::PortableText);
            // Takes exactly one key combination such as "Ctrl+S" or "F5"; a sequence of two
            // combinations is refused.
            if (seq.count() != 1 || seq[0].key() == Qt::Key_unknown) return QStringLiteral("cannot take the key '%1'").arg(arg);
            // A shortcut of the window goes to its command, as the key would.
            for (QAction* act : w->window()->findChildren<QAction*>())
                if (windowOf(act) == w->window() && act->isEnabled() && act->shortcuts().contains(seq)) {
                    activate(to);
                    act->trigger();
                    return {};
                }
            activate(to);
            ScriptKey(to, arg);
            return {};
        }
        if (v == QLatin1String("check")) {
            if (s.hasItem || !button || !button->isCheckable()) return QStringLiteral("cannot be checked");
            bool want = arg == QLatin1String("1");
            auto* box = qobject_cast<QCheckBox*>(w);
            // For a check box only the fully checked state counts as checked, so a partly checked
            // box counts as cleared.
            auto state = [&] { return box ? box->checkState() == Qt::Checked : button->isChecked(); };
            // An option button cannot be cleared by itself; choosing another option in its group
            // clears it.
            if (!want && qobject_cast<QRadioButton*>(w) && button->isChecked())
                return QStringLiteral("is an option: choose another one to clear it");
            // Clicks until the state matches, at most three times, which covers the states a
            // tristate box passes through.
            for (int i = 0; i < 3 && state() != want; ++i) button->click();
            return {};
        }
        if (v == QLatin1String("choose") || (v == QLatin1String("click") && s.hasItem) || v == QLatin1String("select")) {
            // choose uses its value, click the item after ':', select a row number.
            QString key = v == QLatin1String("choose") ? arg : v == QLatin1String("select") ? arg : s.item;
            bool byNumber = v == QLatin1String("select");
            if (v == QLatin1String("choose") && s.hasItem) return QStringLiteral("takes no item key with choose");
            if (combo) {
                int i = -1;
                if (byNumber) {
                    // "select Combo1 3" gives index 2; with two rows it fails with "has no row 3
                    // (2 rows)".
                    i = key.toInt() - 1;
                    if (i < 0 || i >= combo->count())
                        return QStringLiteral("has no row %1 (%2 rows)").arg(key).arg(combo->count());
                } else {
                    i = combo->findText(key, Qt::MatchExactly);
                    // Falls back to MatchFixedString, which compares without case.
                    if (i < 0) i = combo->findText(key, Qt::MatchFixedString);
                    if (i < 0) return QStringLiteral("has no item '%1'").arg(key);
                }
                activate(combo);
                combo->setCurrentIndex(i);
                // What the user's pick in the list sends besides the change.
                QMetaObject::invokeMethod(combo, "activated", Qt::DirectConnection, Q_ARG(int, i));
                QMetaObject::invokeMethod(combo, "textActivated", Qt::DirectConnection, Q_ARG(QString, combo->itemText(i)));
                return {};
            }
            if (view) {
                QString why;
                // In a list or tree, entryOf treats a numeric key as a position, so "choose List1
                // 2" picks the second entry, not one whose text is "2".
                QModelIndex i = entryOf(view, key, &why);
                if (!i.isValid()) return why;
                activate(view);
                clickEntry(view, i);
                return {};
            }
            return QStringLiteral("has no list");
        }
        if (v == QLatin1String("click")) {
            activate(w);
            if (button)
                button->click();
            else
                ScriptClick(w);
            return {};
        }
        if (v == QLatin1String("drag")) {
            if (!view || !view->model()) return QStringLiteral("has no entries to drag");
            QString why;
            QModelIndex from = entryOf(view, s.args.value(0), &why);
            if (!from.isValid()) return why;
            QModelIndex to = entryOf(view, s.args.value(1), &why);
            if (!to.isValid()) return why;
            // The drag is simulated: enter, move and drop events carrying the model's data are
            // sent straight to the viewport at the centre of the target entry.
            std::unique_ptr<QMimeData> mime(view->model()->mimeData({from}));
            if (!mime) return QStringLiteral("cannot drag entry %1").arg(s.args.value(0));
            view->scrollTo(to);
            QPoint p = view->visualRect(to).center();
            Qt::DropActions acts = Qt::CopyAction | Qt::MoveAction;
            QDragEnterEvent enter(p, acts, mime.get(), Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(view->viewport(), &enter);
            QDragMoveEvent move(p, acts, mime.get(), Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(view->viewport(), &move);
            // Both the enter and the move must be accepted before a drop is sent.
            if (!enter.isAccepted() || !move.isAccepted())
                return QStringLiteral("takes no drop onto entry %1").arg(s.args.value(1));
            // Drops with the action the move chose, or MoveAction when none was chosen.
            QDropEvent drop(p, move.dropAction() ? move.dropAction() : Qt::MoveAction, mime.get(), Qt::LeftButton,
                            Qt::NoModifier);
            QCoreApplication::sendEvent(view->viewport(), &drop);
            if (!drop.isAccepted()) return QStringLiteral("refused the drop onto entry %1").arg(s.args.value(1));
            return {};
        }
        return QStringLiteral("does not take %1").arg(v);
    }

    QList<Step> steps_;
    int next_ = 0;
    QList<QPointer<QWidget>> forms_;  // shown windows, last shown last
    QList<QPointer<QTimer>> watched_; // the timers a step waits for
    QSet<QTimer*> fired_;             // timers that ran while it waited (compared, never used)
    QSet<QTimer*> hooked_;            // timers whose end of work is connected
    QSet<QTimer*> running_;           // timers whose work runs now
    QFile log_;
    QTimer poll_;
    QElapsedTimer waitClock_;
    QElapsedTimer endClock_; // since the end began
    bool waiting_ = false;
    bool pending_ = false;
    bool endPending_ = false;
    bool failed_ = false;
    bool ended_ = false;
    const bool noPerson_;        // no script: a run no one can see
    bool noPersonEnded_ = false; // its windows waited for a person and were ended
};

// The console prompter of a run on a platform no one sees, with the watcher
// of its windows for as long as it is in force. No one expected its
// questions: they decline, so nothing they ask about is done.
class UnseenPrompter : public rt::ConsolePrompter {
public:
    // Empty script and log names make the watcher treat the run as one no one can see; it is
    // deleted with the prompter.
    UnseenPrompter() : watcher_(new ScriptDriver({}, {})) {}
    ~UnseenPrompter() override { delete watcher_.data(); }
    int MsgBox(const QString& prompt, int style, const QString& title) override {
        rt::ConsolePrompter::MsgBox(prompt, style, title);
        // The prompt is printed on the console, then the declining answer for the box's style is
        // returned.
        return rt::MsgBoxDeclining(style);
    }
    QString InputBox(const QString& prompt, const QString& title, const QString& dflt) override {
        rt::ConsolePrompter::InputBox(prompt, title, dflt);
        return {};
    }

private:
    QPointer<ScriptDriver> watcher_;
};

QObject* driver() {
    QCoreApplication* app = QCoreApplication::instance();
    QObject* d = app ? app->property(kDriverKey).value<QObject*>() : nullptr;
    // The application property is preferred; localDriver serves when it is not set.
    return d ? d : localDriver.data();
}

} // namespace

// ---- public ------------------------------------------------------------------------

bool UnseenPlatform() {
    const QString p = QGuiApplication::platformName();
    // The offscreen and minimal platforms show nothing on a screen.
    return p == QLatin1String("offscreen") || p == QLatin1String("minimal");
}

namespace {

bool displayNamed() { return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"); }

QtMessageHandler qtHandler = nullptr;

// A scheduler mails what a run prints: Qt's notes on a session without a
// desktop say nothing about the run and would bury the line that does.
void QuietWithoutDisplay(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // Drops only these two warnings; everything else goes to the previously installed handler or,
    // without one, to stderr in Qt's log format.
    if (type == QtWarningMsg && (text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")) ||
                                 text == QLatin1String("This plugin does not support propagateSizeHints()")))
        return;
    if (qtHandler) {
        qtHandler(type, context, text);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
    }
}

} // namespace

bool HasDisplay() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Needs a GUI application, a platform that shows windows and a named X11 or Wayland display.
    return app && !UnseenPlatform() && displayNamed();
}

int PreparePlatform(const char* program) {
    if (!displayNamed()) {
        // Also the programs this one starts inherit the choice.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static bool quiet = false;
        // Installed once per process, so the previous handler saved in qtHandler is never this
        // one.
        if (!quiet) qtHandler = qInstallMessageHandler(QuietWithoutDisplay);
        quiet = true;
    }
    return fs::CheckPlatformSettings(program);
}

void InstallPrompter() {
    // The first installed prompter is kept.
    if (rt::PrompterInstalled()) return;
    QString script = qEnvironmentVariable("NCSUITE_UI_SCRIPT");
    if (!script.isEmpty()) {
        // A script wins over a display; NCSUITE_UI_LOG may name the log, otherwise log lines go to
        // stderr.
        rt::SetPrompter(std::make_shared<ScriptDriver>(script, qEnvironmentVariable("NCSUITE_UI_LOG")));
    } else if (HasDisplay()) {
        rt::SetPrompter(std::make_shared<QtPrompter>());
    } else if (qobject_cast<QApplication*>(QCoreApplication::instance()) && UnseenPlatform()) {
        // Windows no one can see: the watcher ends those that wait for a person.
        rt::SetPrompter(std::make_shared<UnseenPrompter>());
    } else {
        // The console prompter serves when there is no widget application.
        rt::SetPrompter(std::make_shared<rt::ConsolePrompter>());
    }
}

int ScriptExitCode(int status) {
    QObject* d = driver();
    if (!d) return status;
    int code = status;
    // The status is returned unchanged if the driver has no Finish.
    QMetaObject::invokeMethod(d, "Finish", Qt::DirectConnection, Q_RETURN_ARG(int, code), Q_ARG(int, status));
    return code;
}

bool ScriptFailed() {
    QObject* d = driver();
    bool failed = false;
    if (d) QMetaObject::invokeMethod(d, "Failed", Qt::DirectConnection, Q_RETURN_ARG(bool, failed));
    return failed;
}

int Exec() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return 0;
    // A driver that already ended every window returns its nonzero end code, so no main loop is
    // started with no window left to end it.
    if (QObject* d = driver()) {
        int ended = 0;
        QMetaObject::invokeMethod(d, "EndCode", Qt::DirectConnection, Q_RETURN_ARG(int, ended));
        if (ended) return ended;
    }
    // The property lets endOne exit this loop with the end code.
    app->setProperty(kMainLoopKey, true);
    const int code = QCoreApplication::exec();
    app->setProperty(kMainLoopKey, QVariant());
    return code;
}

void ScriptNote(const QString& text) {
    if (QObject* d = driver()) QMetaObject::invokeMethod(d, "Note", Qt::DirectConnection, Q_ARG(QString, text));
}

void SetScriptWaitLimit(int ms) { waitLimitMs = ms; }

QStringList ScriptOk(const QString& printed) { return {QStringLiteral("ok"), printed}; }
QStringList ScriptError(const QString& why) { return {QStringLiteral("error"), why}; }

void ScriptKey(QWidget* target, int key, Qt::KeyboardModifiers mods, const QString& text) {
    QPointer<QWidget> t(target);
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(target, &press);
    if (!t) return; // the key closed what it went to
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QCoreApplication::sendEvent(target, &release);
}

bool ScriptKey(QWidget* target, const QString& keyName) {
    QKeySequence seq(keyName, QKeySequence::PortableText);
    if (seq.count() != 1 || seq[0].key() == Qt::Key_unknown) return false;
    QKeyCombination kc = seq[0];
    ScriptKey(target, kc.key(), kc.keyboardModifiers(), textOfKey(kc.key(), kc.keyboardModifiers()));
    return true;
}

void ScriptType(QWidget* ed, const QString& text) {
    QPointer<QWidget> guard(ed);
    activate(ed);
    // Selecting all first makes the typed text replace the content.
    if (auto* l = qobject_cast<QLineEdit*>(ed))
        l->selectAll();
    else if (auto* p = qobject_cast<QPlainTextEdit*>(ed))
        p->selectAll();
    else if (auto* t = qobject_cast<QTextEdit*>(ed))
        t->selectAll();
    else if (auto* s = qobject_cast<QAbstractSpinBox*>(ed))
        s->selectAll();
    // Empty text becomes a Delete on the selection, which clears the editor.
    if (text.isEmpty()) {
        ScriptKey(ed, Qt::Key_Delete);
        return;
    }
    for (QChar c : text) {
        // Stops when a key closed or destroyed the editor.
        if (!guard) return;
        ScriptKey(ed, keyOfChar(c), Qt::NoModifier, QString(c));
    }
}

void ScriptClick(QWidget* w, QPoint at) {
    // The default point (-1, -1) stands for the widget's centre.
    if (at == QPoint(-1, -1)) at = w->rect().center();
    QPointer<QWidget> guard(w);
    QPointF global = w->mapToGlobal(QPointF(at));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    // A press that destroyed the widget gets no release.
    if (!guard) return;
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
}

} // namespace ui

#include "FormScript.moc"
