/*
 * Small text helpers: a default for Null variants, tidying and encoding of names used in file
 * paths, the settings file's key case rule, and a collection key test that lets no error escape.
 */
#include "lib/mdlPublic.h"

#include "lib/mdlIniFile.h"
#include "platform/fs/PathText.h"
#include "platform/rt/Text.h"

namespace mdlPublic {

rt::Variant Nz(const rt::Variant& Value, const rt::Variant& Default) { return Value.IsNull() ? Default : Value; }

QString StripBackslashes(const QString& Text) {
    QString s = Text;
    // Only a text not opening with two separators loses its leading backslashes: "\a\b\" becomes
    // "a\b", while "\\srv\x\" keeps its start and becomes "\\srv\x".
    if (!(s.size() >= 2 && fs::IsSep(s[0]) && fs::IsSep(s[1]))) {
        qsizetype i = 0;
        while (i < s.size() && s[i] == u'\\') ++i;
        s = s.mid(i);
    }
    return fs::StripTrailingSeps(s);
}

QString EncodeFileName(const QString& Text) {
    static const char16_t kChars[] = {u'\\', u'/', u':', u'*', u'?', u'"', u'<', u'>', u'|'};
    const QString t = rt::Trim(Text);
    QString out;
    out.reserve(t.size());
    for (QChar c : t) {
        bool bad = false;
        for (char16_t b : kChars)
            if (c.unicode() == b) {
                bad = true;
                break;
            }
        // Each forbidden character becomes its code: "a/b:c" gives "aChr(47)bChr(58)c".
        if (bad)
            out += QStringLiteral("Chr(%1)").arg(int(c.unicode()));
        else
            out += c;
    }
    return out;
}

QString EncodeFileNameComponent(const QString& Text) {
    QString v = EncodeFileName(Text);
    // Only a value that is exactly "." or ".." changes: ".." becomes "Chr(46)Chr(46)", while
    // "a..b" stays.
    if (v == QLatin1StringView(".") || v == QLatin1StringView("..")) v.replace(u'.', QStringLiteral("Chr(46)"));
    return v;
}

QString ConvertKeyValueCase(const QString& Key, const QString& CfgFile) {
    const QString v = mdlIniFile::ReadIni(CfgFile, QStringLiteral("MARBRIN"), QStringLiteral("KeyValueUpperAndLowerCase"));
    switch (rt::RoundToInt(rt::Val(v))) {
    case 1: return rt::UCase(Key);
    case 2: return rt::LCase(Key);
    default: return Key;
    }
}

bool CollectionItemExists(const rt::Collection& Collection, const QString& Key) noexcept {
    try {
        return Collection.Exists(Key);
    } catch (...) { return false; }
}

} // namespace mdlPublic
