/*
 * Drives the CAD program through automation calls. SwGetApplication attaches to or starts the
 * program and stores it in the file-local App(). SwConvertFile opens the source, saves it under
 * the target name and closes it again. SwConvertFiles runs SwConvertFile once per format and
 * reports failures. App() is the only state the three share, so SwConvertFile needs a successful
 * SwGetApplication first, and the Release guard in SwConvertFiles empties App() on every way out.
 */
#include "addins/converter/mdlSolidWorks.h"

#include "lib/IFace.h"
#include "lib/TrappedError.h"
#include "lib/clsFso.h"
#include "lib/mdlProperties.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Factory.h"
#include "platform/rt/Error.h"
#include "platform/rt/Prompter.h"
#include "platform/rt/Text.h"

namespace Ferrant::mdlSolidWorks {

namespace {

const QString kClass = QStringLiteral("SldWorks.Application");

// The application during one conversion.
rt::Variant& App() {
    // A function-local static, created on first use and shared by every call in this file.
    static rt::Variant app;
    return app;
}

struct Release {
    // Declared before the first assignment to App() in SwConvertFiles, so the reference is also
    // dropped on the early returns and on the exception path.
    ~Release() { App() = rt::Variant(); }
};

void report(const QString& text) {
    const QString program = lib::ProgramName();
    // The title joins the program name twice with "SwConvertFiles"; the tests expect "Ferrant /
    // Ferrant / SwConvertFiles".
    rt::MsgBox(text, rt::vbExclamation | rt::vbOKOnly, rt::ErrorTitle(program, program, QStringLiteral("SwConvertFiles")));
}

} // namespace

QString TargetFile(const QString& sSource, const QString& sFormat) {
    clsFso& fso = mdlProperties::GetFso();
    // For "D:\Parts\P1.sldprt" and "STEP": folder "D:\Parts" and base "P1" give
    // "D:\Parts\P1.STEP"; the format keeps its case.
    return fso.BuildPath(fso.GetParentFolderName(sSource), fso.GetBaseName(sSource) + u'.' + sFormat);
}

bool SwGetApplication(bool* started) {
    if (started) *started = false;
    try {
        // A running instance is tried first. Only a failed attach falls through to starting a new
        // one, and only that one is made visible and marked as started.
        App() = com::GetObject(QString(), kClass);
        com::Put(App(), QStringLiteral("UserControl"), true);
        return true;
    } catch (const std::exception&) { App() = rt::Variant(); }
    // Any failed step of the attach, the UserControl put included, clears App() before this start
    // attempt.
    try {
        App() = com::CreateObject(kClass);
        com::Put(App(), QStringLiteral("Visible"), true);
        com::Put(App(), QStringLiteral("UserControl"), true);
        if (started) *started = true;
        return true;
    } catch (const std::exception&) { App() = rt::Variant(); }
    return false;
}

bool SwConvertFile(const QString& sSource, const QString& sTarget) {
    clsFso& fso = mdlProperties::GetFso();
    // A missing source fails before any call to the CAD program.
    if (!fso.FileExists(sSource)) return false;
    const QString ext = fso.GetExtensionName(sSource).toUpper();
    rt::Variant doc;
    bool opened = true;
    if (ext == QLatin1String("SLDPRT")) {
        // Passed by reference: the call writes back into args, and the fifth element is read
        // afterwards; any non-zero value there counts as a failed open.
        com::Args args{sSource, 1, 0, QString(), 0, 0};
        doc = com::CallRef(App(), QStringLiteral("OpenDoc6"), args);
        opened = args.value(4).ToLong() == 0;
    } else {
        // SAT gets "r" and every other non-SLDPRT extension gets "10 0"; the loaded file is then
        // fetched as the active document.
        const QString how = ext == QLatin1String("SAT") ? QStringLiteral("r") : QStringLiteral("10 0");
        opened = rt::CBool(com::Call(App(), QStringLiteral("LoadFile2"), {sSource, how}));
        doc = com::Get(App(), QStringLiteral("ActiveDoc"));
    }
    // Nothing open: no document to save or to close.
    if (!opened || !doc.IsObject() || com::IsNothing(doc)) return false;
    const bool saved = rt::CBool(com::Call(doc, QStringLiteral("SaveAs2"), {sTarget, 0, true, true}));
    // The title is read before the document reference is dropped, because QuitDoc closes the
    // document by its title.
    const QString title = com::Call(doc, QStringLiteral("GetTitle")).ToString();
    doc = rt::Variant();
    com::Put(App(), QStringLiteral("UserControl"), true);
    com::Call(App(), QStringLiteral("QuitDoc"), {title});
    // A save that is reported without a file on disk still fails, and so does a file that exists
    // without a reported save.
    return saved && fso.FileExists(sTarget);
}

QStringList SwConvertFiles(const QString& sFullFile, const QString& sFormats) {
    // Returns before the CAD program is attached or started.
    if (sFormats.isEmpty()) return {};
    const QStringList formats = sFormats.split(u';');
    Release release;
    bool started = false;
    if (!SwGetApplication(&started)) {
        // When the program cannot be reached, one box is shown and every target counts as not
        // written.
        report(QStringLiteral("The CAD program (%1) cannot be started; nothing was converted.").arg(kClass));
        QStringList all;
        for (const QString& f : formats) all << TargetFile(sFullFile, f);
        return all;
    }
    QStringList missing;
    try {
        // Formats are converted in list order, each from the same source. Afterwards rt::Val reads
        // Parameter as a number, so "1", "  1" and "1.0" keep a started program running, while "",
        // "0" or "2" close it.
        for (const QString& f : formats) {
            const QString target = TargetFile(sFullFile, f);
            if (!SwConvertFile(sFullFile, target)) missing << target;
        }
        // An instance the user had open stays open.
        if (started && rt::Val(addin::AddInState().Parameter) != 1) com::Call(App(), QStringLiteral("ExitApp"));
    } catch (const std::exception& e) {
        // The targets missed before the throw are returned; the summary box and ExitApp are
        // skipped.
        lib::ShowTrappedError(e, QStringLiteral("SwConvertFiles"));
        return missing;
    }
    // One box lists all missing targets, with a note added when the source itself is absent.
    if (!missing.isEmpty())
        report(QStringLiteral("These files were not written:\r\n") + missing.join(QStringLiteral("\r\n")) +
               (mdlProperties::GetFso().FileExists(sFullFile)
                    ? QString()
                    : QStringLiteral("\r\n\r\nThe source %1 does not exist.").arg(sFullFile)));
    return missing;
}

} // namespace Ferrant::mdlSolidWorks
