// Stand-in for AutoCAD's automation server ("AutoCAD.Application"). A
// drawing is any existing file; opening it only records it in the state.
// In single-document mode an Open on the active drawing replaces it.
//
// State: Visible, Caption, hWnd, Version, SingleDocumentMode, Active (id of
// the active drawing) and Documents: [{Id, FullName, Name}].
#include <QJsonArray>

#include "platform/com/Server.h"
#include "platform/fs/Files.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

namespace {

using com::Args;
using com::server::ObjectName;
using com::server::ServerObject;
using com::server::SessionPtr;
using rt::Variant;

const QString kDocs = QStringLiteral("Documents");

void requireFile(const QString& file, const QString& source) {
    if (file.isEmpty() || !fs::FileExists(file))
        rt::Raise(com::errAutomation, QStringLiteral("Cannot open the drawing %1.").arg(file), source);
}

class Document : public ServerObject {
public:
    Document(SessionPtr s, ObjectName n, int id) : ServerObject(std::move(s), std::move(n)), id_(id) {
        Property(QStringLiteral("FullName"),
                 [this](Args&) { return Variant(doc().value(QStringLiteral("FullName")).toString()); });
        Method(QStringLiteral("Activate"), [this](Args&) {
            doc();
            S().Change([&](QJsonObject& st) { st.insert(QStringLiteral("Active"), id_); });
            return Variant();
        });
        // the drawing in this document's place
        Method(QStringLiteral("Open"), [this](Args& a) {
            const QString file = rt::CStr(com::Arg(a, 0));
            requireFile(file, S().ClassName());
            doc();
            com::server::ChangeItem(S(), kDocs, id_, Name().path, [&](QJsonObject& d) {
                d.insert(QStringLiteral("FullName"), file);
                d.insert(QStringLiteral("Name"), com::server::FileNameOf(file));
            });
            return Variant();
        });
    }

private:
    QJsonObject doc() { return com::server::ItemOf(S().State(), kDocs, id_, Name().path); }
    int id_;
};

Variant makeDocument(const SessionPtr& s, const ObjectName& parent, const QJsonObject& d) {
    return Variant(std::make_shared<Document>(s, parent.At(d.value(QStringLiteral("Name")).toString()),
                                              d.value(QStringLiteral("Id")).toInt()));
}

class Documents : public com::server::StateDocuments {
public:
    Documents(SessionPtr s, ObjectName n) : StateDocuments(std::move(s), std::move(n), kDocs, makeDocument) {
        Method(QStringLiteral("Open"), [this](Args& a) {
            const QString file = rt::CStr(com::Arg(a, 0));
            requireFile(file, S().ClassName());
            return AddDocument([&](QJsonObject& st) {
                return QJsonObject{{"Id", com::server::NewId(st)}, {"FullName", file}, {"Name", com::server::FileNameOf(file)}};
            });
        });
    }
};

class Preferences : public ServerObject {
public:
    Preferences(SessionPtr s, ObjectName n, bool system) : ServerObject(std::move(s), std::move(n)) {
        if (!system) {
            Property(QStringLiteral("System"), [this](Args&) {
                return Variant(std::make_shared<Preferences>(SessionRef(), Name().Child(QStringLiteral("System")), true));
            });
            return;
        }
        StateBool(QStringLiteral("SingleDocumentMode"));
    }
};

class Application : public ServerObject {
public:
    Application(SessionPtr s, ObjectName n) : ServerObject(std::move(s), std::move(n)) {
        StateBool(QStringLiteral("Visible"));
        Property(QStringLiteral("Caption"),
                 [this](Args&) { return Variant(S().State().value(QStringLiteral("Caption")).toString()); });
        Property(QStringLiteral("Version"),
                 [this](Args&) { return Variant(S().State().value(QStringLiteral("Version")).toString()); });
        Property(QStringLiteral("hWnd"), [this](Args&) { return Variant(S().State().value(QStringLiteral("hWnd")).toInt()); });
        Property(kDocs, [this](Args&) { return Variant(std::make_shared<Documents>(SessionRef(), Name().Child(kDocs))); });
        Property(QStringLiteral("preferences"), [this](Args&) {
            return Variant(std::make_shared<Preferences>(SessionRef(), Name().Child(QStringLiteral("preferences")), false));
        });
        Property(QStringLiteral("ActiveDocument"), [this](Args&) {
            const QJsonObject st = S().State();
            const int active = st.value(QStringLiteral("Active")).toInt();
            const QJsonArray d = st.value(kDocs).toArray();
            const int i = com::server::IndexOfId(d, active);
            if (i < 0) rt::Raise(com::errAutomation, QStringLiteral("No drawing is active."), S().ClassName());
            return makeDocument(SessionRef(), Name().Child(kDocs), d[i].toObject());
        });
    }
};

const std::vector<com::server::ServerClass>& classes() {
    static const std::vector<com::server::ServerClass> c = {
        {"AutoCAD.Application",
         [] {
             QJsonObject st;
             st.insert(QStringLiteral("Visible"), false);
             st.insert(QStringLiteral("Caption"), QStringLiteral("AutoCAD"));
             st.insert(QStringLiteral("hWnd"), 0);
             st.insert(QStringLiteral("Version"), QStringLiteral("16.0s"));
             st.insert(QStringLiteral("SingleDocumentMode"), false);
             st.insert(kDocs, QJsonArray());
             return st;
         },
         [](const SessionPtr& s) -> rt::ObjectPtr {
             ObjectName n;
             n.path = n.plain = QStringLiteral("AutoCAD.Application");
             return std::make_shared<Application>(s, n);
         }},
    };
    return c;
}

} // namespace

NCSUITE_SERVER(classes)
