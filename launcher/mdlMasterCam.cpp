/*
 * Finds installations through registry subkeys, registers one program per exe that has a cfg
 * beside it, and opens documents. Before a start, the cfg's NC folder item is pointed at the job's
 * NC folder. MasterCamAppDataImport collects each distinct Directory value and adds a record per
 * exe/cfg pair through MasterCamAppProgramAdd. MasterCamAppCfgPatch always reads from a "_ORG"
 * backup and rewrites the cfg. MasterCamAppDocumentOpen first tries a running instance and only
 * then patches and starts the program.
 */
#include "launcher/mdlMasterCam.h"

#include <QFile>
#include <cerrno>
#include <memory>

#include "launcher/Links.h"
#include "launcher/clsApplications.h"
#include "launcher/mdlAcad.h"
#include "launcher/mdlShell.h"
#include "lib/clsFso.h"
#include "lib/mdlProperties.h"
#include "lib/mdlRegistry.h"
#include "platform/fs/Files.h"
#include "platform/fs/HostPath.h"
#include "platform/fs/Rewrite.h"
#include "platform/process/Process.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

namespace mdlMasterCam {

namespace {
// The NC folder item: leading number 414 and a "? " in the line.
bool isFolderItem(const QByteArray& line) {
    int i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // Leading blanks and tabs are skipped before Val, so "  414. NC? C:\old\" reads as 414 and
    // counts as the folder item.
    return line.indexOf("? ") >= 0 && rt::Val(QString::fromLatin1(line.mid(i))) == 414.0;
}

QByteArray readAll(const QString& hostPath) {
    QFile f(hostPath);
    // An unreadable file raises errFileNotFound with the host path in its text.
    if (!f.open(QIODevice::ReadOnly))
        rt::Raise(rt::errFileNotFound, QStringLiteral("File not found: %1").arg(hostPath), QStringLiteral("mdlMasterCam"));
    return f.readAll();
}
} // namespace

void MasterCamAppFolderAdd(QStringList& folders, const QString& folder) {
    // Compared without regard to case, so the first spelling of a folder is the one kept.
    for (const QString& f : folders)
        if (rt::TextEqual(f, folder)) return;
    folders << folder;
}

void MasterCamAppProgramAdd(clsPrograms& programs, const QString& key, const QString& exeFile, const QString& cfgFile) {
    auto p = std::make_shared<clsProgram>();
    p->SetKey(key);
    p->SetProgramType(QStringLiteral("MasterCam"));
    // Quoted by the rules the Path is split by, so a blank or a tab stays in its file name.
    p->SetPath(proc::QuoteProgram(exeFile) + u' ' + proc::QuoteArgument(cfgFile) + QStringLiteral(" \"$(FullFile)\""));
    p->SetWinStyle(1);
    p->SetTitle(QString());
    p->SetClassName(QString());
    if (programs.IsItem(key)) programs.Remove(key);
    programs.Add(p);
}

void MasterCamAppDataImport(clsPrograms& programs) {
    const QString base = QStringLiteral("Software\\CNC Software, Inc.");
    QStringList keys;
    int32_t n = 0;
    mdlRegistry::GetRegSubKeys(reg::Root::LocalMachine, base, keys, n);
    QStringList folders;
    for (const QString& k : keys) {
        const QString dir =
            rt::CStr(mdlRegistry::GetRegValue(reg::Root::LocalMachine, base + u'\\' + k, QStringLiteral("Directory")));
        // Only Directory values that are set and name an existing folder are kept, each folder
        // once.
        if (!dir.isEmpty() && mdlProperties::GetFso().FolderExists(dir)) MasterCamAppFolderAdd(folders, dir);
    }
    for (const QString& folder : folders) {
        for (const QString& name : fs::FindEntries(folder, QStringLiteral("*.exe"), 0)) {
            const QString exe = folder + u'\\' + name;
            // ".exe" is replaced without regard to case, so "Mill9.EXE" gives "Mill9.cfg"; the
            // record key is the base name "Mill9".
            const QString cfg = rt::Replace(exe, QStringLiteral(".exe"), QStringLiteral(".cfg"), 1, -1, rt::Compare::Text);
            if (mdlProperties::GetFso().FileExists(cfg) && mdlProperties::GetFso().FileExists(exe))
                MasterCamAppProgramAdd(programs, mdlProperties::GetFso().GetBaseName(exe), exe, cfg);
        }
    }
}

bool MasterCamAppCfgPatch(const QString& cfgFile, const QString& ncFolder) {
    clsFso& fso = mdlProperties::GetFso();
    if (cfgFile.isEmpty() || ncFolder.isEmpty() || !fso.FileExists(cfgFile) || !fso.FolderExists(ncFolder)) return false;
    const QString backup = cfgFile + QStringLiteral("_ORG");
    // The backup is made only once and never overwritten, so every patch starts from the content
    // the cfg had first.
    const bool madeBackup = !fso.FileExists(backup);
    if (madeBackup) {
        const int32_t status = fso.CopyFile(cfgFile, backup, true, 148);
        // A non-zero copy status raises error 75 with the status in the text.
        if (status != 0)
            rt::Raise(75, QStringLiteral("The backup %1 cannot be made (%2).").arg(backup).arg(status),
                      QStringLiteral("mdlMasterCam"));
    }
    QByteArray out;
    try {
        const QByteArray source = readAll(fs::HostPath(backup));
        QList<QByteArray> lines = source.split('\n');
        // The empty piece after a final newline is dropped, so no extra line is written.
        if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
        // The NC folder is converted to ANSI bytes and always gets a trailing backslash.
        const QByteArray folder = rt::ToAnsi(ncFolder) + '\\';
        out.reserve(source.size() + folder.size() + lines.size());
        for (QByteArray line : lines) {
            if (line.endsWith('\r')) line.chop(1);
            // Everything after "? " is replaced: "414. NC? C:\old\" with the folder "D:\nc"
            // becomes "414. NC? D:\nc\".
            if (isFolderItem(line)) line = line.left(line.indexOf("? ") + 2) + folder;
            out += line;
            // Every line is written with CRLF, whatever its ending in the source.
            out += "\r\n";
        }
        // Beside it and renamed over: a failed write never leaves it cut short.
        const int err = fs::RewriteFile(fs::HostPath(cfgFile), out);
        if (err != 0)
            rt::Raise(err == EACCES || err == EPERM ? rt::errPermissionDenied : 75,
                      QStringLiteral("The configuration file %1 cannot be written: %2").arg(cfgFile, fs::RewriteErrorText(err)),
                      QStringLiteral("mdlMasterCam"));
    } catch (...) {
        // a backup made for a rewrite that did not happen goes again
        if (madeBackup) QFile::remove(fs::HostPath(backup));
        throw;
    }
    return true;
}

bool MasterCamAppDocumentOpen(clsProgram& program, const QString& document, const QString& ncFolder) {
    clsApplications apps;
    apps.Requery(program.Title(), program.ExeFile());
    if (!document.isEmpty()) {
        // When a running instance shows the document, nothing is patched or started.
        if (apps.ShowDocument(document)) return true;
        // The patch result is not checked, but an error raised by the patch reaches the caller.
        MasterCamAppCfgPatch(program.CfgFile(), ncFolder);
        if (rt::Trim(program.Path()).isEmpty()) return false;
        // A non-zero result from ProgramStart counts as success.
        return mdlShell::ProgramStart(program, document) != 0;
    }
    if (apps.Count() > 0) {
        // Without a document, a running instance only has the window of item 1 activated.
        mdlAcad::ActivateWindowByHandle(apps.Item(1)->hWnd);
        return true;
    }
    MasterCamAppCfgPatch(program.CfgFile(), ncFolder);
    // When the Path holds no start command without a document, the program is created through its
    // class name instead.
    if (launcher::StartCommandWithoutDocument(program.Path()).isEmpty()) return CreateAcadApp(program.ClassName());
    return mdlShell::ProgramStart(program, QString()) != 0;
}

} // namespace mdlMasterCam
