#pragma once
// Lisbrand: the transfer command ("<job>;<NC file>;<offload folder>;<ext>;
// <count>;<strip zeros>") and the batch renaming of optimised NC files
// ("/RenameFiles") in a progress window.
#include <QString>
#include <QStringList>
#include <cstdint>

#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

namespace lisbrand {

// Runs the command line; the exit code: 0, or 1 after any message or error box.
int Main(const QString& commandLine);

// The transfer command's fields, each trimmed; missing ones empty.
QStringList TransferFields(const QString& commandLine);
// The copy's base name: the last count characters of the NC file's base
// name (count 0 means 4), leading zeros removed on request (one "0" kept of
// a name made only of zeros). A negative count raises error 5.
QString TransferName(const QString& baseName, int32_t count, bool stripZeros);
int Transfer(const QString& commandLine);

// Four digits formatted "0000" as the rename test has them: the number with
// at least four digits for a name of digits only, else the name unchanged.
QString FormatBase(const QString& baseName);

class frmMain : public ui::Form {
    Q_OBJECT
public:
    frmMain();
    ui::Label* Label1[2];
    ui::ProgressBar* ProgressBar1[2];
    ui::Timer* Timer1;
    bool Busy() const { return busy_; }
    // 0 when the run ended normally, 1 after a message or error box.
    int Status() const { return status_; }
    void Timer1_Timer();

protected:
    void Form_Load() override;
    void Form_Activate() override;
    void Form_Resize() override;
    void Form_QueryUnload(int& cancel, int unloadMode) override;

private:
    bool busy_ = false;
    int status_ = 0;
};

} // namespace lisbrand
