// A plugin serving "ComTest.Thing" for the late-binding tests.
#include <memory>

#include "platform/com/Dispatch.h"
#include "platform/com/Plugin.h"
#include "platform/rt/Collection.h"
#include "platform/rt/Error.h"

namespace {

// One counter for all Thing objects in this library, raised in the constructor and lowered in the
// destructor. The Live property reports it, so a test can see when the host's last reference goes
// and the object is destroyed.
int& liveCount() {
    static int n = 0;
    return n;
}

class Thing : public com::AutoObject {
public:
    Thing() : AutoObject(QStringLiteral("Thing")) {
        ++liveCount();
        Property(
            QStringLiteral("Name"), [this](com::Args&) { return rt::Variant(name_); },
            [this](com::Args&, const rt::Variant& v) { name_ = v.ToString(); });
        Method(QStringLiteral("Twice"), [](com::Args& a) { return rt::Variant(com::Arg(a, 0).ToLong() * 2); });
        // by-reference out argument: Split(text, left, right)
        Method(QStringLiteral("Split"), [](com::Args& a) {
            // Split needs three arguments: a[1] and a[2] are out values, which reach the caller
            // only through a by-reference call. "Machine=Laser 1" splits at the first '=' into
            // "Machine" and "Laser 1". Without an '=' it returns false and leaves both untouched.
            QString t = com::Arg(a, 0).ToString();
            int p = t.indexOf(QLatin1Char('='));
            if (p < 0) return rt::Variant(false);
            a[1] = t.left(p);
            a[2] = t.mid(p + 1);
            return rt::Variant(true);
        });
        Method(QStringLiteral("Fail"),
               [](com::Args&) -> rt::Variant { rt::Raise(1234, QStringLiteral("failed inside"), QStringLiteral("Thing")); });
        // calls back into an object of the host and enumerates a host collection
        Method(QStringLiteral("Visit"), [](com::Args& a) {
            rt::Variant host = com::Arg(a, 0);
            QString joined;
            // Every item of the host's collection is read through com::Items and the texts are
            // joined, so items "a" and "b" give "ab". The result of the host's Answer(42) is
            // returned as it comes back.
            for (const rt::Variant& item : com::Items(com::Arg(a, 1))) joined += item.ToString();
            com::Put(host, QStringLiteral("seen"), joined);
            return com::Call(host, QStringLiteral("Answer"), {42});
        });
        Property(QStringLiteral("Live"), [](com::Args&) { return rt::Variant(liveCount()); });
    }
    ~Thing() override { --liveCount(); }

private:
    QString name_;
};

} // namespace

// The class-name list ends with nullptr, which marks its end for the reader.
NCSUITE_PLUGIN_EXPORT const char* const* NcSuiteClassNames() {
    static const char* const names[] = {"ComTest.Thing", nullptr};
    return names;
}

NCSUITE_PLUGIN_EXPORT int NcSuiteCreateObject(const com::CreateRequest& req, rt::ObjectPtr& out, QString& error) {
    // The class name is compared without regard to case. For any other name, error gets the text,
    // out is left unset and errCannotCreateObject is returned.
    if (req.className.compare(QStringLiteral("ComTest.Thing"), Qt::CaseInsensitive) != 0) {
        error = QStringLiteral("unknown class %1").arg(req.className);
        return rt::errCannotCreateObject;
    }
    out = std::make_shared<Thing>();
    return 0;
}
