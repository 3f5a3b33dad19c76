// Command lines by the Windows argument rules: any text splits, and a program
// name and arguments quoted and joined split back into the same.
#include "FuzzKit.h"
#include "platform/process/Process.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzkit::Scratch();
    const QString line = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList argv = proc::SplitCommandLine(line);
    if (argv.isEmpty()) return 0;
    // The program as split, and each argument as a program name: blanks,
    // tabs, trailing backslashes. A file name holds no quote.
    for (const QString& program : argv) {
        QStringList args = argv.mid(1);
        args.prepend(QString(program).remove(QLatin1Char('"')));
        const QString joined = proc::JoinCommandLine(args);
        fuzzkit::Check(proc::SplitCommandLine(joined) == args);
        fuzzkit::Check(proc::CommandLineProgram(joined) == args.first());
    }
    return 0;
}
