// Stand-in for the part modellers' automation servers ("Inventor.Application"
// and "SolidEdge.Application"). A document is any existing file; opening it
// only records it in the state. Each document has one window whose
// WindowState (1 minimised, 2 normal) lives in the state.
//
// State: Visible, Caption, hWnd, Active and Documents:
// [{Id, FullName, Name, WindowState}].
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

class DocWindow : public ServerObject {
public:
    DocWindow(SessionPtr s, ObjectName n, int id) : ServerObject(std::move(s), std::move(n)), id_(id) {
        Property(
            QStringLiteral("WindowState"),
            [this](Args&) {
                return Variant(
                    com::server::ItemOf(S().State(), kDocs, id_, Name().path).value(QStringLiteral("WindowState")).toInt(2));
            },
            [this](Args&, const Variant& v) {
                const int state = rt::CLng(v);
                com::server::ChangeItem(S(), kDocs, id_, Name().path,
                                        [&](QJsonObject& d) { d.insert(QStringLiteral("WindowState"), state); });
            });
    }

private:
    int id_;
};

class DocWindows : public ServerObject {
public:
    DocWindows(SessionPtr s, ObjectName n, int id) : ServerObject(std::move(s), std::move(n)), id_(id) {
        Property(QStringLiteral("Count"), [](Args&) { return Variant(1); });
        Method(QStringLiteral("Item"), [this](Args& a) {
            if (com::Arg(a, 0).ToLong() != 1) rt::Raise(rt::errSubscript, QStringLiteral("Invalid index."), Name().path);
            return Variant(std::make_shared<DocWindow>(SessionRef(), Name().At(1), id_));
        });
    }

private:
    int id_;
};

class Document : public ServerObject {
public:
    Document(SessionPtr s, ObjectName n, int id) : ServerObject(std::move(s), std::move(n)), id_(id) {
        for (const char* name : {"FullName", "FullFileName"})
            Property(QString::fromLatin1(name),
                     [this](Args&) { return Variant(doc().value(QStringLiteral("FullName")).toString()); });
        Method(QStringLiteral("Activate"), [this](Args&) {
            doc();
            S().Change([&](QJsonObject& st) { st.insert(QStringLiteral("Active"), id_); });
            return Variant();
        });
        Property(QStringLiteral("Windows"), [this](Args&) {
            doc();
            return Variant(std::make_shared<DocWindows>(SessionRef(), Name().Child(QStringLiteral("Windows")), id_));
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
            if (file.isEmpty() || !fs::FileExists(file))
                rt::Raise(com::errAutomation, QStringLiteral("The file %1 cannot be opened.").arg(file), S().ClassName());
            return AddDocument([&](QJsonObject& st) {
                return QJsonObject{{"Id", com::server::NewId(st)},
                                   {"FullName", file},
                                   {"Name", com::server::FileNameOf(file)},
                                   {"WindowState", 2}};
            });
        });
    }
};

class Application : public ServerObject {
public:
    Application(SessionPtr s, ObjectName n) : ServerObject(std::move(s), std::move(n)) {
        StateBool(QStringLiteral("Visible"));
        Property(QStringLiteral("Caption"),
                 [this](Args&) { return Variant(S().State().value(QStringLiteral("Caption")).toString()); });
        Property(QStringLiteral("hWnd"), [this](Args&) { return Variant(S().State().value(QStringLiteral("hWnd")).toInt()); });
        Property(kDocs, [this](Args&) { return Variant(std::make_shared<Documents>(SessionRef(), Name().Child(kDocs))); });
    }
};

com::server::ServerClass partClass(const char* className, const char* caption) {
    return {className,
            [caption] {
                QJsonObject st;
                st.insert(QStringLiteral("Visible"), false);
                st.insert(QStringLiteral("Caption"), QString::fromLatin1(caption));
                st.insert(QStringLiteral("hWnd"), 0);
                st.insert(kDocs, QJsonArray());
                return st;
            },
            [className](const SessionPtr& s) -> rt::ObjectPtr {
                ObjectName n;
                n.path = n.plain = QString::fromLatin1(className);
                return std::make_shared<Application>(s, n);
            }};
}

const std::vector<com::server::ServerClass>& classes() {
    static const std::vector<com::server::ServerClass> c = {partClass("Inventor.Application", "Inventor"),
                                                            partClass("SolidEdge.Application", "Solid Edge")};
    return c;
}

} // namespace

NCSUITE_SERVER(classes)
