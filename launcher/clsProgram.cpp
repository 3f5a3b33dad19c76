#include "launcher/clsProgram.h"

#include "platform/process/Process.h"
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

// Where the first name ending in ext (any case) ends in path, from `from`:
// ext followed by a blank, a tab, a quote or the end, so that a folder such
// as "MC.exe.d" is no program file; -1 without one.
int nameEnd(const QString& path, const QString& ext, int from) {
    for (int at = rt::InStr(from + 1, path, ext, rt::Compare::Text); at > 0;
         at = rt::InStr(at + 1, path, ext, rt::Compare::Text)) {
        const int end = at - 1 + static_cast<int>(ext.size());
        if (end == path.size() || path[end] == u' ' || path[end] == u'\t' || path[end] == u'"') return end;
    }
    return -1;
}

// The program file of a Path and where the text after it begins (-1: none).
// The program name by the Windows rules when it names an ".exe"; else a
// plain path with blanks, unquoted: the text up to the first ".exe" that
// ends a name.
QString programFile(const QString& path, int* rest) {
    const QString exe = QStringLiteral(".exe");
    int end = 0;
    const QString program = proc::CommandLineProgram(path, &end);
    if (rt::TextEqual(rt::Right(program, exe.size()), exe)) {
        *rest = end;
        return rt::Trim(program);
    }
    *rest = nameEnd(path, exe, 0);
    return *rest < 0 ? QString() : unquotedTrimmed(path.left(*rest));
}
} // namespace

QString clsProgram::ExeFile() const {
    int rest = 0;
    return programFile(Path(), &rest);
}

QString clsProgram::CfgFile() const {
    const QString path = Path();
    int rest = 0;
    programFile(path, &rest);
    if (rest < 0) return {};
    const int cfg = nameEnd(path, QStringLiteral(".cfg"), rest);
    return cfg < 0 ? QString() : unquotedTrimmed(path.mid(rest, cfg - rest));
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
