#pragma once
// The add-in contract: the one creatable class `IFace` of every add-in. The
// host creates it by "<add-in name>.IFace", sets the write-only properties
// that the add-in takes (names without regard to case), calls Run and takes
// its status number. Property values live in add-in-wide state, shared by
// every IFace object of the same add-in library (the last value set wins);
// the end of an object clears what the add-in lists.
#include <QList>
#include <QString>
#include <cstdint>

#include "platform/com/Dispatch.h"
#include "platform/com/Plugin.h"
#include "platform/rt/Variant.h"

namespace addin {

// The properties a host may set.
enum class Prop { IniFile, FileName, SSDBGrid, Data, Parameter, FullFile, CSelFiles };
QString PropName(Prop p); // "IniFile", "FileName", ...

// Add-in-wide values (one set per add-in library). Objects are Nothing
// until the host sets them.
struct State {
    QString IniFile, FileName, Parameter, FullFile;
    rt::Variant SSDBGrid, Data, CSelFiles;
};
State& AddInState();

// When the common start-up step (mdlMain::AddInStartUp on the shared file
// services object) runs.
enum class StartUp { AtRun, AtCreation, None };

struct Contract {
    QString parameters;      // the Parameters text set at creation
    QList<Prop> takes;       // write-only properties, in slot order
    QList<Prop> clearsAtEnd; // cleared when the object ends
    StartUp startUp = StartUp::AtRun;
    // A contract whose end clears every property it takes.
    static Contract Standard(QString parameters, QList<Prop> takes, StartUp s = StartUp::AtRun);
};

class IFace : public com::AutoObject {
public:
    explicit IFace(Contract c);
    ~IFace() override;

    QString Parameters() const { return parameters_; }
    void SetParameters(const QString& v) { parameters_ = v; }
    bool Takes(Prop p) const { return contract_.takes.contains(p); }
    // Sets a property by name the way the host does (error 438 for a
    // property this add-in does not take).
    void SetProperty(const QString& name, const rt::Variant& value);

    // The common start-up step (when the contract runs it at Run), then DoRun.
    int32_t Run();

protected:
    virtual int32_t DoRun() = 0;

private:
    void store(Prop p, const rt::Variant& v);
    Contract contract_;
    QString parameters_;
};

// The common start-up step on the add-in's shared file services object.
void RunStartUp();

namespace detail {
// Creates the object for a plugin entry point: checks the class name, names
// the running library after the add-in, turns errors into an error number.
int CreateFor(const QString& addInName, const com::CreateRequest& req, rt::ObjectPtr& out, QString& error,
              rt::ObjectPtr (*make)());
} // namespace detail

} // namespace addin

// The plugin entry points of an add-in library: NCSUITE_ADDIN("Brekkon", Brekkon::IFace)
// serves the class "Brekkon.IFace" with objects of the given C++ class.
#define NCSUITE_ADDIN(NAME, CLASS)                                                                                               \
    NCSUITE_PLUGIN_EXPORT const char* const* NcSuiteClassNames() {                                                               \
        static const char* const names[] = {NAME ".IFace", nullptr};                                                             \
        return names;                                                                                                            \
    }                                                                                                                            \
    NCSUITE_PLUGIN_EXPORT int NcSuiteCreateObject(const com::CreateRequest& req, rt::ObjectPtr& out, QString& error) {           \
        return addin::detail::CreateFor(QStringLiteral(NAME), req, out, error,                                                   \
                                        [] { return rt::ObjectPtr(std::make_shared<CLASS>()); });                                \
    }
