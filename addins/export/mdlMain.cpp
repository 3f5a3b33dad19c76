/*
 * Support procedures for the export add-in, reached through the clsFso from mdlProperties. One
 * process-wide AddInValues holds the settings path and recordset options, which the export window
 * fills in and later code reads. The settings path combines the documents add-in folder with the
 * executable's base name. The other procedures build a Like pattern for names that share a stem,
 * create every missing level of a folder path, and reject export names that could not serve as a
 * folder or file name.
 */
#include "addins/export/mdlMain.h"

#include "lib/clsFso.h"
#include "lib/mdlProperties.h"

namespace Norvik {

// A function-local static, so there is one instance per process, built on first use; tests reset
// it by assigning a fresh AddInValues.
AddInValues& Values() {
    static AddInValues v;
    return v;
}

namespace mdlMain {

namespace {
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
} // namespace

QString GetIniFile() {
    clsFso& fso = mdlProperties::GetFso();
    return mdlProperties::GetComDocsAddInPath() + QLatin1Char('\\') + fso.GetBaseName(mdlProperties::GetExeName()) +
           QStringLiteral(".ini");
}

QString GetIncrementPattern(const QString& s) {
    if (s.isEmpty()) return QStringLiteral("*");
    const QChar c = s.back();
    if ((c >= u'A' && c <= u'Y') || (c >= u'a' && c <= u'y')) return s.left(s.size() - 1) + u'*';
    if (isDigit(c)) {
        qsizetype i = s.size();
        while (i > 0 && isDigit(s[i - 1])) --i;
        return s.left(i) + u'*';
    }
    return s + u'*';
}

bool CreateFolderPath(const QString& sPath, bool bFolder) {
    if (sPath.isEmpty()) return false;
    clsFso& fso = mdlProperties::GetFso();
    QString path = sPath;
    path.remove(u'"');
    const QString drive = fso.GetDriveName(path);
    if (!bFolder) {
        const QString name = fso.GetFileName(path);
        // Chopping by the name's length assumes GetFileName returns the tail of path. The trailing
        // separators are then stripped so the folder checks see a bare folder.
        path.chop(name.size());
        while (path.endsWith(u'\\') || path.endsWith(u'/')) path.chop(1);
    }
    if (path.isEmpty() || fso.FolderExists(path)) return true;
    QString rest = path.mid(drive.size());
    while (rest.startsWith(u'\\') || rest.startsWith(u'/')) rest.remove(0, 1);
    rest.replace(u'/', u'\\');
    // Building starts at the drive, so "D:\a\b" creates "D:\a" and then "D:\a\b". With no drive,
    // the first part starts the chain.
    QString level = drive;
    for (const QString& part : rest.split(u'\\', Qt::SkipEmptyParts)) {
        level = level.isEmpty() ? part : level + u'\\' + part;
        if (!fso.FolderExists(level)) fso.CreateFolder(level, true);
    }
    return true;
}

bool CreateFolderWithSubFolders(const QString& sBase, const QString& sSubFolders) {
    const QString base = sBase.trimmed();
    if (CreateFolderPath(base, true) && !sSubFolders.isEmpty()) {
        for (const QString& item : sSubFolders.split(u';')) {
            const QString sub = item.trimmed();
            if (!sub.isEmpty()) CreateFolderPath(base + u'\\' + sub, true);
        }
    }
    // True is returned whatever the folder calls return.
    return true;
}

bool IsSafeExportName(const QString& s) {
    if (s.isEmpty() || s == QLatin1String(".") || s == QLatin1String("..")) return false;
    for (QChar c : s) {
        // Rejects code points below 32 and DEL.
        if (c.unicode() < 32 || c.unicode() == 127) return false;
        if (QStringView(u"\\/:*?\"<>|").contains(c)) return false;
    }
    return true;
}

} // namespace mdlMain
} // namespace Norvik
