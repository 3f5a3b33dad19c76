// Dostwin.ini, the interface texts, the command line and the replacing write.
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

#include "DostwinFixture.h"
#include "compare/Main.h"
#include "compare/Settings.h"

using namespace dostwin;

using DostwinSettings = DostwinTest;

// The expected text shows the whole file being rewritten: lines are trimmed, the blank line and
// the line without '=' are dropped, and the key is matched case-insensitively as a whole name. So
// "path=old" is replaced in place as "PATH=...", while MYPATH and the value C:\PATHS stay
// untouched.
TEST_F(DostwinSettings, WriteIniKeyReplacesOnlyItsKeysLine) {
    const QString f =
        dir.Write(QStringLiteral("Dostwin.ini"), "  SECONDDIR=C:\\PATHS  \r\nx\r\n\r\npath=old\r\nMYPATH=keep\r\nOTHER=1\r\n");
    ASSERT_TRUE(WriteIniKey(f, QStringLiteral("PATH"), QStringLiteral("D:\\New")));
    EXPECT_EQ(testkit::ReadAll(f), "SECONDDIR=C:\\PATHS\r\nPATH=D:\\New\r\nMYPATH=keep\r\nOTHER=1\r\n");
    // A key not yet in the file is appended after the last line.
    ASSERT_TRUE(WriteIniKey(f, QStringLiteral("UPCASE"), QStringLiteral("1")));
    EXPECT_TRUE(testkit::ReadAll(f).endsWith("OTHER=1\r\nUPCASE=1\r\n"));
    // Any number of lines.
    for (int i = 0; i < 20; ++i) WriteIniKey(f, QStringLiteral("K%1").arg(i), QString::number(i));
    // 4 lines after the first write, 1 for UPCASE and 20 K keys give 25 CRLFs, so nothing limits
    // the line count.
    EXPECT_EQ(testkit::ReadAll(f).count("\r\n"), 25);
}

TEST_F(DostwinSettings, ReadSettingsResetsThenReadsKeysAsWritten) {
    const QString f = dir.File(QStringLiteral("Dostwin.ini"));
    // Non-default values are set first so the test can see which fields a read resets and which it
    // keeps.
    Settings s;
    s.PATH = QStringLiteral("X");
    s.FONTNAME = QStringLiteral("Y");
    s.sBlockHeader = QStringLiteral("Z");
    s.UPCASE = 1;
    // A missing file is no failure: it is created empty and the defaults apply.
    ASSERT_TRUE(ReadSettings(f, s));
    EXPECT_TRUE(QFileInfo::exists(f)); // a missing file is created empty
    EXPECT_EQ(testkit::ReadAll(f), QByteArray());
    // The string fields return to their defaults, while the integer UPCASE keeps the value set
    // before the read.
    EXPECT_EQ(s.PATH, QStringLiteral("C:\\"));
    EXPECT_EQ(s.FONTNAME, QStringLiteral(" MS Sans Serif"));
    EXPECT_EQ(s.sBlockHeader, QStringLiteral("N####"));
    EXPECT_EQ(s.UPCASE, 1); // kept

    // Keys are matched whatever their case ("path", "fontsize"), "zz" is not a number, and NCFILE
    // has an empty value.
    dir.Write(QStringLiteral("Dostwin.ini"),
              "path=/data/Jobs\r\nMYPATH=/other\r\nfontsize=20\r\nUPCASE=zz\r\n"
              "WHITESPACE=1\r\nBLOCKNR=P####\r\nCOUNTRYCODE=44\r\nNCFILE=\r\n");
    ASSERT_TRUE(ReadSettings(f, s));
    EXPECT_EQ(s.PATH, QStringLiteral("/data/Jobs"));
    EXPECT_EQ(s.FONTSIZE, QStringLiteral("20"));
    EXPECT_EQ(s.UPCASE, 1); // not a number: ignored
    EXPECT_EQ(s.WHITESPACE, 1);
    EXPECT_EQ(s.BLOCKNR, QStringLiteral("P####"));
    // Once BLOCKNR is read, sBlockHeader becomes the text before its '#' characters: "P####" gives
    // "P".
    EXPECT_EQ(s.sBlockHeader, QStringLiteral("P"));
    EXPECT_EQ(s.COUNTRYCODE, 44);
    dir.Write(QStringLiteral("Dostwin.ini"), "BLOCKNR=N\r\n");
    ASSERT_TRUE(ReadSettings(f, s));
    EXPECT_EQ(s.sBlockHeader, QString()); // no "#": no header
}

TEST_F(DostwinSettings, WriteSettingsInItsOrder) {
    const QString f = dir.File(QStringLiteral("Dostwin.ini"));
    Settings s;
    s.PATH = QStringLiteral("/a");
    s.NCFILE = 1;
    // Only these seven keys are written, in a fixed order; fields left unset are written with
    // their defaults, e.g. an empty SECONDDIR and FONTSIZE=16.
    ASSERT_TRUE(WriteSettings(f, s));
    EXPECT_EQ(testkit::ReadAll(f),
              "PATH=/a\r\nSECONDDIR=\r\nFONTNAME= MS Sans Serif\r\nFONTSIZE=16\r\nFONTBOLD=0\r\n"
              "FONTITAL=0\r\nNCFILE=1\r\n");
}

TEST_F(DostwinSettings, LanguagesByCountryCode) {
    struct L {
        int code, after;
        const char* title;
        const char* open;
        const char* status1;
    };
    // The second number is COUNTRYCODE after the call: an unknown code such as 1 is replaced by 49
    // and gets the German texts. For 34 the title and first status text are empty.
    const L langs[] = {{44, 44, "File Compare", "Open", "Compared Lines :"},
                       {1, 49, "Ruzeveveraderorovi",
                        "\xC3\x96"
                        "ffnen",
                        "Verglichene Zeilen     : "},
                       {33, 33, "Comparaison des Fichier", "Ouvrir", "Compar\xC3\xA9 Lingne"},
                       {39, 39, "Comparare di Files", "Aprire", "Linea Comparare "},
                       {34, 34, "", "Apres", ""}};
    for (const L& l : langs) {
        SCOPED_TRACE(l.code);
        Settings s;
        s.COUNTRYCODE = l.code;
        const Texts t = SetLanguageTexts(s, mdlProperties::GetResStrPath());
        EXPECT_EQ(s.COUNTRYCODE, l.after);
        EXPECT_EQ(t(29), QString::fromUtf8(l.title));
        EXPECT_EQ(t(1), QString::fromUtf8(l.open));
        EXPECT_EQ(t(27), QString::fromUtf8(l.status1));
    }
}

TEST_F(DostwinSettings, CommandLineFiles) {
    struct C {
        QStringList args;
        const char* f1;
        const char* f2;
    };
    // A single argument is split where a drive-style name "X:\" starts after a space. With two
    // spaces the first name keeps one trailing space, quotes are removed, and with no drive-style
    // second name the whole argument becomes the first file. Separate arguments are taken as
    // given.
    const C cases[] = {
        {{"C:\\a.txt D:\\b.txt"}, "C:\\a.txt", "D:\\b.txt"},
        {{"C:\\a.txt  D:\\b.txt"}, "C:\\a.txt ", "D:\\b.txt"},
        {{"\"C:\\My Files\\a.txt\" \"D:\\b.txt\""}, "C:\\My Files\\a.txt", "D:\\b.txt"},
        {{"C:\\a.txt"}, "C:\\a.txt", ""},
        {{"a.txt D:\\b.txt"}, "a.txt D:\\b.txt", ""},
        {{"/home/u/a b.nc", "/home/u/b.nc"}, "/home/u/a b.nc", "/home/u/b.nc"},
    };
    for (const C& c : cases) {
        const CommandFiles f = SplitCommandFiles(c.args);
        EXPECT_TRUE(f.given);
        EXPECT_EQ(f.file1, QString::fromUtf8(c.f1));
        EXPECT_EQ(f.file2, QString::fromUtf8(c.f2));
    }
    // No arguments at all: given is false and the program starts without files.
    EXPECT_FALSE(SplitCommandFiles({}).given);
    // The folder ends at the last separator of either kind, '/' or '\'; a bare name gives an empty
    // folder.
    EXPECT_EQ(GetFolderOfFile(QStringLiteral("C:\\x/y\\z.txt")), QStringLiteral("C:\\x/y"));
    EXPECT_EQ(GetFolderOfFile(QStringLiteral("z.txt")), QString());
}

TEST_F(DostwinSettings, StartCreatesTheSettingsFolderAndFile) {
    Session& ss = TheSession();
    // A fresh session makes the settings file, defaults to country 49 and loads the German texts.
    StartSession(ss);
    EXPECT_TRUE(QFileInfo(ss.iniFile).isFile()) << ss.iniFile.toStdString();
    EXPECT_EQ(ss.s.COUNTRYCODE, 49);
    EXPECT_EQ(ss.t(30), QStringLiteral("Datei 1 existiert nicht !"));
}

TEST_F(DostwinSettings, ReplacingWriteNeverFollowsALink) {
    const QString victim = dir.Write(QStringLiteral("victim.txt"), "precious");
    const QString link = dir.File(QStringLiteral("out.txt"));
    ASSERT_EQ(symlink(QFile::encodeName(victim).constData(), QFile::encodeName(link).constData()), 0);
    // An empty string means success: the link itself is replaced by a regular file and its target
    // is left alone.
    EXPECT_EQ(WriteFileReplacing(link, "new"), QString());
    EXPECT_EQ(testkit::ReadAll(victim), "precious");
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(testkit::ReadAll(link), "new");
    // A failure leaves the target as it was and says why.
    const QString folder = dir.Mkdir(QStringLiteral("ro"));
    const QString target = dir.Write(QStringLiteral("ro/t.txt"), "old");
    // Without write permission on the folder no file can be made beside the target. The check is
    // skipped for root, whose writes ignore these permission bits.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    if (geteuid() != 0) {
        EXPECT_FALSE(WriteFileReplacing(target, "new").isEmpty());
        EXPECT_EQ(testkit::ReadAll(target), "old");
    }
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Write access is restored first, so this failure comes only from the path being a folder.
    EXPECT_FALSE(WriteFileReplacing(folder, "x").isEmpty());
}
