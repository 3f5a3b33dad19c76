/*
 * Exercises the process layer on a POSIX host: Windows command-line splitting and joining,
 * starting and waiting on programs without a shell, opening documents through [Associations],
 * process lookup, the one-instance lock, ShellExecute's results and its failure reports. Tests
 * build throwaway executables in a TempDir and point a PlatformSettings file at them. Their
 * scripts write to a temporary name and rename it, so a WaitUntil on the final file sees it
 * complete. A result above 32 is success throughout.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "platform/process/Process.h"
#include "platform/rt/Error.h"
#include "platform/testkit/TestKit.h"

// The cases cover backslashes kept before other characters, three backslashes before a quote
// giving one backslash and a literal quote, two before a closing quote giving one, doubled quotes
// inside quotes, an empty quoted argument and quotes in the middle of a word.
TEST(Process, SplitsByWindowsRules) {
    struct Case {
        const char* line;
        QStringList argv;
    };
    const Case cases[] = {
        {R"(prog a b)", {"prog", "a", "b"}},
        {R"("C:\Program Files\x.exe" "a b" c)", {"C:\\Program Files\\x.exe", "a b", "c"}},
        {R"(C:\x\y.exe C:\dir\ "q")", {"C:\\x\\y.exe", "C:\\dir\\", "q"}},
        {R"(p a\\\"b)", {"p", "a\\\"b"}},
        {R"(p "a\\" b)", {"p", "a\\", "b"}},
        {R"(p "a ""quoted"" b")", {"p", "a \"quoted\" b"}},
        {R"(p a\"b c)", {"p", "a\"b", "c"}},
        {R"(p "" x)", {"p", "", "x"}},
        {"  p\t a  ", {"p", "a"}},
        {R"(p -D"C:\Jobs\A 1.nc" -S2)", {"p", "-DC:\\Jobs\\A 1.nc", "-S2"}},
    };
    for (const auto& c : cases) EXPECT_EQ(proc::SplitCommandLine(c.line), c.argv) << c.line;
    // A line of only blanks gives no arguments at all, not one empty argument.
    EXPECT_TRUE(proc::SplitCommandLine("   ").isEmpty());

    // quoting is the inverse of splitting
    const QStringList args = {"plain", "with blank", "quote\"inside", "trail\\", "both \\\" x", ""};
    QStringList argv = {"prog"};
    argv += args;
    // The round trip covers an empty argument, a trailing backslash and backslashes before a
    // quote, where joining has to double the backslashes.
    EXPECT_EQ(proc::SplitCommandLine(proc::JoinCommandLine(argv)), argv);
}

// A command line built from a program and arguments parses back into them,
// whatever the program name holds that the rules can write.
TEST(Process, CommandLinesBuiltParseBackByTheWindowsRules) {
    struct Case {
        const char* program;
        const char* line; // the line built with the argument "a b"
    };
    const Case cases[] = {
        {"C:\\x\\prog.exe", "C:\\x\\prog.exe \"a b\""},
        {"C:\\Program Files\\x.exe", "\"C:\\Program Files\\x.exe\" \"a b\""},
        {"C:\\tab\there\\x.exe", "\"C:\\tab\there\\x.exe\" \"a b\""},
        {"C:\\dir\\", "C:\\dir\\ \"a b\""},
        {"C:\\my dir\\", "\"C:\\my dir\\\" \"a b\""}, // no escape before the closing quote
        {"C:\\tab\tdir\\", "\"C:\\tab\tdir\\\" \"a b\""},
        {" lead", "\" lead\" \"a b\""},
        {"", "\"\" \"a b\""},
    };
    // These arguments follow each program, so every line also tests argument quoting next to the
    // unusual program names.
    const QStringList args = {"a b", "", "trail\\", "tab\there", "q\"uote", "both \\\" x", "\\\\server\\share\\"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const QString program = QString::fromLatin1(c.program);
        EXPECT_EQ(proc::JoinCommandLine({program, "a b"}), QString::fromLatin1(c.line));
        QStringList argv = {program};
        argv += args;
        const QString line = proc::JoinCommandLine(argv);
        // SplitCommandLine has to read the first token by the program rules, where a backslash
        // never escapes a quote, or the program "C:\my dir\" would not come back.
        EXPECT_EQ(proc::SplitCommandLine(line), argv) << line.toStdString();
        // CommandLineProgram reports through end where the program ends; the character there must
        // be the blank before the arguments.
        int end = -1;
        EXPECT_EQ(proc::CommandLineProgram(line, &end), program);
        EXPECT_EQ(line.mid(end, 1), " ");
    }
    // A program name holding a quote has no form these rules can write; QuoteProgram raises the
    // error numbered 52 for it.
    EXPECT_EQ(testkit::ErrorOf([] { proc::QuoteProgram("C:\\a\"b.exe"); }), 52);
}

TEST(Process, StartsWithoutShellAndWaits) {
    testkit::TempDir dir;
    testkit::PlatformSettings ps(dir);
    QString out = dir.File("out.txt");
    // the shell here is only the program being run; its arguments stay as given
    proc::Process p;
    ASSERT_TRUE(p.Start(
        "/bin/sh", {"-c", "printf '%s|' \"$@\" > \"$0\"; echo $NCSUITE_WINDOW_STYLE >> \"$0\"", out, "a;b", "$(x) `y`", "c d"},
        proc::vbHide));
    ASSERT_TRUE(p.Wait(60000));
    EXPECT_EQ(p.ExitCode(), 0);
    // printf writes each argument followed by '|', then echo appends the style variable, so the
    // metacharacters in 'a;b' and '$(x) `y`' must arrive untouched for this text to match.
    EXPECT_EQ(testkit::ReadAll(out), "a;b|$(x) `y`|c d|0\n");

    bool timedOut = false;
    // ShellAndWait splits the line by the Windows rules and returns the program's exit code;
    // timedOut stays false because the program ends within the wait.
    EXPECT_EQ(proc::ShellAndWait("/bin/sh -c \"exit 7\"", proc::vbNormalFocus, 60000, &timedOut), 7);
    EXPECT_FALSE(timedOut);

    proc::Process slow;
    ASSERT_TRUE(slow.StartCommandLine("/bin/sleep 600"));
    // Wait returns false when the time runs out with the program still running; Kill then ends it.
    EXPECT_FALSE(slow.Wait(100));
    EXPECT_TRUE(slow.Running());
    slow.Kill();
    EXPECT_FALSE(slow.Running());

    proc::Process missing;
    // A missing program fails to start and leaves error text, while Shell raises the error
    // numbered 53 instead of returning.
    EXPECT_FALSE(missing.StartCommandLine(dir.File("nothing.exe") + " x"));
    EXPECT_FALSE(missing.ErrorText().isEmpty());
    try {
        proc::Shell("\"" + dir.File("nothing.exe") + "\"");
        FAIL();
    } catch (const rt::Error& e) { EXPECT_EQ(e.Number(), 53); }

    // "x.exe" falls back to "x"
    QString tool = dir.Write("bin/tool", "#!/bin/sh\nexit 3\n");
    QFile::setPermissions(tool, QFile::permissions(tool) | QFileDevice::ExeOwner);
    // tool.exe does not exist, so the start finds the script named tool and returns its exit code
    // 3.
    EXPECT_EQ(proc::ShellAndWait(tool + ".exe", proc::vbHide, 60000), 3);
}

TEST(Process, OpenWithAssociatedProgram) {
    testkit::TempDir dir;
    QString out = dir.File("opened.txt");
    // written whole, then renamed into place: once it is there, it is complete
    QString opener =
        dir.Write("bin/opener", ("#!/bin/sh\necho \"$1\" > " + out + ".new && mv " + out + ".new " + out + "\n").toUtf8());
    QFile::setPermissions(opener, QFile::permissions(opener) | QFileDevice::ExeOwner);
    // The association's %1 becomes the document path; quoting it keeps the blank in 'a b.pdf'
    // inside one argument, so the opener's $1 is the whole path.
    testkit::PlatformSettings ps(dir, "[Associations]\n.pdf=" + opener + " \"%1\"\n");
    QString doc = dir.Write("docs/a b.pdf", "x");
    EXPECT_GT(proc::OpenWithAssociated(doc), 32);
    EXPECT_TRUE(testkit::WaitUntil([&] { return QFile::exists(out); }));
    EXPECT_EQ(testkit::ReadAll(out), (doc + "\n").toUtf8());
    // A missing file whose folder exists gives 2; a missing folder gives 3.
    EXPECT_EQ(proc::OpenWithAssociated(dir.File("docs/missing.pdf")), 2);
    EXPECT_EQ(proc::OpenWithAssociated(dir.File("nodir/missing.pdf")), 3);
}

TEST(Process, ProcessListAndSingleInstance) {
    proc::Process p;
    ASSERT_TRUE(p.Start("/bin/sleep", {"600"}));
    EXPECT_TRUE(proc::ProcessExists(p.Pid()));
    bool found = false;
    // The lookup uses the name 'SLEEP.exe' and still has to find /bin/sleep.
    for (const auto& i : proc::FindProcesses("SLEEP.exe")) found = found || i.pid == p.Pid();
    EXPECT_TRUE(found);
    p.Kill();

    // Two objects with the same name in one process still exclude each other: the second Acquire
    // fails while the first holds.
    proc::SingleInstance a("test.instance"), b("test.instance");
    EXPECT_TRUE(a.Acquire());
    EXPECT_FALSE(b.Acquire());
}

TEST(Process, ShellExecuteStartsProgramsAndOpensDocuments) {
    testkit::TempDir dir;
    const QString log = dir.File("log.txt");
    // records its arguments and the window-style hint, one per line, and
    // renames the whole record into place
    const QString recorder = dir.Write("bin dir/rec", ("#!/bin/sh\n{ for a in \"$@\"; do echo \"[$a]\"; done; "
                                                       "echo \"style $NCSUITE_WINDOW_STYLE\"; } > '" +
                                                       log + ".new' && mv '" + log + ".new' '" + log + "'\n")
                                                          .toUtf8());
    QFile::setPermissions(recorder, QFile::permissions(recorder) | QFileDevice::ExeOwner);
    // The [Drives] entry maps C: to the temp folder, so 'C:\bin dir\rec.exe' reaches the recorder;
    // the association quotes the recorder's path because its folder holds a blank.
    testkit::PlatformSettings ps(dir, "[Drives]\nC=" + dir.Path() + "\n[Associations]\n.dwg=\"" + recorder + "\" --doc %1\n");
    auto waitLog = [&] {
        EXPECT_TRUE(testkit::WaitUntil([&] { return QFile::exists(log); }));
        const QByteArray text = testkit::ReadAll(log);
        QFile::remove(log);
        return text;
    };

    // a program (named the Windows way) with an argument text split by the Windows rules
    EXPECT_EQ(proc::ShellExecute("open", "C:\\bin dir\\rec.exe", "a \"b c\" d\\\"e", "", 7), 42);
    EXPECT_EQ(waitLog(), "[a]\n[b c]\n[d\"e]\nstyle 6\n");
    // An empty operation counts as open, and a host path works as well as a Windows one.
    EXPECT_EQ(proc::ShellExecute("", recorder, "", "", 3), 42);
    EXPECT_EQ(waitLog(), "style 3\n");

    // a document through its association; the parameters do not go to the associated program
    const QString doc = dir.Write("jobs/a 1.dwg", "x");
    // The verb 'Open' is accepted in another case than 'open'.
    EXPECT_EQ(proc::ShellExecute("Open", "C:\\jobs\\a 1.dwg", "ignored", "", 1), 42);
    EXPECT_EQ(waitLog(), ("[--doc]\n[" + doc + "]\nstyle 1\n").toUtf8());

    struct Case {
        const char* operation;
        QString file;
        int result;
    };
    // A folder with the verb explore also gives 31, and a file whose extension has no association
    // gives 2, like a missing file.
    const Case cases[] = {
        {"print", doc, 31}, // no other verb is associated
        {"explore", dir.Path(), 31},
        {"open", dir.File("jobs/missing.dwg"), 2},
        {"open", dir.File("nojobs/missing.dwg"), 3},
        {"open", dir.File("jobs/a.unknown"), 2},
        {"open", "", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(proc::ShellExecute(c.operation, c.file, "", "", 1), c.result) << c.operation << " " << qPrintable(c.file);
}

TEST(Process, DetachedStartsAreReapedAndFailuresReported) {
    // Reads the state letter from /proc/<pid>/stat, which follows the last ')' and a blank because
    // the command name may hold parentheses; 'gone' once the entry no longer exists.
    auto state = [](qint64 pid) {
        QFile stat(QString("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) return QByteArray("gone");
        const QByteArray text = stat.readAll();
        return text.mid(text.lastIndexOf(')') + 2, 1);
    };
    const qint64 first = proc::StartDetached("/bin/true", {"a b"}, proc::vbHide);
    ASSERT_GT(first, 0);
    // The first child has to have ended, as a zombie or already reaped, before the next start can
    // show the reaping.
    ASSERT_TRUE(testkit::WaitUntil([&] { return state(first) == "Z" || state(first) == "gone"; }));
    // the next start reaps the one that ended
    const qint64 second = proc::StartDetached("/bin/sleep", {"0.2"});
    EXPECT_EQ(state(first), "gone");
    EXPECT_NE(second, first);

    testkit::TempDir dir;
    const QString notExecutable = dir.Write("plain.txt", "x");
    // A missing program, a file without execute permission and an empty name each raise their own
    // error number: 53, 75 and 5.
    EXPECT_EQ(testkit::ErrorOf([&] { proc::StartDetached(dir.File("missing"), {}); }), 53);
    EXPECT_EQ(testkit::ErrorOf([&] { proc::StartDetached(notExecutable, {}); }), 75);
    EXPECT_EQ(testkit::ErrorOf([&] { proc::StartDetached("", {}); }), 5);
}

// A document whose program fails names the file, the program tried, what
// went wrong and the setting that chooses another, and the run is told it
// failed; an opener that works, or still works when the wait ends, opened it.
TEST(Process, AFailedOpenerIsNamedWithTheSettingThatChoosesAnother) {
    testkit::TempDir dir;
    testkit::SearchPath path(dir);
    testkit::ScriptedPrompterScope prompter;
    const QString doc = dir.Write("docs/a b.pdf", "x");
    const QString plain = dir.Write("bin/plain", "x");
    const QString opened = dir.File("opened.txt");
    struct Case {
        const char* name;
        QString associations; // lines of [Associations]
        QByteArray xdgOpen;   // its script on PATH; none when empty
        int result;
        QString program, what, setting;
    };
    const Case cases[] = {
        {"no xdg-open on PATH", "", "", 31, "xdg-open",
         "\"xdg-open\" was not found on PATH (Debian's package xdg-utils installs it).", "[Associations] .pdf"},
        {"xdg-open finds no program", "", "exit 4", 31, "xdg-open",
         "\"xdg-open\" found no program that opens the file (exit code 4).", "[Associations] .pdf"},
        {"xdg-open finds no desktop tool", "", "exit 3", 31, "xdg-open",
         "\"xdg-open\" found no tool of the desktop to open files with (exit code 3).", "[Associations] .pdf"},
        {"xdg-open fails otherwise", "", "exit 1", 8, "xdg-open", "\"xdg-open\" failed (exit code 1).", "[Associations] .pdf"},
        {"the extension's program is missing", ".pdf=/nonexistent/okular \"%1\"", "exit 0", 31, "/nonexistent/okular",
         "\"/nonexistent/okular\" was not found.", "[Associations] .pdf"},
        {"any extension's program is not on PATH", ".*=okular-nowhere %1", "exit 0", 31, "okular-nowhere",
         "\"okular-nowhere\" was not found on PATH.", "[Associations] .*"},
        {"the program is no executable file", ".pdf=\"" + plain + "\"", "exit 0", 31, plain,
         "\"" + plain + "\" is no executable file.", "[Associations] .pdf"},
        {"xdg-open opens it", "", "echo \"$1\" > '" + opened.toUtf8() + "'", 42, {}, {}, {}},
        // still at work when the wait ends: it has the file
        {"xdg-open still at work", "", "while [ ! -e \"$0.go\" ]; do sleep 0.05; done; : > \"$0.done\"", 42, {}, {}, {}},
    };
    // Each case sets the association lines and an xdg-open script on the search path, then checks
    // the OpenFailure fields, its text with the default heading and with a given one, and that the
    // prompter received exactly that text once.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::PlatformSettings ps(dir, "[Associations]\n" + c.associations + "\n");
        // The previous case's xdg-open is removed first, so a case without a script finds none on
        // PATH.
        QFile::remove(path.Folder() + "/xdg-open");
        if (!c.xdgOpen.isEmpty()) path.Program("xdg-open", c.xdgOpen);
        prompter->runFailures.clear();
        proc::OpenFailure f;
        EXPECT_EQ(proc::ShellExecute("open", doc, "", "", 1, &f), c.result);
        // A success leaves the OpenFailure empty and reports nothing to the prompter.
        if (c.result > 32) {
            EXPECT_FALSE(f.Failed()) << f.Text().toStdString();
            EXPECT_TRUE(prompter->runFailures.isEmpty());
            continue;
        }
        EXPECT_EQ(f.program, c.program);
        EXPECT_EQ(f.what, c.what);
        EXPECT_EQ(f.setting, c.setting);
        // After the heading come the document, what went wrong, and the setting together with the
        // settings file that would choose another program.
        const QString rest = doc + "\n" + c.what + "\n" + c.setting + " in " + ps.File() + " chooses another program.";
        EXPECT_EQ(f.Text(), "No program opened the file\n" + rest);
        EXPECT_EQ(f.Text("Datei ist nicht Assizoiert"), "Datei ist nicht Assizoiert\n" + rest);
        EXPECT_EQ(prompter->runFailures, QStringList{f.Text()});
    }
    // Only the case 'xdg-open opens it' writes this file, with the document path.
    EXPECT_EQ(testkit::ReadAll(opened), (doc + "\n").toUtf8());
    // Creating the .go file lets the still-waiting script of the last case finish and write its
    // .done marker.
    dir.Write("search-path/xdg-open.go", "");
    EXPECT_TRUE(testkit::WaitUntil([&] { return QFile::exists(path.Folder() + "/xdg-open.done"); }));
    // no program was tried: nothing to name
    proc::OpenFailure f;
    EXPECT_EQ(proc::ShellExecute("open", dir.File("docs/missing.pdf"), "", "", 1, &f), 2);
    // A verb other than open returns before any program is tried, so f stays empty as well.
    EXPECT_EQ(proc::ShellExecute("print", doc, "", "", 1, &f), 31);
    EXPECT_FALSE(f.Failed());
    EXPECT_TRUE(prompter->runFailures.isEmpty());
}
