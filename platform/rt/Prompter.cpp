#include "platform/rt/Prompter.h"

#include <cstdio>

namespace rt {

namespace {
int defaultAnswer(int style) {
    switch (style & 7) {
    case vbOKCancel: return (style & vbDefaultButton2) ? vbCancel : vbOK;
    case vbAbortRetryIgnore: return (style & vbDefaultButton3) ? vbIgnore : (style & vbDefaultButton2) ? vbRetry : vbAbort;
    case vbYesNoCancel: return (style & vbDefaultButton3) ? vbCancel : (style & vbDefaultButton2) ? vbNo : vbYes;
    case vbYesNo: return (style & vbDefaultButton2) ? vbNo : vbYes;
    case vbRetryCancel: return (style & vbDefaultButton2) ? vbCancel : vbRetry;
    default: return vbOK;
    }
}

class ConsolePrompter : public Prompter {
public:
    int MsgBox(const QString& prompt, int style, const QString& title) override {
        std::fprintf(stderr, "[%s] %s\n", qPrintable(title), qPrintable(prompt));
        return defaultAnswer(style);
    }
    QString InputBox(const QString& prompt, const QString& title, const QString&) override {
        std::fprintf(stderr, "[%s] %s\n", qPrintable(title), qPrintable(prompt));
        return {};
    }
    QString OpenFile(const FileDialogRequest&) override { return {}; }
    QString SaveFile(const FileDialogRequest&) override { return {}; }
    QString BrowseFolder(const QString&, const QString&) override { return {}; }
};

std::shared_ptr<Prompter>& slot() {
    static std::shared_ptr<Prompter> p = std::make_shared<ConsolePrompter>();
    return p;
}
} // namespace

Prompter& CurrentPrompter() { return *slot(); }
std::shared_ptr<Prompter> GetPrompter() { return slot(); }
void SetPrompter(std::shared_ptr<Prompter> p) { slot() = p ? std::move(p) : std::make_shared<ConsolePrompter>(); }

int MsgBox(const QString& prompt, int style, const QString& title) { return CurrentPrompter().MsgBox(prompt, style, title); }

QString InputBox(const QString& prompt, const QString& title, const QString& dflt) {
    return CurrentPrompter().InputBox(prompt, title, dflt);
}

void ShowErrorBox(int number, const QString& description, const QString& title, bool systemModal) {
    MsgBox(QString::number(number) + QStringLiteral("\r\n") + description,
           vbCritical | vbOKOnly | (systemModal ? vbSystemModal : 0), title);
}

bool ScriptedPrompter::take(const QString& kind, const QString& text, QString* answer) {
    if (!answers_.isEmpty() && kinds_.first() == kind) {
        *answer = answers_.takeFirst();
        kinds_.removeFirst();
        return true;
    }
    if (!allowUnexpected_) unexpected.append(kind + QStringLiteral(": ") + text);
    return false;
}

int ScriptedPrompter::MsgBox(const QString& prompt, int style, const QString& title) {
    shown.append({QStringLiteral("MsgBox"), prompt, title, style, {}, {}});
    QString a;
    if (take(QStringLiteral("MsgBox"), prompt, &a)) return a.toInt();
    return defaultAnswer(style);
}

QString ScriptedPrompter::InputBox(const QString& prompt, const QString& title, const QString& dflt) {
    shown.append({QStringLiteral("InputBox"), prompt, title, 0, {}, {}});
    QString a;
    return take(QStringLiteral("InputBox"), prompt, &a) ? a : QString();
}

QString ScriptedPrompter::OpenFile(const FileDialogRequest& r) {
    shown.append({QStringLiteral("OpenFile"), r.fileName, r.title, 0, r.filter, r.initialDir});
    QString a;
    return take(QStringLiteral("OpenFile"), r.title, &a) ? a : QString();
}

QString ScriptedPrompter::SaveFile(const FileDialogRequest& r) {
    shown.append({QStringLiteral("SaveFile"), r.fileName, r.title, 0, r.filter, r.initialDir});
    QString a;
    return take(QStringLiteral("SaveFile"), r.title, &a) ? a : QString();
}

QString ScriptedPrompter::BrowseFolder(const QString& title, const QString& startFolder) {
    shown.append({QStringLiteral("BrowseFolder"), {}, title, 0, {}, startFolder});
    QString a;
    return take(QStringLiteral("BrowseFolder"), title, &a) ? a : QString();
}

} // namespace rt
