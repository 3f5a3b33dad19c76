/*
 * Checks the late-binding layer from end to end. It covers member lookup without regard to case on
 * host objects and collections, and how a spelling resolved once follows members added, replaced
 * and removed. It also covers creating objects from a registered plugin library and each way that
 * fails, and the recording server that logs each access and answers from a script. Tests that
 * register anything first make a temporary directory and platform settings, so registrations and
 * the registry file stay within that test.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "platform/com/Dispatch.h"
#include "platform/com/Factory.h"
#include "platform/com/Recorder.h"
#include "platform/registry/Registry.h"
#include "platform/rt/Collection.h"
#include "platform/rt/Error.h"
#include "platform/testkit/TestKit.h"
#include "platform/testkit/BuildPaths.h"

namespace {

// A host-side object for the tests: a read-write Seen property, an Answer method that returns its
// argument plus one, and a property with only a setter. It also has helpers that remove members or
// register new ones after construction.
class HostSide : public com::AutoObject {
public:
    HostSide() : AutoObject(QStringLiteral("HostSide")) {
        Property(
            QStringLiteral("Seen"), [this](com::Args&) { return rt::Variant(seen); },
            [this](com::Args&, const rt::Variant& v) { seen = v.ToString(); });
        Method(QStringLiteral("Answer"), [](com::Args& a) { return rt::Variant(com::Arg(a, 0).ToLong() + 1); });
        // An empty getter makes the property write-only: HasMember still reports it, while a Get
        // raises errNoSuchMember.
        Property(QStringLiteral("WriteOnly"), {}, [](com::Args&, const rt::Variant&) {});
    }
    void Drop(const QString& name) { RemoveMember(name); }
    // Registers Later and registers Answer a second time. The second registration replaces the
    // first, so Answer then returns -1 whatever its arguments.
    void AddLater() {
        Method(QStringLiteral("Later"), [](com::Args&) { return rt::Variant(7); });
        Method(QStringLiteral("Answer"), [](com::Args&) { return rt::Variant(-1); });
    }
    QString seen;
};

// Returns the description of a thrown rt::Error, or an empty string when f throws nothing; other
// exception types pass through.
QString errorText(const std::function<void()>& f) {
    try {
        f();
    } catch (const rt::Error& e) { return e.Description(); }
    return {};
}

} // namespace

TEST(Com, MembersByNameWithoutCaseAndErrors) {
    auto host = std::make_shared<HostSide>();
    rt::Variant o(std::static_pointer_cast<rt::Object>(host));
    // The member is written and read under different spellings of the same name.
    com::Put(o, "SEEN", "x");
    EXPECT_EQ(com::Get(o, "seen").ToString(), "x");
    EXPECT_EQ(com::Call(o, "answer", {1}).ToLong(), 2);
    EXPECT_TRUE(com::HasMember(o, "writeonly"));
    EXPECT_FALSE(com::HasMember(o, "RsData"));
    EXPECT_EQ(testkit::ErrorOf([&] { com::Get(o, "WriteOnly"); }), rt::errNoSuchMember);
    EXPECT_EQ(testkit::ErrorOf([&] { com::Get(o, "Missing"); }), rt::errNoSuchMember);
    // Answer called without its argument raises 449.
    EXPECT_EQ(testkit::ErrorOf([&] { com::Call(o, "Answer"); }), 449);
    EXPECT_EQ(testkit::ErrorOf([&] { com::Get(com::Nothing(), "x"); }), rt::errObjectNotSet);
    // A variant holding a number raises 424, a different error from the Nothing case above.
    EXPECT_EQ(testkit::ErrorOf([&] { com::Get(rt::Variant(5), "x"); }), 424);

    auto c = std::make_shared<rt::Collection>();
    rt::Variant cv(std::static_pointer_cast<rt::Object>(c));
    // Add takes the item and an optional key; the key lookup below succeeds under a different
    // case.
    com::Call(cv, "Add", {"a", "k1"});
    com::Call(cv, "add", {"b"});
    EXPECT_EQ(com::Get(cv, "Count").ToLong(), 2);
    EXPECT_EQ(com::Get(cv, "Item", {"K1"}).ToString(), "a");
    EXPECT_EQ(com::Items(cv).size(), 2);
}

TEST(Com, ASpellingOnceResolvedFollowsMembersAddedReplacedAndRemoved) {
    auto host = std::make_shared<HostSide>();
    rt::Variant o(std::static_pointer_cast<rt::Object>(host));
    // The same spellings resolve repeatedly; the steps below check that a spelling already used
    // still follows later changes to the members.
    for (const char* name : {"Answer", "ANSWER", "Answer"}) EXPECT_EQ(com::Call(o, name, {1}).ToLong(), 2);
    host->AddLater(); // members registered afterwards, one replacing "Answer"
    EXPECT_EQ(com::Call(o, "Answer").ToLong(), -1);
    EXPECT_EQ(com::Call(o, "later").ToLong(), 7);
    // Dropping by a lower-case name removes Answer under every spelling, while Later, added
    // afterwards, stays callable.
    host->Drop(QStringLiteral("answer"));
    EXPECT_EQ(testkit::ErrorOf([&] { com::Call(o, "Answer"); }), rt::errNoSuchMember);
    EXPECT_EQ(testkit::ErrorOf([&] { com::Call(o, "ANSWER"); }), rt::errNoSuchMember);
    EXPECT_EQ(com::Call(o, "Later").ToLong(), 7);
}

TEST(Com, CreateObjectThroughRegisteredPlugin) {
    testkit::TempDir dir;
    testkit::PlatformSettings ps(dir);
    // Registration returns the class names the library lists, and the path lookup finds the
    // library by a lower-case class name.
    EXPECT_EQ(com::RegisterServer(testkit::Built(TEST_PLUGIN)), QStringList({"ComTest.Thing"}));
    EXPECT_EQ(com::ServerPath("comtest.thing"), testkit::Built(TEST_PLUGIN));

    rt::Variant t = com::CreateObject("comtest.THING");
    com::Put(t, "name", "job 1");
    EXPECT_EQ(com::Get(t, "NAME").ToString(), "job 1");
    EXPECT_EQ(com::Call(t, "Twice", {21}).ToLong(), 42);

    // The two empty slots are the out arguments that Split fills; they come back only through
    // CallRef.
    com::Args args{"Machine=Laser 1", {}, {}};
    EXPECT_TRUE(com::CallRef(t, "Split", args).ToBool());
    EXPECT_EQ(args[1].ToString(), "Machine");
    EXPECT_EQ(args[2].ToString(), "Laser 1");

    // errors thrown inside the plugin reach the host as runtime errors
    EXPECT_EQ(testkit::ErrorOf([&] { com::Call(t, "Fail"); }), 1234);

    // host objects and collections cross into the plugin
    auto host = std::make_shared<HostSide>();
    auto c = std::make_shared<rt::Collection>();
    c->Add("a");
    c->Add("b");
    rt::Variant r = com::Call(
        t, "Visit",
        {rt::Variant(std::static_pointer_cast<rt::Object>(host)), rt::Variant(std::static_pointer_cast<rt::Object>(c))});
    // 42 passes through the plugin back into HostSide::Answer, which adds one.
    EXPECT_EQ(r.ToLong(), 43);
    EXPECT_EQ(host->seen, "ab");

    // Live counts the Thing objects alive in the plugin; clearing t2 releases the second one, and
    // the count drops from 2 to 1.
    EXPECT_EQ(com::Get(t, "Live").ToLong(), 1);
    rt::Variant t2 = com::CreateObject("ComTest.Thing");
    EXPECT_EQ(com::Get(t, "Live").ToLong(), 2);
    t2 = rt::Variant();
    EXPECT_EQ(com::Get(t, "Live").ToLong(), 1);
}

TEST(Com, CreateObjectFailures) {
    testkit::TempDir dir;
    testkit::PlatformSettings ps(dir);
    EXPECT_EQ(testkit::ErrorOf([] { com::CreateObject("Nobody.Class"); }), rt::errCannotCreateObject);
    EXPECT_TRUE(errorText([] { com::CreateObject("Nobody.Class"); }).contains("not registered"));

    // a library without the entry point
    com::RegisterServer(testkit::Built(NOENTRY_PLUGIN), {"No.Entry"});
    // Registering with an explicit class list succeeds without the library's list function, and
    // creation then fails naming the missing NcSuiteCreateObject. Registering without a list
    // throws.
    EXPECT_TRUE(errorText([] { com::CreateObject("No.Entry"); }).contains("NcSuiteCreateObject"));
    EXPECT_THROW(com::RegisterServer(testkit::Built(NOENTRY_PLUGIN)), rt::Error);

    // a missing library, and a bare name that must not reach the library search path
    com::RegisterServer(testkit::Built(TEST_PLUGIN), {"Gone.Class", "Bare.Class"});
    // Rewrites the InprocServer32 value under the class's key in the saved registry, so the next
    // creation reads the changed library path.
    auto setPath = [](const QString& cls, const QString& path) {
        reg::Hive h = reg::LoadRegistry();
        h.SetValue(reg::Root::ClassesRoot, com::ClassKey(cls) + "\\InprocServer32", {}, reg::StringValue(path));
        reg::SaveRegistry(h);
    };
    setPath("Gone.Class", dir.File("missing/Gone.so"));
    EXPECT_TRUE(errorText([] { com::CreateObject("Gone.Class"); }).contains("not found"));
    // A bare file name is refused with a message asking for an absolute path, so the library
    // search path is never consulted.
    setPath("Bare.Class", "libQt6Core.so.6");
    EXPECT_TRUE(errorText([] { com::CreateObject("Bare.Class"); }).contains("absolute path"));

    // a damaged registry file
    dir.Write("registry.reg", "garbage\r\n");
    // With the registry file replaced by text that is not registry data, creation raises
    // errInvalidCall.
    EXPECT_EQ(testkit::ErrorOf([] { com::CreateObject("ComTest.Thing"); }), rt::errInvalidCall);

    EXPECT_EQ(testkit::ErrorOf([] { com::GetObject("C:\\x.doc", ""); }), 432);
}

TEST(Com, RecordingServerLogsCallsAndAnswersFromScript) {
    testkit::TempDir dir;
    testkit::PlatformSettings ps(dir);
    QString log = dir.File("word.log");
    // Each rule is a verb, a path and an answer after "=>". An answer is a quoted text, a number,
    // @Doc for an object named Doc, "!n text" to raise error n, or "&2=..." to set the second
    // argument by reference. The two Count rules answer 2 and then 0, and the third call shows
    // that the last one keeps answering.
    QString script = dir.Write("word.script",
                               "; answers for the Word link\n"
                               "GET Version => \"16.0\"\n"
                               "CALL Documents.Open => @Doc\n"
                               "CALL Doc.Fields.Count => 2\n"
                               "CALL Doc.Fields.Count => 0\n"
                               "CALL GetPath => True; &2=\"C:\\Jobs\"\n"
                               "CALL Quit => !5 cannot quit\n");
    com::RegisterRecorder("Word.Application", log, script);

    rt::Variant w = com::CreateObject("Word.Application");
    EXPECT_EQ(com::Get(w, "Version").ToString(), "16.0");
    com::Put(w, "Visible", true);
    rt::Variant doc = com::Call(com::Get(w, "Documents"), "Open", {"C:\\Jobs\\A \"12\".doc", 1});
    EXPECT_EQ(com::Call(com::Get(doc, "Fields"), "Count").ToLong(), 2);
    EXPECT_EQ(com::Call(com::Get(doc, "Fields"), "Count").ToLong(), 0);
    EXPECT_EQ(com::Call(com::Get(doc, "Fields"), "Count").ToLong(), 0);
    com::Args a{"x", {}};
    EXPECT_TRUE(com::CallRef(w, "GetPath", a).ToBool());
    // &2 in the script counts from one, so it lands in a[1].
    EXPECT_EQ(a[1].ToString(), "C:\\Jobs");
    EXPECT_EQ(testkit::ErrorOf([&] { com::Call(w, "Quit"); }), 5);

    // The log has one line per access. PUT shows the value in script form, a string argument has
    // its inner quotes doubled, and members of the object answered by @Doc are logged under the
    // name Doc.
    QStringList lines = QString::fromUtf8(testkit::ReadAll(log)).split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines[0], "GET Word.Application.Version");
    EXPECT_EQ(lines[1], "PUT Word.Application.Visible = True");
    EXPECT_EQ(lines[2], "GET Word.Application.Documents");
    EXPECT_EQ(lines[3], "CALL Word.Application.Documents.Open(\"C:\\Jobs\\A \"\"12\"\".doc\", 1)");
    EXPECT_EQ(lines[4], "GET Doc.Fields");
    EXPECT_EQ(lines[5], "CALL Doc.Fields.Count()");
    EXPECT_EQ(lines.last(), "CALL Word.Application.Quit()");

    // GetObject finds a running object only when the registration says so
    EXPECT_EQ(testkit::ErrorOf([] { com::GetObject("", "Word.Application"); }), rt::errCannotCreateObject);
    // Word.Application was registered without the running flag, so GetObject cannot find it.
    // Excel.Application, registered with true as the last argument, is found, and both spellings
    // return the same object.
    com::RegisterRecorder("Excel.Application", dir.File("excel.log"), {}, true);
    rt::Variant x1 = com::GetObject("", "Excel.Application");
    rt::Variant x2 = com::GetObject("", "excel.application");
    EXPECT_EQ(x1.RawObject(), x2.RawObject());
}
