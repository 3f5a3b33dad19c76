/*
 * Builds and runs a read-only window that lists the jobs of a job database. The constructor lays
 * out a grid and a status label, then fill opens the database, reads the grid layout from the host
 * settings file through HostGrid, copies the visible columns in layout order and every row as text
 * into the grid, and closes the database. setWindowClass puts an X11 class hint on the native
 * window so other programs can find it by class. RunManagerWindow needs a QApplication, shows the
 * window modeless and runs the event loop until the window closes.
 */
#include "host/JobHostWindow.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "host/HostGrid.h"
#include "host/JobHost.h"
#include "lib/mdlIniFile.h"
#include "lib/mdlProperties.h"
#include "platform/dao/Dao.h"
#include "platform/fs/PathText.h"
#include "platform/rt/Variant.h"
#include "platform/ui/Controls.h"
#include "platform/ui/FormScript.h"
#include "platform/ui/Grid.h"

namespace host {

namespace {
// Other programs find the window by its class (WM_CLASS on X11), as they
// found the job manager's own. Defined at the end, after Xlib's headers.
void setWindowClass(QWidget* w);
} // namespace

// Only the file name of dbName goes into the caption, so a database anywhere on disk gives a
// caption ending in its bare file name.
QString ManagerWindowCaption(const QString& dbName) { return QStringLiteral("MARBRIN 3.1 - ") + fs::FileName(dbName); }

ManagerWindow::ManagerWindow(const QString& hostIniFile, const QString& dbName) : ui::Form(QStringLiteral("frmManager")) {
    SetCaption(ManagerWindowCaption(dbName));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    SSDBGrid1 = new ui::SSDBGrid(this, QStringLiteral("SSDBGrid1"));
    // In add-item mode fill hands each row over as one text, with cells joined by the grid's field
    // separator.
    SSDBGrid1->SetDataMode(ui::ssDataModeAddItem);
    StatusBar1 = new ui::Label(this, QStringLiteral("StatusBar1"));
    layout->addWidget(SSDBGrid1, 1);
    layout->addWidget(StatusBar1);
    fill(hostIniFile, dbName);
    resize(900, 520);
}

void ManagerWindow::fill(const QString& hostIniFile, const QString& dbName) {
    // The settings file holds the recordset options as text; rt::Val turns it into a number, which
    // is then cast to int.
    const int options = static_cast<int>(
        rt::Val(mdlIniFile::ReadIni(hostIniFile, QStringLiteral("MARBRIN"), QStringLiteral("OpenRecordsetOptions"))));
    auto db = dao::DBEngine().OpenDatabase(dbName, false, true);
    auto jobs = HostGrid::Open(db, ReadGridLayout(hostIniFile), QStringLiteral("NCDATA"), options);
    // The shown columns of the layout in their positions.
    QList<int> shown;
    for (int c = 0; c < jobs->Cols(); ++c)
        if (jobs->ColumnInfo(c).visible) shown << c;
    // A stable sort keeps columns that share a position in index order, e.g. columns 3 and 5, both
    // at position 2, stay 3 then 5.
    std::stable_sort(shown.begin(), shown.end(),
                     [&](int a, int b) { return jobs->ColumnInfo(a).position < jobs->ColumnInfo(b).position; });
    ui::SSDBGrid& g = *SSDBGrid1;
    {
        // The guard covers only the adding of columns and rows; the column sizing below runs after
        // it ends.
        ui::RedrawOff off(g);
        for (int c : shown) {
            ui::Column& col = g.Columns().Add();
            col.SetName(jobs->ColumnName(c));
            // An empty caption in the layout falls back to the column name.
            col.SetCaption(jobs->ColumnInfo(c).caption.isEmpty() ? jobs->ColumnName(c) : jobs->ColumnInfo(c).caption);
            col.SetLocked(true);
        }
        for (int r = 0; r < jobs->Rows(); ++r) {
            QStringList cells;
            // Tabs inside a value become spaces before the join, so a cell's own tab cannot split
            // it when the separator is a tab.
            for (int c : shown) cells << CellTextOf(jobs->ValueAt(r, c)).replace(u'\t', u' ');
            g.AddItem(cells.join(g.FieldSeparator()));
        }
    }
    // Columns as wide as their captions and the first rows' texts.
    g.View()->horizontalHeader()->setResizeContentsPrecision(200);
    // With precision 200, the sizing measures each header and at most 200 rows per column.
    g.View()->resizeColumnsToContents();
    StatusBar1->SetCaption(QStringLiteral("%1 jobs in %2").arg(jobs->Rows()).arg(dbName));
    db->Close();
}

// Both a new native window id and each show set the hint again, because a recreated native window
// would not carry the earlier one.
bool ManagerWindow::event(QEvent* e) {
    // The class goes on the native window before the window manager sees it.
    if (e->type() == QEvent::WinIdChange || e->type() == QEvent::Show) setWindowClass(this);
    return ui::Form::event(e);
}

int RunManagerWindow(const QString& hostIniFile, const QString& dbName, QTextStream& out, QTextStream& err) {
    // main creates a plain QCoreApplication for other commands, so the check refuses to build
    // widgets without a GUI application.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        err << "jobhost: the window needs a display (DISPLAY) or a Qt platform (QT_QPA_PLATFORM=offscreen).\n";
        return exitUsage;
    }
    ui::InstallPrompter();
    mdlProperties::SetHostIniFile(hostIniFile);
    auto w = std::make_unique<ManagerWindow>(hostIniFile, dbName);
    // winId() inside setWindowClass creates the native window if needed, so the hint is in place
    // before ShowModeless maps it.
    setWindowClass(w.get());
    w->ShowModeless();
    // Flushed before the event loop blocks, so a caller reading out sees the caption while the
    // window is open.
    out << "Window: " << w->Caption() << "\n";
    out.flush();
    return ui::ScriptExitCode(ui::Exec());
}

} // namespace host

// Xlib's macros (None, Bool, Status...) collide with Qt's names: nothing
// of Qt's follows them.
#if __has_include(<X11/Xlib.h>)
#include <QtGui/qguiapplication_platform.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// Defined only when the Xlib headers are present; without it setWindowClass does nothing.
#define JOBHOST_HAS_XLIB 1
#endif

namespace host {
namespace {

void setWindowClass(QWidget* w) {
#ifdef JOBHOST_HAS_XLIB
    // On a non-X11 platform, such as offscreen, there is no X11 interface and the hint is skipped.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display()) return;
    // XClassHint takes non-const char pointers, so both texts live in QByteArrays whose writable
    // buffers stay valid through XSetClassHint.
    QByteArray name = QByteArrayLiteral("jobhost"), cls(kManagerWindowClass);
    XClassHint hint;
    hint.res_name = name.data();
    hint.res_class = cls.data();
    XSetClassHint(x11->display(), static_cast<::Window>(w->winId()), &hint);
    // The flush sends the hint to the server at once rather than with the next request.
    XFlush(x11->display());
#else
    (void)w;
#endif
}

} // namespace
} // namespace host
