// A small add-in that shows the contract: it takes every property, reports
// what it sees to a file, and answers with the status its Parameter asks for
// ("/Status=<n>"; "/Throw" fails the call; "/Ask" shows a window whose OK asks
// before it ends with the answer as the status).
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>

#include "lib/IFace.h"
#include "lib/clsFso.h"
#include "lib/mdlProperties.h"
#include "platform/com/Dispatch.h"
#include "platform/fs/HostPath.h"
#include "platform/rt/Error.h"
#include "platform/rt/Prompter.h"
#include "platform/rt/Text.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

namespace TestAddIn {

using addin::Prop;

// Modal window for the "/Ask" run. Its OK button first saves a screenshot when NCSUITE_SCREENSHOTS
// names a folder, then asks a Yes/No question built from the typed text, keeps the reply in answer
// and unloads the form, which ends ShowModal in DoRun.
class frmAsk : public ui::Form {
public:
    frmAsk() : ui::Form(QStringLiteral("frmAsk")) {
        SetCaption(QStringLiteral("Test add-in"));
        auto* lay = new QGridLayout(this);
        Text1 = new ui::TextBox(this, QStringLiteral("Text1"));
        auto* ok = new ui::CommandButton(this, QStringLiteral("Command1"));
        ok->SetCaption(QStringLiteral("OK"));
        lay->addWidget(Text1, 0, 0);
        lay->addWidget(ok, 0, 1);
        QObject::connect(ok, &QPushButton::clicked, [this] {
            QString shots = qEnvironmentVariable("NCSUITE_SCREENSHOTS");
            // The grab comes before the message box opens, so the picture shows the window with
            // what was typed into it.
            if (!shots.isEmpty()) grab().save(shots + QStringLiteral("/host_testaddin_ask.png"), "PNG");
            answer = rt::MsgBox(QStringLiteral("Save '%1'?").arg(Text1->Text()), rt::vbYesNo | rt::vbQuestion,
                                QStringLiteral("TestAddIn"));
            Unload();
        });
    }
    ui::TextBox* Text1;
    // Stays 0 when the window closes without OK, so such a run also ends with status 0.
    int answer = 0;
};

// The names string lists RsData, but the Prop list has no RsData entry. The tests expect jobhost
// to report RsData as skipped and the object to have no RsData member.
class IFace : public addin::IFace {
public:
    IFace()
        : addin::IFace(addin::Contract::Standard(
              QStringLiteral("IniFile;Filename;RsData;SSDBGrid;Data;Parameter;FullFile;CSelFiles"),
              {Prop::IniFile, Prop::FileName, Prop::SSDBGrid, Prop::Data, Prop::Parameter, Prop::FullFile, Prop::CSelFiles})) {}

protected:
    // Builds one key=value line per fact from the add-in state shared by every object of this
    // add-in, writes them to the report file, and then picks the status. Keys appear only for the
    // parts that are set, so a run without a grid reports no Rows, Current or Selected.
    int32_t DoRun() override {
        const addin::State& s = addin::AddInState();
        QStringList out;
        out << QStringLiteral("ExeName=") + mdlProperties::GetExeName();
        out << QStringLiteral("IniFile=") + s.IniFile << QStringLiteral("FileName=") + s.FileName
            << QStringLiteral("Parameter=") + s.Parameter << QStringLiteral("FullFile=") + s.FullFile;
        out << QStringLiteral("FsoActive=") + QString::number(mdlProperties::GetFso().FsoActive() ? 1 : 0);
        // Current is the filename cell of the grid's current row. Each selection bookmark is
        // turned back into its filename through CellText, kept in selection order and joined by
        // '|'.
        if (s.SSDBGrid.IsObject()) {
            out << QStringLiteral("Rows=") + com::Get(s.SSDBGrid, QStringLiteral("Rows")).ToString();
            rt::Variant col = com::Get(s.SSDBGrid, QStringLiteral("Columns"), {QStringLiteral("filename")});
            out << QStringLiteral("Current=") + com::Get(col, QStringLiteral("Text")).ToString();
            QStringList sel;
            for (const rt::Variant& bm : com::Items(com::Get(s.SSDBGrid, QStringLiteral("SelBookmarks"))))
                sel << com::Call(col, QStringLiteral("CellText"), {bm}).ToString();
            out << QStringLiteral("Selected=") + sel.join(QLatin1Char('|'));
        }
        if (s.Data.IsObject()) {
            rt::Variant rs = com::Get(s.Data, QStringLiteral("Recordset"));
            int n = com::Get(rs, QStringLiteral("RecordCount")).ToLong();
            out << QStringLiteral("RecordCount=") + QString::number(n);
            // Machine is read only when the recordset has records. Nz covers a Null machine value
            // before CStr turns it into text.
            if (n > 0)
                out << QStringLiteral("Machine=") +
                           rt::CStr(rt::Nz(com::Get(com::Get(rs, QStringLiteral("Fields"), {QStringLiteral("machine")}),
                                                    QStringLiteral("Value"))));
        }
        if (s.CSelFiles.IsObject()) {
            QStringList files;
            for (const rt::Variant& f : com::Items(s.CSelFiles)) files << f.ToString();
            out << QStringLiteral("SelFiles=") + files.join(QLatin1Char('|'));
        }
        // -1 means no window was shown. Any answer of 0 or more is returned at the first check
        // after the report, ahead of /Throw and /Status, so "/Ask" answered with 6 gives status 6.
        int asked = -1;
        if (rt::TextEqual(rt::Trim(s.Parameter), QStringLiteral("/Ask"))) {
            // A process with only a QCoreApplication has no display, so the window cannot be shown
            // and the call fails instead.
            if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
                rt::Raise(rt::errInvalidCall, QStringLiteral("The test add-in needs a display for /Ask"),
                          QStringLiteral("TestAddIn.IFace"));
            frmAsk f;
            f.ShowModal();
            asked = f.answer;
            out << QStringLiteral("Typed=") + f.Text1->Text();
        }
        // The environment variable wins; otherwise TestAddIn.report goes beside the ini file. With
        // neither set, no report is written, and a file that cannot be opened is skipped without
        // an error.
        QString report = qEnvironmentVariable("NCSUITE_TESTADDIN_REPORT");
        if (report.isEmpty() && !s.IniFile.isEmpty())
            report = QFileInfo(fs::HostPath(s.IniFile)).absolutePath() + QStringLiteral("/TestAddIn.report");
        if (!report.isEmpty()) {
            QFile f(report);
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                f.write((out.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        }
        if (asked >= 0) return asked;
        QString p = rt::Trim(s.Parameter);
        if (rt::TextEqual(p, QStringLiteral("/Throw")))
            rt::Raise(rt::errInvalidCall, QStringLiteral("The test add-in failed on request"), QStringLiteral("TestAddIn.IFace"));
        // mid(8) drops the eight characters of "/Status=", matched in any case after trimming. For
        // example, " /status=2 " gives Val("2") = 2.
        if (p.startsWith(QStringLiteral("/Status="), Qt::CaseInsensitive)) return static_cast<int32_t>(rt::Val(p.mid(8)));
        return 0;
    }
};

} // namespace TestAddIn

// The tests register and create this class as TestAddIn.IFace.
NCSUITE_ADDIN("TestAddIn", TestAddIn::IFace)
