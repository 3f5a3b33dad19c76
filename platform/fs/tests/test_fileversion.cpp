// The file version of Windows program files built by the test, and the
// empty text for everything that is not one or is damaged.
#include <gtest/gtest.h>

#include <QFile>

#include "PeFile.h"
#include "platform/fs/FileVersion.h"
#include "platform/testkit/TestKit.h"

namespace {

// Every case writes its bytes to the same prog.exe, replacing the previous case. FileVersionText
// must give the four fixed-version parts joined by dots, or empty text for any file it cannot read
// as a Windows program file with a valid version resource.
TEST(FileVersion, FixedFileVersionOfProgramFilesAndEmptyForAnythingElse) {
    testkit::TempDir dir;
    petest::PeOptions pe64;
    pe64.pe64 = true;
    pe64.version[0] = 10;
    pe64.version[1] = 0;
    pe64.version[2] = 19041;
    pe64.version[3] = 1;
    // widest checks that each part is read as an unsigned 16-bit value, up to 65535.
    petest::PeOptions widest;
    widest.version[0] = 65535;
    widest.version[1] = 0;
    widest.version[2] = 0;
    widest.version[3] = 65535;
    petest::PeOptions noVersion;
    noVersion.versionResource = false;
    petest::PeOptions badSignature;
    badSignature.signature = 0x12345678;
    petest::PeOptions cutSection; // the section's bytes end before the version data
    cutSection.sectionRawSize = 0x60;

    // These three start from a default PeFile and overwrite bytes at fixed offsets. The case
    // labels below name the damage each one is built for.
    QByteArray farHeader = petest::PeFile();
    petest::put32(farHeader, 0x3C, 0x7FFFFFF0);
    QByteArray noPe = petest::PeFile();
    noPe[0x40] = 'X';
    QByteArray badKey = petest::PeFile();
    badKey[0x200 + 0x58 + 6] = 'W';

    struct Case {
        const char* what;
        QByteArray bytes;
        const char* version;
    } cases[] = {
        {"32-bit program", petest::PeFile(), "1.2.3.4"},
        {"64-bit program", petest::PeFile(pe64), "10.0.19041.1"},
        {"whole 16-bit parts", petest::PeFile(widest), "65535.0.0.65535"},
        {"no version resource", petest::PeFile(noVersion), ""},
        {"fixed info without its signature", petest::PeFile(badSignature), ""},
        {"version data beyond the section", petest::PeFile(cutSection), ""},
        {"version resource of another key", badKey, ""},
        {"cut after the headers", petest::PeFile().left(0x180), ""},
        {"PE header beyond the end", farHeader, ""},
        {"DOS program without a PE header", noPe, ""},
        {"only the DOS mark", "MZ", ""},
        {"a text", "O1234\r\nM30\r\n", ""},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        // The label names the failing case in the test output.
        SCOPED_TRACE(c.what);
        const QString file = dir.Write(QStringLiteral("prog.exe"), c.bytes);
        EXPECT_EQ(fs::FileVersionText(file), QString::fromLatin1(c.version));
    }
    // A missing file, a folder and an empty path all give empty text rather than an error.
    EXPECT_EQ(fs::FileVersionText(dir.File(QStringLiteral("none.exe"))), QString());
    EXPECT_EQ(fs::FileVersionText(dir.Mkdir(QStringLiteral("folder.exe"))), QString());
    EXPECT_EQ(fs::FileVersionText(QString()), QString());
    // a Linux program file is no Windows program file
    EXPECT_EQ(fs::FileVersionText(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))), QString());
}

} // namespace
