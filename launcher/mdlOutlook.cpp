/*
 * Builds an Outlook mail item by automation. The opener attaches to or creates the program's
 * class, then reads the job's values for the program number. With a template it fills To, CC, BCC,
 * Subject and Body through the placeholder replacer; without one it makes a blank item. The item
 * is then displayed. Any failure, whether at attaching or later, ends in the link error box under
 * the opener's name and a false result.
 */
#include "launcher/mdlOutlook.h"

#include "launcher/Links.h"
#include "platform/com/Dispatch.h"
#include "platform/rt/Text.h"

namespace mdlOutlook {

namespace {
const QString kOpener = QStringLiteral("OutlookAppDocumentOpen");
}

QString OutlookAppJobValuesReplace(const QString& text, const mdlDb::JobValueSet& values) {
    if (text.isEmpty()) return text;
    QString out = text;
    // Key after key on the text as it has become: a value holding a later
    // key's placeholder is replaced in its turn.
    for (const auto& [key, value] : values) {
        // For the key "Order" the placeholder is "$(Order)". The text compare also finds
        // "$(order)", and the replace from position 1 with count -1 covers every occurrence.
        const QString placeholder = QStringLiteral("$(") + key + u')';
        if (rt::InStr(out, placeholder, rt::Compare::Text) > 0)
            out = rt::Replace(out, placeholder, value, 1, -1, rt::Compare::Text);
    }
    return out;
}

bool OutlookAppDocumentOpen(clsProgram& program, const QString& templateFile, const QString& programNumber) {
    rt::Variant app;
    try {
        app = launcher::AttachOrCreate(program.ClassName());
    } catch (const std::exception& e) {
        launcher::ShowLinkError(e, kOpener);
        return false;
    }
    try {
        // The values are read before any item exists, so a database failure shows the box without
        // leaving a half-filled item open.
        const mdlDb::JobValueSet values = mdlDb::GetCValues(programNumber, false);
        rt::Variant item;
        if (!templateFile.isEmpty()) {
            item = com::Call(app, QStringLiteral("CreateItemFromTemplate"), {templateFile});
            for (const char* p : {"To", "CC", "BCC", "Subject", "Body"}) {
                const QString name = QString::fromLatin1(p);
                com::Put(item, name, OutlookAppJobValuesReplace(rt::CStr(com::Get(item, name)), values));
            }
        } else {
            // Type 0 is Outlook's mail item. A blank item has no placeholders, so the values read
            // above are not applied.
            item = com::Call(app, QStringLiteral("CreateItem"), {0});
        }
        com::Put(item, QStringLiteral("ReadReceiptRequested"), false);
        com::Call(item, QStringLiteral("Display"));
        return true;
    } catch (const std::exception& e) {
        launcher::ShowLinkError(e, kOpener);
        return false;
    }
}

} // namespace mdlOutlook
