#include "launcher/clsProgram.h"

#include "platform/rt/Text.h"

const clsRecord::Schema& clsProgram::Fields() {
    static const Schema schema({{QStringLiteral("Key"), rt::VarType::String},
                                {QStringLiteral("ProgramType"), rt::VarType::String},
                                {QStringLiteral("Path"), rt::VarType::String},
                                {QStringLiteral("WinStyle"), rt::VarType::Integer},
                                {QStringLiteral("Title"), rt::VarType::String},
                                {QStringLiteral("ClassName"), rt::VarType::String}},
                               {QStringLiteral("ExeFile"), QStringLiteral("CfgFile")});
    return schema;
}

namespace {
QString unquotedTrimmed(QString s) { return rt::Trim(s.remove(u'"')); }
} // namespace

QString clsProgram::ExeFile() const {
    const QString path = Path();
    const int exe = rt::InStr(path, QStringLiteral(".exe"), rt::Compare::Text);
    if (exe == 0) return {};
    return unquotedTrimmed(rt::Left(path, exe + 4));
}

QString clsProgram::CfgFile() const {
    const QString path = Path();
    const int exe = rt::InStr(path, QStringLiteral(".exe"), rt::Compare::Text);
    const int cfg = rt::InStr(path, QStringLiteral(".cfg"), rt::Compare::Text);
    if (exe == 0 || cfg == 0 || cfg < exe) return {};
    return unquotedTrimmed(rt::Mid(path, exe + 4, cfg + 4 - (exe + 4)));
}

bool clsProgram::ReadComputed(const QString& name, rt::Variant* out) const {
    if (rt::TextEqual(name, QStringLiteral("ExeFile"))) {
        *out = rt::Variant(ExeFile());
        return true;
    }
    if (rt::TextEqual(name, QStringLiteral("CfgFile"))) {
        *out = rt::Variant(CfgFile());
        return true;
    }
    return false;
}
