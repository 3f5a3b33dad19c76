/*
 * Describes one entry of the job manager's add-in list: the fields the schema keeps, and a
 * ClassName computed from ProgramCall that reads return by name but is never stored.
 */
#include "launcher/clsAddIn.h"

#include "lib/clsFso.h"
#include "lib/mdlMain.h"
#include "platform/rt/Text.h"

// The field entries must stay in FieldIndex order, since the accessors read by index; ClassName is
// listed only as a computed name.
const clsRecord::Schema& clsAddIn::Fields() {
    static const Schema schema({{QStringLiteral("Key"), rt::VarType::String},
                                {QStringLiteral("IsDll"), rt::VarType::Byte},
                                {QStringLiteral("ProgramCall"), rt::VarType::String},
                                {QStringLiteral("ShowInForm"), rt::VarType::Boolean},
                                {QStringLiteral("Picture"), rt::VarType::String},
                                {QStringLiteral("Extensions"), rt::VarType::String},
                                {QStringLiteral("FullFile"), rt::VarType::String},
                                {QStringLiteral("Template"), rt::VarType::String},
                                {QStringLiteral("WinStyle"), rt::VarType::Integer},
                                {QStringLiteral("CallMode"), rt::VarType::Integer}},
                               {QStringLiteral("ClassName")});
    return schema;
}

// Creates the file services and runs the add-in start-up on the first call only; later calls reuse
// them. For example, ProgramCall "C:\Tools\Mill.exe" gives "Mill.IFace".
QString clsAddIn::ClassName() const {
    if (!fso_) {
        fso_ = std::make_shared<clsFso>();
        mdlMain::AddInStartUp(*fso_);
    }
    return fso_->GetBaseName(ProgramCall()) + QStringLiteral(".IFace");
}

bool clsAddIn::ReadComputed(const QString& name, rt::Variant* out) const {
    // Only "ClassName", in any case, is answered here; false hands every other name back to the
    // base record.
    if (!rt::TextEqual(name, QStringLiteral("ClassName"))) return false;
    *out = rt::Variant(ClassName());
    return true;
}
