/*
 * Implements the add-in contract. The constructor registers the Parameters property, the Run
 * method and one write-only setter for each property the contract takes. Each setter goes through
 * store into a single State per library, and the destructor clears the properties listed in
 * clearsAtEnd. CreateFor backs the plugin entry point: it checks the class name, then builds the
 * object.
 */
#include "lib/IFace.h"

#include "lib/clsFso.h"
#include "lib/mdlMain.h"
#include "lib/mdlProperties.h"
#include "platform/rt/App.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

namespace addin {

// These texts are the dispatch names registered in the constructor; the final return is reached
// only for a value outside the enum.
QString PropName(Prop p) {
    switch (p) {
    case Prop::IniFile: return QStringLiteral("IniFile");
    case Prop::FileName: return QStringLiteral("FileName");
    case Prop::SSDBGrid: return QStringLiteral("SSDBGrid");
    case Prop::Data: return QStringLiteral("Data");
    case Prop::Parameter: return QStringLiteral("Parameter");
    case Prop::FullFile: return QStringLiteral("FullFile");
    case Prop::CSelFiles: return QStringLiteral("CSelFiles");
    }
    return {};
}

State& AddInState() {
    // A function-local static, built on the first call and shared by every IFace object in this
    // library.
    static State s;
    return s;
}

Contract Contract::Standard(QString parameters, QList<Prop> takes, StartUp s) {
    Contract c;
    c.parameters = std::move(parameters);
    c.takes = takes;
    // Standard clears exactly what it accepts, so one object's end undoes every value it could
    // have set.
    c.clearsAtEnd = takes;
    c.startUp = s;
    return c;
}

void RunStartUp() {
    try {
        mdlMain::AddInStartUp(mdlProperties::GetFso());
    } catch (...) {
        // the start-up step ignores every error
    }
}

// parameters_ reads contract_.parameters after contract_ has been built, because contract_ is
// declared first.
IFace::IFace(Contract c) : AutoObject(QStringLiteral("IFace")), contract_(std::move(c)), parameters_(contract_.parameters) {
    Property(
        QStringLiteral("Parameters"), [this](com::Args&) { return rt::Variant(parameters_); },
        [this](com::Args&, const rt::Variant& v) { parameters_ = v.ToString(); });
    Method(QStringLiteral("Run"), [this](com::Args&) { return rt::Variant::Long(Run()); });
    // The empty getter makes each property write-only; p is captured by value for each iteration.
    for (Prop p : contract_.takes) Property(PropName(p), {}, [this, p](com::Args&, const rt::Variant& v) { store(p, v); });
    // With AtCreation the step runs before the host has set any property.
    if (contract_.startUp == StartUp::AtCreation) RunStartUp();
}

IFace::~IFace() {
    parameters_.clear();
    State& s = AddInState();
    for (Prop p : contract_.clearsAtEnd) {
        switch (p) {
        case Prop::IniFile:
            s.IniFile.clear();
            // The host INI file held by mdlProperties is reset along with the state.
            mdlProperties::SetHostIniFile(QString());
            break;
        case Prop::FileName: s.FileName.clear(); break;
        case Prop::Parameter: s.Parameter.clear(); break;
        case Prop::FullFile: s.FullFile.clear(); break;
        case Prop::SSDBGrid: s.SSDBGrid = rt::Variant(); break;
        case Prop::Data: s.Data = rt::Variant(); break;
        case Prop::CSelFiles: s.CSelFiles = rt::Variant(); break;
        }
    }
}

void IFace::store(Prop p, const rt::Variant& v) {
    State& s = AddInState();
    auto object = [&]() -> rt::Variant {
        // Empty, or an object variant with no object, stores Nothing; any non-object value, such
        // as text, raises a type mismatch.
        if (v.IsEmpty() || (v.IsObject() && !v.RawObject())) return rt::Variant();
        if (!v.IsObject())
            rt::Raise(rt::errTypeMismatch, QStringLiteral("%1 takes an object").arg(PropName(p)), QStringLiteral("IFace"));
        return v;
    };
    switch (p) {
    case Prop::IniFile:
        s.IniFile = v.ToString();
        mdlProperties::SetHostIniFile(s.IniFile);
        break;
    case Prop::FileName: s.FileName = v.ToString(); break;
    case Prop::Parameter: s.Parameter = v.ToString(); break;
    case Prop::FullFile: s.FullFile = v.ToString(); break;
    case Prop::SSDBGrid: s.SSDBGrid = object(); break;
    case Prop::Data: s.Data = object(); break;
    case Prop::CSelFiles: s.CSelFiles = object(); break;
    }
}

void IFace::SetProperty(const QString& name, const rt::Variant& value) {
    // Goes through the same Put dispatch the host uses, so names are matched and rejected exactly
    // as for the host.
    com::Args args{value};
    Invoke(name, com::Kind::Put, args);
}

int32_t IFace::Run() {
    // With AtRun the start-up step runs on every Run call, not only the first.
    if (contract_.startUp == StartUp::AtRun) RunStartUp();
    return DoRun();
}

namespace detail {
int CreateFor(const QString& addInName, const com::CreateRequest& req, rt::ObjectPtr& out, QString& error,
              rt::ObjectPtr (*make)()) {
    // For addInName "Brekkon" only "Brekkon.IFace" is served; any other class name sets error text
    // and returns errCannotCreateObject.
    if (!rt::TextEqual(req.className, addInName + QStringLiteral(".IFace"))) {
        error = QStringLiteral("ActiveX component can't create object: '%1' (the library serves %2.IFace)")
                    .arg(req.className, addInName);
        return rt::errCannotCreateObject;
    }
    try {
        // Only an empty title is set, so the first add-in created in the process names it.
        if (rt::App().title.isEmpty()) rt::App().title = addInName;
        out = make();
        return 0;
    } catch (const rt::Error& e) {
        error = e.Description();
        return e.Number();
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
        return rt::errCannotCreateObject;
    }
}
} // namespace detail

} // namespace addin
