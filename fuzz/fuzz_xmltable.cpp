// XML table files: any file reads without harm; a table written into a file
// that takes the write reads back as written.
#include "FuzzKit.h"
#include "lib/clsLocalCalls.h"
#include "lib/mdlXml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString file = fuzzkit::WriteInput(QStringLiteral("t.xml"), data, size);
    clsLocalCalls read;
    mdlXml::XmlReadTable(file, QStringLiteral("M1_LocalCalls"), read);
    clsLocalCalls calls;
    calls.SetValue(1, QStringLiteral("TorvoCall"), QStringLiteral("torvo \"a\r\nb\" <&>"));
    calls.SetValue(2, QStringLiteral("DfltNestGap"), QStringLiteral("2.5"));
    if (mdlXml::XmlWriteTable(file, QStringLiteral("Fuzz"), calls)) {
        clsLocalCalls back;
        fuzzkit::Check(mdlXml::XmlReadTable(file, QStringLiteral("Fuzz"), back));
        fuzzkit::Check(back.Count() == 2);
        fuzzkit::Check(back.Value(1, QStringLiteral("TorvoCall")) == calls.Value(1, QStringLiteral("TorvoCall")));
    }
    return 0;
}
