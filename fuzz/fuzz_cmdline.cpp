// Command lines by the Windows argument rules: any text splits, and arguments
// quoted and joined split back into the same arguments.
#include "FuzzKit.h"
#include "platform/process/Process.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzkit::Scratch();
    const QString line = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList argv = proc::SplitCommandLine(line);
    QStringList args = argv.mid(1);
    args.prepend(QStringLiteral("prog"));
    fuzzkit::Check(proc::SplitCommandLine(proc::JoinCommandLine(args)) == args);
    return 0;
}
