// Stand-in for the SolidWorks automation server ("SldWorks.Application").
// A document is any existing file; opening it only records it in the state,
// its type as the caller passed it (1 part, 2 assembly, 3 drawing).
//
// State: Visible, hWnd, Active (id of the active document), Addins (the
// loaded add-in files) and Documents: [{Id, PathName, Title, Type,
// FrameState, Inserted: [{File, Options}], Components: [{Path, X, Y, Z}],
// Rebuilds}].
//
// Members, by object (each one a registration in the object's constructor;
// add further members there):
//   application  Visible, UserControl, Frame, GetFirstDocument, LoadAddin,
//                UnloadAddin, OpenDoc6 (errors and warnings written back),
//                ActivateDoc2 (errors written back), GetDocumentCount,
//                ActiveDoc, OpenDoc, LoadFile2, CloseDoc, QuitDoc, ExitApp
//   frame        GetHWnd
//   document     GetPathName, GetTitle, GetNext, GetType, ActiveView, SaveAs2,
//                InsertPart2 and ClearSelection2 (parts), AddComponent and
//                ForceRebuild3 (assemblies)
//   model view   FrameState
//
// After ExitApp the instance no longer runs (GetObject finds none) and every
// call on its objects raises the error of a server that is gone.
#include <QFile>
#include <QJsonArray>

#include "platform/com/Server.h"
#include "platform/fs/Files.h"
#include "platform/fs/HostPath.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

namespace {

using com::Args;
using com::server::ObjectName;
using com::server::ServerObject;
using com::server::SessionPtr;
using rt::Variant;

const QString kDocs = QStringLiteral("Documents");
const QString kActive = QStringLiteral("Active");
const QString kAddins = QStringLiteral("Addins");

// The codes the application writes into its callers' error arguments.
constexpr int kFileNotFound = 2;       // OpenDoc6
constexpr int kGenericError = 1;       // OpenDoc6: no document type
constexpr int kAlreadyOpen = 128;      // OpenDoc6 warning
constexpr int kNotActivated = 1;       // ActivateDoc2
constexpr int kAddinLoaded = 0;        // LoadAddin, UnloadAddin
constexpr int kAddinError = -1;        // LoadAddin: no such file
constexpr int kAddinAlreadyLoaded = 2; // LoadAddin
constexpr int kAddinNotLoaded = 1;     // UnloadAddin

enum DocType { Part = 1, Assembly = 2, Drawing = 3 };

// A call on an object of an instance that was ended.
void requireRunning(com::server::Session& s) {
    if (!s.Running())
        rt::Raise(-2147023174, QStringLiteral("Automation error: the remote procedure call failed; the server is not running"),
                  s.ClassName());
}

// The document type of a file LoadFile2 opens, by its extension.
int typeOfFile(const QString& file) {
    const QString ext = com::server::FileNameOf(file).section(u'.', -1);
    if (rt::TextEqual(ext, QStringLiteral("sldasm"))) return Assembly;
    if (rt::TextEqual(ext, QStringLiteral("slddrw"))) return Drawing;
    return Part;
}

// Members registered through these check first that the instance runs.
class LiveObject : public ServerObject {
public:
    using ServerObject::ServerObject;

protected:
    void Method(const QString& name, Fn fn) {
        ServerObject::Method(name, [this, fn](Args& a) {
            requireRunning(S());
            return fn(a);
        });
    }
    void Property(const QString& name, Fn get, PutFn put = {}) {
        Fn g = get ? Fn([this, get](Args& a) {
            requireRunning(S());
            return get(a);
        })
                   : Fn();
        PutFn p = put ? PutFn([this, put](Args& a, const Variant& v) {
            requireRunning(S());
            put(a, v);
        })
                      : PutFn();
        ServerObject::Property(name, g, p);
    }
    void StateBool(const QString& name) {
        Property(
            name, [this, name](Args&) { return Variant(S().State().value(name).toBool()); },
            [this, name](Args&, const Variant& v) {
                const bool on = rt::CBool(v);
                S().Change([&](QJsonObject& st) { st.insert(name, on); });
            });
    }
};

QJsonArray docsOf(const QJsonObject& st) { return st.value(kDocs).toArray(); }

// The position of the open document whose path or title is the text (any case).
int findDoc(const QJsonArray& docs, const QString& key, const char* field) {
    for (int i = 0; i < docs.size(); ++i)
        if (rt::TextEqual(docs[i].toObject().value(QString::fromLatin1(field)).toString(), key)) return i;
    return -1;
}

// A by-reference argument, when the caller passed it.
void writeBack(Args& a, int i, const Variant& v) {
    if (i < a.size()) a[i] = v;
}

Variant makeDocument(const SessionPtr& s, const ObjectName& app, const QJsonObject& d);

class ModelView : public LiveObject {
public:
    ModelView(SessionPtr s, ObjectName n, int id) : LiveObject(std::move(s), std::move(n)), id_(id) {
        Property(
            QStringLiteral("FrameState"),
            [this](Args&) {
                return Variant(
                    com::server::ItemOf(S().State(), kDocs, id_, Name().path).value(QStringLiteral("FrameState")).toInt());
            },
            [this](Args&, const Variant& v) {
                const int state = rt::CLng(v);
                com::server::ChangeItem(S(), kDocs, id_, Name().path,
                                        [&](QJsonObject& d) { d.insert(QStringLiteral("FrameState"), state); });
            });
    }

private:
    int id_;
};

class Document : public LiveObject {
public:
    Document(SessionPtr s, ObjectName n, ObjectName app, int id)
        : LiveObject(std::move(s), std::move(n)), app_(std::move(app)), id_(id) {
        Method(QStringLiteral("GetPathName"),
               [this](Args&) { return Variant(doc().value(QStringLiteral("PathName")).toString()); });
        Method(QStringLiteral("GetTitle"), [this](Args&) { return Variant(doc().value(QStringLiteral("Title")).toString()); });
        Method(QStringLiteral("GetType"), [this](Args&) { return Variant(doc().value(QStringLiteral("Type")).toInt()); });
        // SaveAs2(target, version, as copy, silent): the target names its format by its extension
        Method(QStringLiteral("SaveAs2"), [this](Args& a) {
            const QString target = rt::CStr(com::Arg(a, 0));
            const QString source = doc().value(QStringLiteral("PathName")).toString();
            const QString host = fs::HostPath(target);
            const QString name = com::server::FileNameOf(target);
            if (host.isEmpty() || name.isEmpty() || !name.contains(u'.')) return Variant(false);
            QFile f(host);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return Variant(false);
            const QByteArray text =
                QStringLiteral("format=%1\r\nsource=%2\r\n").arg(name.section(u'.', -1).toUpper(), source).toUtf8();
            return Variant(f.write(text) == text.size());
        });
        Method(QStringLiteral("GetNext"), [this](Args&) {
            const QJsonArray docs = docsOf(S().State());
            const int i = com::server::IndexOfId(docs, id_);
            if (i < 0) com::server::Disconnected(Name().path);
            return i + 1 < docs.size() ? makeDocument(SessionRef(), app_, docs[i + 1].toObject()) : com::Nothing();
        });
        Property(QStringLiteral("ActiveView"), [this](Args&) {
            doc();
            return Variant(std::make_shared<ModelView>(SessionRef(), Name().Child(QStringLiteral("ActiveView")), id_));
        });
        Method(QStringLiteral("InsertPart2"), [this](Args& a) {
            requireType(Part, "InsertPart2");
            const QString file = rt::CStr(com::Arg(a, 0));
            const int options = com::HasArg(a, 1) ? rt::CLng(a[1]) : 0;
            if (file.isEmpty() || !fs::FileExists(file)) return Variant(false);
            append(QStringLiteral("Inserted"), QJsonObject{{"File", file}, {"Options", options}});
            return Variant(true);
        });
        Method(QStringLiteral("ClearSelection2"), [this](Args&) {
            requireType(Part, "ClearSelection2");
            return Variant();
        });
        Method(QStringLiteral("AddComponent"), [this](Args& a) {
            requireType(Assembly, "AddComponent");
            const QString path = rt::CStr(com::Arg(a, 0));
            const double x = rt::CDbl(com::Arg(a, 1)), y = rt::CDbl(com::Arg(a, 2)), z = rt::CDbl(com::Arg(a, 3));
            // a component is a document the application has open
            if (findDoc(docsOf(S().State()), path, "PathName") < 0) return com::Nothing();
            append(QStringLiteral("Components"), QJsonObject{{"Path", path}, {"X", x}, {"Y", y}, {"Z", z}});
            ObjectName n = Name().Child(QStringLiteral("Component"), com::server::FileNameOf(path));
            return Variant(std::make_shared<ServerObject>(SessionRef(), n));
        });
        Method(QStringLiteral("ForceRebuild3"), [this](Args&) {
            requireType(Assembly, "ForceRebuild3");
            com::server::ChangeItem(S(), kDocs, id_, Name().path, [](QJsonObject& d) {
                d.insert(QStringLiteral("Rebuilds"), d.value(QStringLiteral("Rebuilds")).toInt() + 1);
            });
            return Variant(true);
        });
    }

private:
    QJsonObject doc() { return com::server::ItemOf(S().State(), kDocs, id_, Name().path); }
    // Members of a part or an assembly only, as their interfaces have them.
    void requireType(int type, const char* member) {
        if (doc().value(QStringLiteral("Type")).toInt() != type)
            rt::Raise(
                rt::errNoSuchMember,
                QStringLiteral("Object doesn't support this property or method (%1.%2)").arg(Name().path, QLatin1String(member)),
                S().ClassName());
    }
    void append(const QString& list, const QJsonObject& item) {
        com::server::ChangeItem(S(), kDocs, id_, Name().path, [&](QJsonObject& d) {
            QJsonArray items = d.value(list).toArray();
            items.append(item);
            d.insert(list, items);
        });
    }
    ObjectName app_;
    int id_;
};

Variant makeDocument(const SessionPtr& s, const ObjectName& app, const QJsonObject& d) {
    return Variant(std::make_shared<Document>(s,
                                              app.Child(QStringLiteral("Document"), d.value(QStringLiteral("Title")).toString()),
                                              app, d.value(QStringLiteral("Id")).toInt()));
}

class Frame : public LiveObject {
public:
    Frame(SessionPtr s, ObjectName n) : LiveObject(std::move(s), std::move(n)) {
        Method(QStringLiteral("GetHWnd"), [this](Args&) { return Variant(S().State().value(QStringLiteral("hWnd")).toInt()); });
    }
};

class Application : public LiveObject {
public:
    Application(SessionPtr s, ObjectName n) : LiveObject(std::move(s), std::move(n)) {
        StateBool(QStringLiteral("Visible"));
        StateBool(QStringLiteral("UserControl"));
        // LoadFile2(file, arguments): True when opened; the document becomes the active one
        Method(QStringLiteral("LoadFile2"), [this](Args& a) {
            const QString file = rt::CStr(com::Arg(a, 0));
            int errors = 0, warnings = 0;
            return Variant(!com::IsNothing(open(file, typeOfFile(file), errors, warnings)));
        });
        // QuitDoc(title)
        Method(QStringLiteral("QuitDoc"), [this](Args& a) {
            close(rt::CStr(com::Arg(a, 0)), false);
            return Variant();
        });
        // ExitApp: the instance ends with its documents
        Method(QStringLiteral("ExitApp"), [this](Args&) {
            S().Change([](QJsonObject& st) {
                st.insert(QStringLiteral("Running"), false);
                st.insert(kDocs, QJsonArray());
                st.insert(kActive, 0);
            });
            return Variant();
        });
        Property(QStringLiteral("Frame"),
                 [this](Args&) { return Variant(std::make_shared<Frame>(SessionRef(), Name().Child(QStringLiteral("Frame")))); });
        Method(QStringLiteral("GetDocumentCount"),
               [this](Args&) { return Variant(static_cast<int>(docsOf(S().State()).size())); });
        Method(QStringLiteral("GetFirstDocument"), [this](Args&) {
            const QJsonArray docs = docsOf(S().State());
            return docs.isEmpty() ? com::Nothing() : document(docs[0].toObject());
        });
        Property(QStringLiteral("ActiveDoc"), [this](Args&) {
            const QJsonObject st = S().State();
            const QJsonArray docs = docsOf(st);
            const int i = com::server::IndexOfId(docs, st.value(kActive).toInt());
            return i < 0 ? com::Nothing() : document(docs[i].toObject());
        });
        // OpenDoc6(file, type, options, configuration, errors, warnings)
        Method(QStringLiteral("OpenDoc6"), [this](Args& a) {
            int errors = 0, warnings = 0;
            const Variant d = open(rt::CStr(com::Arg(a, 0)), rt::CLng(com::Arg(a, 1)), errors, warnings);
            writeBack(a, 4, errors);
            writeBack(a, 5, warnings);
            return d;
        });
        // OpenDoc(file, type): the document, or Nothing
        Method(QStringLiteral("OpenDoc"), [this](Args& a) {
            int errors = 0, warnings = 0;
            return open(rt::CStr(com::Arg(a, 0)), rt::CLng(com::Arg(a, 1)), errors, warnings);
        });
        // ActivateDoc2(title, silent, errors)
        Method(QStringLiteral("ActivateDoc2"), [this](Args& a) {
            const QString title = rt::CStr(com::Arg(a, 0));
            QJsonObject found;
            S().Change([&](QJsonObject& st) {
                const QJsonArray docs = docsOf(st);
                const int i = findDoc(docs, title, "Title");
                if (i < 0) return;
                found = docs[i].toObject();
                st.insert(kActive, found.value(QStringLiteral("Id")));
            });
            writeBack(a, 2, found.isEmpty() ? kNotActivated : 0);
            return found.isEmpty() ? com::Nothing() : document(found);
        });
        // CloseDoc(path or title)
        Method(QStringLiteral("CloseDoc"), [this](Args& a) {
            close(rt::CStr(com::Arg(a, 0)), true);
            return Variant();
        });
        Method(QStringLiteral("LoadAddin"), [this](Args& a) {
            const QString file = rt::CStr(com::Arg(a, 0));
            if (file.isEmpty() || !fs::FileExists(file)) return Variant(kAddinError);
            int result = kAddinLoaded;
            S().Change([&](QJsonObject& st) {
                QJsonArray list = st.value(kAddins).toArray();
                for (const auto& v : list)
                    if (rt::TextEqual(v.toString(), file)) result = kAddinAlreadyLoaded;
                if (result == kAddinLoaded) list.append(file);
                st.insert(kAddins, list);
            });
            return Variant(result);
        });
        Method(QStringLiteral("UnloadAddin"), [this](Args& a) {
            const QString file = rt::CStr(com::Arg(a, 0));
            int result = kAddinNotLoaded;
            S().Change([&](QJsonObject& st) {
                QJsonArray list = st.value(kAddins).toArray();
                for (int i = list.size() - 1; i >= 0; --i)
                    if (rt::TextEqual(list[i].toString(), file)) {
                        list.removeAt(i);
                        result = kAddinLoaded;
                    }
                st.insert(kAddins, list);
            });
            return Variant(result);
        });
    }

private:
    Variant document(const QJsonObject& d) { return makeDocument(SessionRef(), Name(), d); }

    // Closes the open document of that title (or, byPath, path first).
    void close(const QString& key, bool byPath) {
        S().Change([&](QJsonObject& st) {
            QJsonArray docs = docsOf(st);
            int i = byPath ? findDoc(docs, key, "PathName") : -1;
            if (i < 0) i = findDoc(docs, key, "Title");
            if (i < 0) return;
            const int id = docs[i].toObject().value(QStringLiteral("Id")).toInt();
            docs.removeAt(i);
            st.insert(kDocs, docs);
            if (st.value(kActive).toInt() == id)
                st.insert(kActive, docs.isEmpty() ? 0 : docs.last().toObject().value(QStringLiteral("Id")).toInt());
        });
    }

    // The open document of that path, else a new one; Nothing with the error code.
    Variant open(const QString& file, int type, int& errors, int& warnings) {
        if (file.isEmpty() || !fs::FileExists(file)) {
            errors = kFileNotFound;
            return com::Nothing();
        }
        if (type < Part || type > Drawing) {
            errors = kGenericError;
            return com::Nothing();
        }
        QJsonObject doc;
        S().Change([&](QJsonObject& st) {
            QJsonArray docs = docsOf(st);
            const int i = findDoc(docs, file, "PathName");
            if (i >= 0) {
                doc = docs[i].toObject();
                warnings = kAlreadyOpen;
            } else {
                doc = QJsonObject{{"Id", com::server::NewId(st)},
                                  {"PathName", file},
                                  {"Title", com::server::FileNameOf(file)},
                                  {"Type", type},
                                  {"FrameState", 0}};
                docs.append(doc);
                st.insert(kDocs, docs);
            }
            st.insert(kActive, doc.value(QStringLiteral("Id")));
        });
        return document(doc);
    }
};

const std::vector<com::server::ServerClass>& classes() {
    static const std::vector<com::server::ServerClass> c = {
        {"SldWorks.Application",
         [] {
             QJsonObject st;
             st.insert(QStringLiteral("Visible"), false);
             st.insert(QStringLiteral("UserControl"), false);
             st.insert(QStringLiteral("hWnd"), 0);
             st.insert(kActive, 0);
             st.insert(kAddins, QJsonArray());
             st.insert(kDocs, QJsonArray());
             return st;
         },
         [](const SessionPtr& s) -> rt::ObjectPtr {
             ObjectName n;
             n.path = n.plain = QStringLiteral("SldWorks.Application");
             return std::make_shared<Application>(s, n);
         }},
    };
    return c;
}

} // namespace

NCSUITE_SERVER(classes)
