#pragma once
// The base of every automation server plugin in servers/: the recorder and
// the stand-ins of outside programs. A class's server entry in the registry,
//   HKCR\CLSID\{id}\Server  LogFile, ScriptFile, StateFile, Running
// names three files that the base looks after for each server:
//
// - the log: every call on an object of the server, one line as
//     CALL Word.Application.Documents.Open("D:\Docs\A100.doc")
//     GET Word.Application.Documents("A100.doc").FormFields("Material").Name
//     PUT Excel.Application.Visible = True
//   (enumerations log as GET <object>._NewEnum);
// - the script: rules that answer a member instead of the server's model,
//     [CALL|GET|PUT] <member path> => <answer>[; &<n>=<value>]...
//   The member path matches the end of the object's path and member, without
//   regard to case, as logged or with the "(...)" index parts left out
//   ("Documents.Open", "FormFields.Result", "FormFields(""Material"").Result").
//   Answers: "text" (quotes doubled), numbers, True, False, Empty, Null,
//   Nothing, @Name (a recording object of that name), !<number> <text>
//   (raises that error). "&n=value" writes by-reference argument n (1-based).
//   Several rules for one member answer in turn, the last one repeating.
//   Lines starting with ";" or "#" are comments;
// - the state file: the instance's state as a JSON object (with "Running"),
//   so a later process attaches to it (GetObject) as to a running program.
//   Changes go through Session::Change, which rewrites the file atomically
//   under its write lock. A damaged state file raises an automation error.
//
// A server is one plugin: its model is ServerObject subclasses whose members
// are registered by name (as com::AutoObject), and its entry points come from
// NCSUITE_SERVER(classes) over a table of ServerClass. Without a state file a
// stand-in keeps its state in memory, and "Running" comes from the registry.
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

#include "platform/com/Dispatch.h"
#include "platform/com/Plugin.h"

namespace com {

// The files of a class's server entry.
struct ServerFiles {
    QString logFile;
    QString scriptFile;
    QString stateFile;
    bool running = false; // GetObject finds a running object without a state file
};

// Writes the class entries (RegisterServer) and the server entry; paths are
// stored absolute. The log and state files need not exist.
void RegisterServerClass(const QString& libraryPath, const QString& className, const ServerFiles& files);
// The server entry of a registered class (empty fields when it has none).
ServerFiles ServerFilesOf(const QString& className);
// Absolute path of a server plugin of this build (bin/Servers/<fileBase>.so).
QString ServerLibrary(const QString& fileBase);

// The error number a stand-in raises for a fault of its own (a damaged
// state file, an object whose item went away): the automation error.
inline constexpr int errAutomation = -2147467259;

namespace server {

// One connection to a server instance: its log, script rules and state.
class Session {
public:
    struct Rule {
        QString kind; // "" = any
        QString path;
        QString answer;
        QList<std::pair<int, QString>> outs;
        int used = 0;
    };

    // The session of a created or attached object of the request's class.
    static std::shared_ptr<Session> Open(const CreateRequest& req);
    // A session without registry entry (for tests of a model).
    Session(QString className, ServerFiles files);

    const QString& ClassName() const { return className_; }
    const ServerFiles& Files() const { return files_; }
    void Log(const QString& line);
    // The rule that answers a member; null when none matches.
    Rule* Match(const QString& kind, const QString& path, const QString& plainPath);

    // Whether the instance runs: its state says so, or without a state file
    // the registry's Running value.
    bool Running();
    // The current state (re-read when another process changed the file).
    QJsonObject State();
    // Read-change-write of the state under the file's write lock.
    void Change(const std::function<void(QJsonObject&)>& change);
    // Starts a new instance: the state becomes initial (with Running true).
    void Start(QJsonObject initial);

private:
    QJsonObject load();
    void store(const QJsonObject& state);

    QString className_;
    ServerFiles files_;
    QList<Rule> rules_;
    QJsonObject memory_; // without a state file
    QJsonObject cached_;
    QByteArray stamp_; // identity of the file cached_ came from
};
using SessionPtr = std::shared_ptr<Session>;

// An object name: the path as logged and the same without index parts.
struct ObjectName {
    QString path;
    QString plain;
    // A member's object: "<path>.<member>" plus "(<index>)" when given.
    ObjectName Child(const QString& member, const rt::Variant& index = {}) const;
    // An item of a collection: "<path>(<index>)".
    ObjectName At(const rt::Variant& index) const;
};

// An object of a server: every call is logged and checked against the
// script; the model's members answer the rest.
class ServerObject : public AutoObject {
public:
    ServerObject(SessionPtr session, ObjectName name);
    rt::Variant Invoke(const QString& member, Kind kind, Args& args) final;
    QList<rt::Variant> Enumerate() final;
    bool HasMember(const QString& member) const override;
    QString TypeName() const override { return name_.path; }
    const ObjectName& Name() const { return name_; }

protected:
    Session& S() { return *session_; }
    const SessionPtr& SessionRef() const { return session_; }
    // Members kept in the state under their own name: a Boolean and a text
    // that callers may set, a whole number they only read.
    void StateBool(const QString& name);
    void StateText(const QString& name);
    void StateInt(const QString& name);
    // The model's enumeration ("For Each"); error 438 unless overridden.
    virtual QList<rt::Variant> Items();
    // A member the model does not have: error 438 unless overridden.
    virtual rt::Variant Missing(const QString& member, Kind kind, Args& args);

private:
    rt::Variant answer(Session::Rule& rule, Args& args);
    SessionPtr session_;
    ObjectName name_;
};

// An object that answers every member: a rule's answer, else a recording
// object named "<object>.<member>" (the same one again for the same member),
// nothing for a PUT.
class RecordingObject : public ServerObject {
public:
    using ServerObject::ServerObject;
    bool HasMember(const QString&) const override { return true; }

protected:
    rt::Variant Missing(const QString& member, Kind kind, Args& args) override;

private:
    QHash<QString, rt::Variant> children_;
};

// One class a server plugin serves.
struct ServerClass {
    const char* className; // null: any class the library is registered under
    // The state of a new instance (CreateObject); Running is added.
    std::function<QJsonObject()> initialState;
    // The application object over a session.
    std::function<rt::ObjectPtr(const SessionPtr&)> make;
    // A program of one instance: CreateObject while it runs gives the
    // running instance instead of starting a new one.
    bool singleInstance = false;
};

// The entry points' work (NCSUITE_SERVER calls them).
const char* const* ClassNames(const ServerClass* classes, int count);
int CreateObject(const ServerClass* classes, int count, const CreateRequest& req, rt::ObjectPtr& out, QString& error);
int GetActiveObject(const ServerClass* classes, int count, const CreateRequest& req, rt::ObjectPtr& out, QString& error);

// Helpers for models that keep lists of items in their state: each item an
// object with a unique "Id".
int NewId(QJsonObject& state);
// Position of the item with the id in the list; -1 when gone.
int IndexOfId(const QJsonArray& list, int id);
// Error of an object whose item is no longer in the state.
[[noreturn]] void Disconnected(const QString& what);
// The item with the id in state[list]; Disconnected(what) when gone.
QJsonObject ItemOf(const QJsonObject& state, const QString& list, int id, const QString& what);
// Read-change-write of that item.
void ChangeItem(Session& s, const QString& list, int id, const QString& what, const std::function<void(QJsonObject&)>& change);
// The last part of a path in the suite's form (after the last \ or /).
QString FileNameOf(const QString& path);

// The text of a value as the log shows it.
QString FormatValue(const rt::Variant& v);

// A collection of the documents kept in state[key], each made into its object
// by make: Count, Item(1-based) and enumeration. Models add their Open and Add.
class StateDocuments : public ServerObject {
public:
    using Make = std::function<rt::Variant(const SessionPtr&, const ObjectName& collection, const QJsonObject& doc)>;
    StateDocuments(SessionPtr session, ObjectName name, QString key, Make make);

protected:
    QJsonArray Docs();
    rt::Variant Made(const QJsonObject& doc) { return make_(SessionRef(), Name(), doc); }
    // A new document from build (given the state, for NewId), appended and
    // made the active one (state "Active"); its object.
    rt::Variant AddDocument(const std::function<QJsonObject(QJsonObject& state)>& build);
    QList<rt::Variant> Items() override;

private:
    QString key_;
    Make make_;
};

} // namespace server
} // namespace com

// Defines the plugin's entry points for a static table of ServerClass.
#define NCSUITE_SERVER(classesFn)                                                                                                \
    NCSUITE_PLUGIN_EXPORT const char* const* NcSuiteClassNames() {                                                               \
        const auto& c = classesFn();                                                                                             \
        return com::server::ClassNames(c.data(), static_cast<int>(c.size()));                                                    \
    }                                                                                                                            \
    NCSUITE_PLUGIN_EXPORT int NcSuiteCreateObject(const com::CreateRequest& req, rt::ObjectPtr& out, QString& error) {           \
        const auto& c = classesFn();                                                                                             \
        return com::server::CreateObject(c.data(), static_cast<int>(c.size()), req, out, error);                                 \
    }                                                                                                                            \
    NCSUITE_PLUGIN_EXPORT int NcSuiteGetActiveObject(const com::CreateRequest& req, rt::ObjectPtr& out, QString& error) {        \
        const auto& c = classesFn();                                                                                             \
        return com::server::GetActiveObject(c.data(), static_cast<int>(c.size()), req, out, error);                              \
    }
