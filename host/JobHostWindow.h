#pragma once
// The job manager's main window as other programs find it: class
// "ThunderRT6MDIForm", caption "MARBRIN 3.1 - <database>". Yorvane makes
// its window an owned window of it. It lists the jobs of the database in the
// columns of the host grid layout; it edits nothing.
#include <QString>
#include <QTextStream>
#include <memory>

#include "platform/ui/Form.h"

namespace ui {
class Label;
class SSDBGrid;
} // namespace ui

namespace host {

inline constexpr const char* kManagerWindowClass = "ThunderRT6MDIForm";
// "MARBRIN 3.1 - <file name of the database>".
QString ManagerWindowCaption(const QString& dbName);

class ManagerWindow : public ui::Form {
public:
    // The jobs of the database named by the host settings file; raises
    // rt::Error when it cannot be read.
    ManagerWindow(const QString& hostIniFile, const QString& dbName);
    ui::SSDBGrid* SSDBGrid1 = nullptr;
    ui::Label* StatusBar1 = nullptr;

protected:
    bool event(QEvent* e) override;

private:
    void fill(const QString& hostIniFile, const QString& dbName);
};

// jobhost window: shows the window until it is closed; the exit code.
int RunManagerWindow(const QString& hostIniFile, const QString& dbName, QTextStream& out, QTextStream& err);

} // namespace host
