/*
 * Detects installed CAD products from two registry families and turns them into program records,
 * and opens a document in such a program. Detection walks the release and product subkeys and
 * skips products whose executable is missing. The last digit of ProductId then picks start
 * profiles from kProfiles, each giving a key prefix, a title and a command-line option. Opening
 * tries, in turn, a window already showing the document, automation of a running instance, a drop
 * on a found window, and the record's start command. CreateAcadApp is shared outside the
 * namespace.
 */
#include "launcher/mdlAcad.h"

#include <cmath>
#include <memory>

#include "launcher/Links.h"
#include "launcher/clsApplications.h"
#include "launcher/mdlMain.h"
#include "launcher/mdlShell.h"
#include "launcher/mdlWinApi.h"
#include "lib/clsFso.h"
#include "lib/mdlProperties.h"
#include "lib/mdlRegistry.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Factory.h"
#include "platform/process/Process.h"
#include "platform/rt/Text.h"

namespace mdlAcad {

namespace {
// One start profile. Its index in kProfiles is the profile number taken by AcadAppProgramKey and
// AcadAppProgramTitle, valid from 0 to 4.
struct Profile {
    const char* option;
    const char* prefix;
    const char* title;
};
// Profile 0 adds no option. Profiles 3 and 4 share a title but differ in key prefix, so both
// records can exist side by side.
const Profile kProfiles[] = {{"", "AcLt_", "AutoCAD LT"},
                             {" /p <<VANILLA>>", "Acad_", "AutoCAD"},
                             {" /p <<ACADMPP>>", "AM_", "AutoCAD Mechanical"},
                             {" /p <<MCAD>>", "MDT_", "Mechanical Desktop"},
                             {" /p <<MCADPP>>", "MDTPP_", "Mechanical Desktop"}};

// Reads an automation property as text; errors from Get propagate to the caller.
QString text(const rt::Variant& obj, const char* member) { return rt::CStr(com::Get(obj, QString::fromLatin1(member))); }

QString regText(const QString& key, const QString& name) {
    return rt::CStr(mdlRegistry::GetRegValue(reg::Root::LocalMachine, key, name));
}
} // namespace

// For example, profile 1 and release "R16.0" give "Acad_R16.0". A profile out of range gives an
// empty key.
QString AcadAppProgramKey(int profile, const QString& release) {
    if (profile < 0 || profile > 4) return QString();
    return QString::fromLatin1(kProfiles[profile].prefix) + release;
}

QString AcadAppProgramTitle(int profile) {
    if (profile < 0 || profile > 4) return QString();
    return QString::fromLatin1(kProfiles[profile].title);
}

void AcadAppProgramAdd(clsPrograms& programs, const QString& key, const QString& title, const QString& startText) {
    auto p = std::make_shared<clsProgram>();
    p->SetKey(key);
    // The start command is the quoted executable, then any profile option, then the quoted
    // $(FullFile) placeholder.
    p->SetPath(startText + QStringLiteral(" \"$(FullFile)\""));
    p->SetWinStyle(1);
    p->SetTitle(title);
    // LT is recognised by the executable name in the path, compared case-insensitively. LT records
    // get an empty class name.
    const bool lt = rt::InStr(p->Path(), QStringLiteral("aclt.exe"), rt::Compare::Text) > 0;
    p->SetProgramType(lt ? QStringLiteral("AcLt") : QStringLiteral("Acad"));
    p->SetClassName(lt ? QString() : QStringLiteral("AutoCAD.Application"));
    // Replacing instead of adding keeps keys unique when detection is rerun over the same list.
    if (programs.IsItem(key)) programs.Remove(key);
    programs.Add(p);
}

void AcadAppDataImport(clsPrograms& programs) {
    const struct {
        const char* key;
        const char* exe;
    } families[] = {{"Software\\AutoDesk\\AutoCAD", "acad.exe"}, {"Software\\AutoDesk\\AutoCAD LT", "aclt.exe"}};
    for (const auto& family : families) {
        const QString familyKey = QString::fromLatin1(family.key);
        QStringList releases;
        int32_t n = 0;
        mdlRegistry::GetRegSubKeys(reg::Root::LocalMachine, familyKey, releases, n);
        for (const QString& release : releases) {
            QStringList products;
            mdlRegistry::GetRegSubKeys(reg::Root::LocalMachine, familyKey + u'\\' + release, products, n);
            for (const QString& product : products) {
                const QString key = familyKey + u'\\' + release + u'\\' + product;
                const QString productId = regText(key, QStringLiteral("ProductId"));
                QString folder = regText(key, QStringLiteral("AcadLocation"));
                // AcadLocation takes precedence; Location is read only when AcadLocation is empty.
                if (folder.isEmpty()) folder = regText(key, QStringLiteral("Location"));
                const QString exe = folder + u'\\' + QString::fromLatin1(family.exe);
                // Products whose executable is not on disk are skipped, so they produce no record.
                if (!mdlProperties::GetFso().FileExists(exe)) continue;
                const QString start = proc::QuoteProgram(exe);
                // An empty ID counts as '0'. A non-digit last character also counts as 0. Digit 3
                // gives profiles 1 to 4, digits 2 and 5 give profiles 1 and 2, and anything else
                // gives only profile 0.
                const QChar last = productId.isEmpty() ? QChar(u'0') : productId.back();
                const int digit = last.isDigit() ? last.digitValue() : 0;
                QList<int> chosen;
                if (digit == 3)
                    chosen = {1, 2, 3, 4};
                else if (digit == 2 || digit == 5)
                    chosen = {1, 2};
                else
                    chosen = {0};
                // Each chosen profile gives one record, keyed by that profile's prefix plus the
                // release name.
                for (int profile : chosen)
                    AcadAppProgramAdd(programs, AcadAppProgramKey(profile, release), AcadAppProgramTitle(profile),
                                      start + QString::fromLatin1(kProfiles[profile].option));
            }
        }
    }
}

void ActivateWindowByHandle(win::Handle hWnd) {
    if (hWnd > 0) mdlWinApi::ActivateWindow(hWnd);
}

bool AcadAppComDocumentOpen(const QString& className, const QString& title, const QString& document) {
    try {
        const rt::Variant app = com::GetObject(QString(), className);
        // An instance whose Caption does not contain the record's title is not used, so the caller
        // goes on to its next way.
        if (!className.isEmpty() && !title.isEmpty() && rt::InStr(text(app, "Caption"), title, rt::Compare::Text) == 0)
            return false;
        ActivateWindowByHandle(rt::CLng(com::Get(app, QStringLiteral("hWnd"))));
        // Only the whole part of the version counts; for example, a version text of 16.2 gives 16.
        // Versions below 14 are refused.
        const double major = std::floor(rt::Val(text(app, "Version")));
        if (major < 14) return false;
        // Version 14 is treated as single-document. Later versions read the SingleDocumentMode
        // preference instead.
        bool single = major == 14;
        if (!single) {
            const rt::Variant system = com::Get(com::Get(app, QStringLiteral("preferences")), QStringLiteral("System"));
            single = rt::CBool(com::Get(system, QStringLiteral("SingleDocumentMode")));
        }
        // In single-document mode the drawing replaces the active document unless that document is
        // already the drawing.
        if (single) {
            const rt::Variant active = com::Get(app, QStringLiteral("ActiveDocument"));
            if (!rt::TextEqual(text(active, "FullName"), document)) com::Call(active, QStringLiteral("Open"), {document});
            return true;
        }
        const rt::Variant docs = com::Get(app, QStringLiteral("Documents"));
        // Documents are matched by full name with TextEqual. The first match is activated; with no
        // match, the drawing is opened in the collection.
        for (const rt::Variant& doc : com::Items(docs)) {
            if (!rt::TextEqual(text(doc, "FullName"), document)) continue;
            com::Call(doc, QStringLiteral("Activate"));
            return true;
        }
        com::Call(docs, QStringLiteral("Open"), {document});
        return true;
    } catch (const std::exception&) {
        // the opener goes on with its next way
        return false;
    }
}

// Each way is tried only if the one before it failed. Without a document, the first found window
// is activated; if no window is found, the program is created by automation when its start command
// is empty, and started otherwise.
bool AcadAppDocumentOpen(clsProgram& program, const QString& document) {
    clsApplications apps;
    apps.Requery(program.Title(), program.ExeFile());
    if (!document.isEmpty()) {
        if (apps.ShowDocument(document)) return true;
        if (AcadAppComDocumentOpen(program.ClassName(), program.Title(), document)) return true;
        if (apps.OpenDocument(document)) return true;
        // A blank path leaves no start command to fall back on, so the result is false.
        if (rt::Trim(program.Path()).isEmpty()) return false;
        return mdlShell::ProgramStart(program, document) != 0;
    }
    if (apps.Count() > 0) {
        ActivateWindowByHandle(apps.Item(1)->hWnd);
        return true;
    }
    if (launcher::StartCommandWithoutDocument(program.Path()).isEmpty()) return CreateAcadApp(program.ClassName());
    return mdlShell::ProgramStart(program, QString()) != 0;
}

} // namespace mdlAcad

// True means the object was obtained, even if showing or activating it then failed.
bool CreateAcadApp(const QString& className) {
    rt::Variant app;
    try {
        app = launcher::AttachOrCreate(className);
    } catch (const std::exception& e) {
        launcher::ShowLinkError(e, QStringLiteral("CreateAcadApp"));
        return false;
    }
    try {
        com::Put(app, QStringLiteral("Visible"), true);
        mdlMain::ActivateApp(rt::CStr(com::Get(app, QStringLiteral("Caption"))), false);
        mdlAcad::ActivateWindowByHandle(rt::CLng(com::Get(app, QStringLiteral("hWnd"))));
    } catch (const std::exception&) {
        // showing it is a courtesy; the object was had
    }
    return true;
}
