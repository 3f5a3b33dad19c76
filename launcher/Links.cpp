#include "launcher/Links.h"

#include "launcher/ProgramTypes.h"
#include "launcher/mdlExcel.h"
#include "launcher/mdlOutlook.h"
#include "launcher/mdlWord.h"
#include "lib/TrappedError.h"
#include "platform/com/Factory.h"
#include "platform/rt/Error.h"
#include "platform/rt/Prompter.h"

namespace launcher {

void InstallLinks() {
    ProgramTypeTable& t = ProgramTypes();
    ProgramType* word = t.Find(QStringLiteral("Word"));
    word->openDocumentArgument = mdlWord::WordAppDocumentOpen;
    word->detect = mdlWord::WordAppDataImport;
    ProgramType* excel = t.Find(QStringLiteral("Excel"));
    excel->openDocumentArgument = mdlExcel::ExcelAppDocumentOpen;
    excel->detect = mdlExcel::ExcelAppDataImport;
    t.Find(QStringLiteral("Outlook"))->openDocumentArgument = mdlOutlook::OutlookAppDocumentOpen;
}

void ShowLinkError(const std::exception& e, const QString& procedure) {
    int number = 51;
    QString description = QString::fromLocal8Bit(e.what());
    if (const auto* re = dynamic_cast<const rt::Error*>(&e)) {
        number = re->Number();
        description = re->Description();
    }
    rt::ShowErrorBox(number, description, rt::ErrorTitleBracket(lib::ProgramName(), procedure), true);
}

rt::Variant AttachOrCreate(const QString& className) {
    try {
        return com::GetObject(QString(), className);
    } catch (const rt::Error&) { return com::CreateObject(className); }
}

} // namespace launcher
