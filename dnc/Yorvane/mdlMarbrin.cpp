/*
 * Reads three things for the job manager: the NC program name from the first field of an NC file,
 * a window style number from a Variant, and the DNC date in the jobs database. GetNcProgramName
 * opens the file and leaves the field parsing to firstField, which raises error 75 when a read
 * fails. UpdateDncDate opens the current database and runs one UPDATE with the module's recordset
 * options.
 */
#include "dnc/Yorvane/mdlMarbrin.h"

#include <QFile>

#include "dnc/Yorvane/YorvaneMain.h"
#include "platform/dao/Dao.h"
#include "platform/fs/HostPath.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

namespace yorvane {

namespace {

// The data file field rules: a field ends at a comma or a line end, leading
// blanks are skipped, a field opened by a double quote runs to the closing one.
QString firstField(QFile& f, const QString& named) {
    while (!f.atEnd()) {
        // Reads at most 64 KiB per call, so a longer line arrives in pieces, and each piece is
        // parsed as a line of its own.
        QByteArray raw = f.readLine(64 * 1024);
        if (f.error() != QFileDevice::NoError) break;
        const QString line = rt::FromAnsi(raw);
        int i = 0;
        const int n = static_cast<int>(line.size());
        while (i < n) {
            while (i < n && (line[i] == u' ' || line[i] == u'\t')) ++i;
            QString field;
            if (i < n && line[i] == u'"') {
                ++i;
                while (i < n && line[i] != u'"' && line[i] != u'\r' && line[i] != u'\n') field += line[i++];
                while (i < n && line[i] != u',' && line[i] != u'\r' && line[i] != u'\n') ++i;
            } else {
                while (i < n && line[i] != u',' && line[i] != u'\r' && line[i] != u'\n') field += line[i++];
                // Only unquoted fields lose their trailing blanks; a quoted field keeps them.
                field = rt::RTrim(field);
            }
            // Empty fields are skipped, so the line ',,  N10 G0' gives 'N10 G0' and the program
            // name '10'.
            if (!field.isEmpty()) return field;
            if (i < n && line[i] == u',') {
                ++i;
                continue;
            }
            break;
        }
    }
    // A read error stops the scan and is raised here instead of returning empty.
    if (f.error() != QFileDevice::NoError)
        rt::Raise(rt::errPathFileAccess, QStringLiteral("'%1': %2").arg(named, f.errorString()));
    return {};
}

} // namespace

QString GetNcProgramName(const QString& file) {
    QFile f(fs::HostPath(file));
    if (!f.open(QIODevice::ReadOnly)) rt::Raise(rt::errPathFileAccess, QStringLiteral("'%1': %2").arg(file, f.errorString()));
    const QString field = firstField(f, file);
    if (field.isEmpty()) return {};
    const QString word = field.section(u' ', 0, 0, QString::SectionSkipEmpty);
    return word.mid(1);
}

int16_t GetShellWindowStyle(const rt::Variant& value) {
    if (value.IsNull() || value.IsEmpty()) return 0;
    // A number outside the listed cases, such as "5", falls to the default and gives 1.
    const int16_t style = rt::RoundToInt(rt::Val(value.ToString()));
    switch (style) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 6: return style;
    default: return 1;
    }
}

void UpdateDncDate(const QString& fileName) {
    auto db = dao::DBEngine().OpenDatabase(GetDbNameCurrent());
    struct Closer {
        dao::Database* d;
        ~Closer() { d->Close(); }
    } closer{db.get()};
    db->Execute(QStringLiteral("UPDATE DATA SET DNCDATE = Now() WHERE FILENAME = ?"), {fileName}, GetOpenRecordsetOptions());
}

} // namespace yorvane
