// Stand-in for TopSolid's automation server ("TopSolid.Application"). It
// runs one instance: a creation while it runs gives the running one. A
// document opened from a file records the file and the import options set
// for its extension; SaveAs writes the document as a small INI text (its
// source, options and components) and gives it the new name.
//
// State: Visible, MainWindow (text), Active, ImportOptions: {ext: {name:
// value}} and Documents: [{Id, FullName, Extension, Source, Visible,
// Options: {name: value}, Components: [{Id, File, X, Y, Z}], Elements: [id]}].
//
// Members, by object:
//   application  Visible, MainWindow, Documents, SetImportOption, ActiveDocument
//   documents    Count, Item, Open (file [, "", False, by-reference value]), Add (extension), enumeration
//   document     FullName, Visible, SaveAs (file, False), Components, Assembly
//   components   Count, Add (file, x, y, z)
//   assembly     Elements: Count, Add (component)
#include <QJsonArray>

#include "platform/com/Server.h"
#include "platform/fs/Files.h"
#include "platform/fs/HostPath.h"
#include "platform/fs/PathText.h"
#include "platform/fs/Rewrite.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

namespace {

using com::Args;
using com::server::ObjectName;
using com::server::ServerObject;
using com::server::SessionPtr;
using rt::Variant;

// Keys of the shared session state, read and written by every object below, so all of them see the
// same documents and options.
const QString kDocs = QStringLiteral("Documents");
const QString kActive = QStringLiteral("Active");
const QString kOptions = QStringLiteral("ImportOptions");

// Takes the text after the last dot of the name FileNameOf gives: "a.b.step" gives "step", and a
// name without a dot gives an empty extension.
QString extensionOf(const QString& file) {
    const QString name = com::server::FileNameOf(file);
    const int dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1);
}

// The options set for an extension (any case).
QJsonObject optionsFor(const QJsonObject& st, const QString& ext) {
    // Returns the first entry whose key matches by rt::TextEqual, or an empty object when the
    // extension has no options.
    const QJsonObject all = st.value(kOptions).toObject();
    for (auto it = all.begin(); it != all.end(); ++it)
        if (rt::TextEqual(it.key(), ext)) return it.value().toObject();
    return {};
}

// A handle that Components.Add returns and Elements.Add takes; it keeps only the owning document's
// Id and its own Id, fixed at creation.
class Component : public ServerObject {
public:
    Component(SessionPtr s, ObjectName n, int doc, int id) : ServerObject(std::move(s), std::move(n)), doc_(doc), id_(id) {}
    int Doc() const { return doc_; }
    int Id() const { return id_; }

private:
    int doc_, id_;
};

class Document;
Variant makeDocument(const SessionPtr& s, const ObjectName& docs, const QJsonObject& d);

// Keeps only the document Id, so each read and change goes to the session state through ItemOf and
// ChangeItem with this object's path; objects made at different times all see the same document.
class DocPart : public ServerObject {
public:
    DocPart(SessionPtr s, ObjectName n, int docId) : ServerObject(std::move(s), std::move(n)), doc_(docId) {}

protected:
    QJsonObject doc() { return com::server::ItemOf(S().State(), kDocs, doc_, Name().path); }
    void change(const std::function<void(QJsonObject&)>& f) { com::server::ChangeItem(S(), kDocs, doc_, Name().path, f); }
    int doc_;
};

class Components : public DocPart {
public:
    Components(SessionPtr s, ObjectName n, int docId) : DocPart(std::move(s), std::move(n), docId) {
        Property(QStringLiteral("Count"),
                 [this](Args&) { return Variant(static_cast<int>(doc().value(QStringLiteral("Components")).toArray().size())); });
        // Add(file, x, y, z): the component
        Method(QStringLiteral("Add"), [this](Args& a) {
            // The file is checked before the state is touched, so a refused Add leaves the
            // document's components unchanged.
            const QString file = rt::CStr(com::Arg(a, 0));
            const double x = rt::CDbl(com::Arg(a, 1)), y = rt::CDbl(com::Arg(a, 2)), z = rt::CDbl(com::Arg(a, 3));
            if (file.isEmpty() || !fs::FileExists(file))
                rt::Raise(com::errAutomation, QStringLiteral("The component %1 cannot be loaded.").arg(file), S().ClassName());
            int id = 0;
            S().Change([&](QJsonObject& st) {
                // The new Id is taken inside the same state change that appends the component, and
                // the returned Component carries that Id.
                id = com::server::NewId(st);
                QJsonArray docs = st.value(kDocs).toArray();
                // Finds the owning document by Id; when it is no longer in the list, Disconnected
                // is called with this object's path.
                const int i = com::server::IndexOfId(docs, doc_);
                if (i < 0) com::server::Disconnected(Name().path);
                QJsonObject d = docs[i].toObject();
                QJsonArray list = d.value(QStringLiteral("Components")).toArray();
                // The coordinates are stored as JSON numbers; SaveAs later writes them back as
                // text through rt::CStr.
                list.append(QJsonObject{{"Id", id}, {"File", file}, {"X", x}, {"Y", y}, {"Z", z}});
                d.insert(QStringLiteral("Components"), list);
                docs[i] = d;
                st.insert(kDocs, docs);
            });
            // The handle is named after the component's file name, not its Id.
            return Variant(std::make_shared<Component>(SessionRef(), Name().At(com::server::FileNameOf(file)), doc_, id));
        });
    }
};

class Elements : public DocPart {
public:
    Elements(SessionPtr s, ObjectName n, int docId) : DocPart(std::move(s), std::move(n), docId) {
        Property(QStringLiteral("Count"),
                 [this](Args&) { return Variant(static_cast<int>(doc().value(QStringLiteral("Elements")).toArray().size())); });
        // Add(component): a component of this document
        Method(QStringLiteral("Add"), [this](Args& a) {
            const Variant& v = com::Arg(a, 0);
            // Only a Component object passes the dynamic_cast; any other value, or a component
            // whose Doc differs from this document, raises the automation error.
            auto* c = v.IsObject() ? dynamic_cast<Component*>(v.RawObject().get()) : nullptr;
            if (!c || c->Doc() != doc_)
                rt::Raise(com::errAutomation, QStringLiteral("The element is no component of this document."), S().ClassName());
            change([&](QJsonObject& d) {
                QJsonArray list = d.value(QStringLiteral("Elements")).toArray();
                // Stores the component's Id, not a copy of it; adding the same component twice
                // appends two entries.
                list.append(c->Id());
                d.insert(QStringLiteral("Elements"), list);
            });
            return Variant();
        });
    }
};

class Assembly : public DocPart {
public:
    Assembly(SessionPtr s, ObjectName n, int docId) : DocPart(std::move(s), std::move(n), docId) {
        Property(QStringLiteral("Elements"), [this](Args&) {
            // The document is looked up through ItemOf before the Elements object is made; the
            // result itself is not used.
            doc();
            return Variant(std::make_shared<Elements>(SessionRef(), Name().Child(QStringLiteral("Elements")), doc_));
        });
    }
};

// The document as the file SaveAs writes.
QByteArray documentText(const QJsonObject& d) {
    // Writes the sections in a fixed order: Document (source and extension), ImportOptions, then
    // Components, each line ending in CRLF.
    QString t = QStringLiteral("[Document]\r\nSource=%1\r\nExtension=%2\r\n[ImportOptions]\r\n")
                    .arg(d.value(QStringLiteral("Source")).toString(), d.value(QStringLiteral("Extension")).toString());
    const QJsonObject options = d.value(QStringLiteral("Options")).toObject();
    // One name=value line per option copied into the document when it was opened.
    for (auto it = options.begin(); it != options.end(); ++it)
        t += it.key() + u'=' + it.value().toString() + QStringLiteral("\r\n");
    t += QStringLiteral("[Components]\r\n");
    // Lines are numbered from 1 in list order, not by component Id: the first component gives a
    // line starting "1=" followed by its file and X, Y, Z joined by semicolons.
    int n = 0;
    for (const auto& v : d.value(QStringLiteral("Components")).toArray()) {
        const QJsonObject c = v.toObject();
        t += QStringLiteral("%1=%2;%3;%4;%5\r\n")
                 .arg(++n)
                 .arg(c.value(QStringLiteral("File")).toString(), rt::CStr(c.value(QStringLiteral("X")).toDouble()),
                      rt::CStr(c.value(QStringLiteral("Y")).toDouble()), rt::CStr(c.value(QStringLiteral("Z")).toDouble()));
    }
    // The text is converted by rt::ToAnsi before it is written.
    return rt::ToAnsi(t);
}

class Document : public DocPart {
public:
    Document(SessionPtr s, ObjectName n, int id) : DocPart(std::move(s), std::move(n), id) {
        Property(QStringLiteral("FullName"),
                 [this](Args&) { return Variant(doc().value(QStringLiteral("FullName")).toString()); });
        Property(
            QStringLiteral("Visible"), [this](Args&) { return Variant(doc().value(QStringLiteral("Visible")).toBool()); },
            [this](Args&, const Variant& v) {
                // The value is converted by rt::CBool outside the state change, and only the
                // document's own Visible flag changes.
                const bool on = rt::CBool(v);
                change([&](QJsonObject& d) { d.insert(QStringLiteral("Visible"), on); });
            });
        // SaveAs(file, False): the file is written whole, then the document has its name
        Method(QStringLiteral("SaveAs"), [this](Args& a) {
            const QString file = rt::CStr(com::Arg(a, 0));
            // An empty name skips HostPath; both an empty name and an empty host path raise the
            // error below.
            const QString host = file.isEmpty() ? QString() : fs::HostPath(file);
            if (host.isEmpty())
                rt::Raise(com::errAutomation, QStringLiteral("The document cannot be saved as '%1'.").arg(file), S().ClassName());
            // The whole text is built from the current state before the write; a nonzero code is
            // turned into text by RewriteErrorText for the error.
            const int err = fs::RewriteFile(host, documentText(doc()));
            if (err != 0)
                rt::Raise(com::errAutomation,
                          QStringLiteral("The document cannot be saved as '%1' (%2).").arg(file, fs::RewriteErrorText(err)),
                          S().ClassName());
            // The new name is set only after the write and its error check, and Source keeps the
            // file the document came from.
            change([&](QJsonObject& d) { d.insert(QStringLiteral("FullName"), file); });
            return Variant();
        });
        Property(QStringLiteral("Components"), [this](Args&) {
            // Looks the document up before making the child object, as Assembly.Elements does.
            doc();
            return Variant(std::make_shared<Components>(SessionRef(), Name().Child(QStringLiteral("Components")), doc_));
        });
        Property(QStringLiteral("Assembly"), [this](Args&) {
            doc();
            return Variant(std::make_shared<Assembly>(SessionRef(), Name().Child(QStringLiteral("Assembly")), doc_));
        });
    }
};

Variant makeDocument(const SessionPtr& s, const ObjectName& docs, const QJsonObject& d) {
    const QString full = d.value(QStringLiteral("FullName")).toString();
    // A named document is indexed by its file name, and a document from Add, whose FullName is
    // empty, by its Id number.
    const Variant index =
        full.isEmpty() ? Variant(d.value(QStringLiteral("Id")).toInt()) : Variant(com::server::FileNameOf(full));
    return Variant(std::make_shared<Document>(s, docs.At(index), d.value(QStringLiteral("Id")).toInt()));
}

class Documents : public com::server::StateDocuments {
public:
    Documents(SessionPtr s, ObjectName n) : StateDocuments(std::move(s), std::move(n), kDocs, makeDocument) {
        // Open(file [, "", False, value]): the open document of that file, else a new one
        Method(QStringLiteral("Open"), [this](Args& a) {
            const QString file = rt::CStr(com::Arg(a, 0));
            // A missing or empty file name raises before any state change, so nothing is added or
            // activated.
            if (file.isEmpty() || !fs::FileExists(file))
                rt::Raise(com::errAutomation, QStringLiteral("The file %1 cannot be opened.").arg(file), S().ClassName());
            QJsonObject doc;
            S().Change([&](QJsonObject& st) {
                QJsonArray list = st.value(kDocs).toArray();
                // Matches FullName in any case and keeps the last match, so opening "PART.STEP"
                // after "part.step" gives back the open document instead of a second one.
                for (const auto& v : list)
                    if (rt::TextEqual(v.toObject().value(QStringLiteral("FullName")).toString(), file)) doc = v.toObject();
                if (doc.isEmpty()) {
                    const QString ext = extensionOf(file);
                    // Options are copied from ImportOptions at open time, so a later
                    // SetImportOption does not change documents that are already open.
                    doc = QJsonObject{{"Id", com::server::NewId(st)},
                                      {"FullName", file},
                                      {"Source", file},
                                      {"Extension", ext},
                                      {"Visible", true},
                                      {"Options", optionsFor(st, ext)},
                                      {"Components", QJsonArray()},
                                      {"Elements", QJsonArray()}};
                    list.append(doc);
                    st.insert(kDocs, list);
                }
                // Runs for both a found and a new document, so every successful Open makes that
                // document active.
                st.insert(kActive, doc.value(QStringLiteral("Id")));
            });
            // The returned document is built from the object captured inside the change, which is
            // the stored one in both cases.
            return Made(doc);
        });
        // Add(extension): a new document without a name
        Method(QStringLiteral("Add"), [this](Args& a) {
            // The extension is stored as given and is not looked up in ImportOptions, so documents
            // from Add start with no options.
            const QString ext = rt::CStr(com::Arg(a, 0));
            return AddDocument([&](QJsonObject& st) {
                return QJsonObject{{"Id", com::server::NewId(st)},
                                   {"FullName", ""},
                                   {"Source", ""},
                                   {"Extension", ext},
                                   {"Visible", true},
                                   {"Options", QJsonObject()},
                                   {"Components", QJsonArray()},
                                   {"Elements", QJsonArray()}};
            });
        });
    }
};

class Application : public ServerObject {
public:
    Application(SessionPtr s, ObjectName n) : ServerObject(std::move(s), std::move(n)) {
        StateBool(QStringLiteral("Visible"));
        Property(QStringLiteral("MainWindow"),
                 [this](Args&) { return Variant(S().State().value(QStringLiteral("MainWindow")).toString()); });
        // A new Documents object is made on each read; it holds no copy of the list, only the
        // session.
        Property(kDocs, [this](Args&) { return Variant(std::make_shared<Documents>(SessionRef(), Name().Child(kDocs))); });
        // SetImportOption(extension, name, value)
        Method(QStringLiteral("SetImportOption"), [this](Args& a) {
            const QString ext = rt::CStr(com::Arg(a, 0)), name = rt::CStr(com::Arg(a, 1)), value = rt::CStr(com::Arg(a, 2));
            S().Change([&](QJsonObject& st) {
                QJsonObject all = st.value(kOptions).toObject();
                // Reuses an existing key that matches in another case, so SetImportOption("STEP",
                // …) after "step" extends the "step" entry rather than adding a second one; with
                // no match the extension is used as given.
                QString key = ext;
                for (auto it = all.begin(); it != all.end(); ++it)
                    if (rt::TextEqual(it.key(), ext)) key = it.key();
                QJsonObject options = all.value(key).toObject();
                // Inserting an existing name replaces its value.
                options.insert(name, value);
                all.insert(key, options);
                st.insert(kOptions, all);
            });
            return Variant();
        });
        Property(QStringLiteral("ActiveDocument"), [this](Args&) {
            const QJsonObject st = S().State();
            const QJsonArray d = st.value(kDocs).toArray();
            // Active holds a document Id; when no document has that Id, including the initial 0
            // before any Open, the automation error is raised.
            const int i = com::server::IndexOfId(d, st.value(kActive).toInt());
            if (i < 0) rt::Raise(com::errAutomation, QStringLiteral("No document is active."), S().ClassName());
            // The document is named under Documents in the same way makeDocument names it for the
            // collection.
            return makeDocument(SessionRef(), Name().Child(kDocs), d[i].toObject());
        });
    }
};

const std::vector<com::server::ServerClass>& classes() {
    static const std::vector<com::server::ServerClass> c = {
        {"TopSolid.Application",
         [] {
             // The state a new session starts from: hidden, no documents, no options and Active
             // set to 0.
             QJsonObject st;
             st.insert(QStringLiteral("Visible"), false);
             // MainWindow is kept as text and only read back by the property.
             st.insert(QStringLiteral("MainWindow"), QStringLiteral("0"));
             st.insert(kActive, 0);
             st.insert(kOptions, QJsonObject());
             st.insert(kDocs, QJsonArray());
             return st;
         },
         [](const SessionPtr& s) -> rt::ObjectPtr {
             ObjectName n;
             n.path = n.plain = QStringLiteral("TopSolid.Application");
             return std::make_shared<Application>(s, n);
         },
         true},
    };
    return c;
}

} // namespace

NCSUITE_SERVER(classes)
