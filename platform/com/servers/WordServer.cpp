// Stand-in for Word's automation server ("Word.Application"). A document is
// an INI text whose [FormFields] lines "name=result" are its form fields in
// order; opening reads it, the fields' results then live in the state file
// (the document file is never written).
//
// State: Visible, Caption, hWnd, Active (id of the active document) and
// Documents: [{Id, FullName, Name, FormFields: [{Name, Result}]}].
#include <QJsonArray>

#include "platform/com/Server.h"
#include "platform/fs/Files.h"
#include "platform/fs/HostPath.h"
#include "platform/ini/Profile.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

namespace {

using com::Args;
using com::server::ObjectName;
using com::server::ServerObject;
using com::server::SessionPtr;
using rt::Variant;

// kDocs is at once the state key of the document array, the Application property name and the
// child name of the Documents object. kFields plays the same three parts for a document's field
// list, so renaming either changes the state layout and the logged paths together.
const QString kDocs = QStringLiteral("Documents");
const QString kFields = QStringLiteral("FormFields");

// Holds only the owning document's Id and the field's position in that document's field array,
// never a copy of the field. Each Name or Result read looks the field up in the session state
// again and sees what the state holds at that moment.
class FormField : public ServerObject {
public:
    // pos is the zero-based index given by FormFields::make. doc is the document's Id, not its
    // place in the Documents array.
    FormField(SessionPtr s, ObjectName n, int doc, int pos) : ServerObject(std::move(s), std::move(n)), doc_(doc), pos_(pos) {
        Property(QStringLiteral("Name"), [this](Args&) { return Variant(field().value(QStringLiteral("Name")).toString()); });
        Property(
            QStringLiteral("Result"), [this](Args&) { return Variant(field().value(QStringLiteral("Result")).toString()); },
            [this](Args&, const Variant& v) {
                // The value is turned into text once, before the state change begins.
                const QString text = rt::CStr(v);
                // QJsonObject and QJsonArray hand out copies. The field array is taken out of the
                // document, the one field is edited and put back, and the array is inserted into d
                // again; dropping either insert would lose the new Result.
                com::server::ChangeItem(S(), kDocs, doc_, Name().path, [&](QJsonObject& d) {
                    QJsonArray fields = d.value(kFields).toArray();
                    // The position is checked against the current array before fields[pos_] is
                    // used, since the state may now hold fewer fields than when this object was
                    // made. Disconnected receives this object's path.
                    if (pos_ >= fields.size()) com::server::Disconnected(Name().path);
                    QJsonObject f = fields[pos_].toObject();
                    f.insert(QStringLiteral("Result"), text);
                    fields[pos_] = f;
                    d.insert(kFields, fields);
                });
            });
    }

private:
    // The same lookup and bounds check as the Result setter, done read-only on the state as it is
    // now.
    QJsonObject field() {
        const QJsonArray fields = com::server::ItemOf(S().State(), kDocs, doc_, Name().path).value(kFields).toArray();
        if (pos_ >= fields.size()) com::server::Disconnected(Name().path);
        return fields[pos_].toObject();
    }
    int doc_, pos_;
};

class FormFields : public ServerObject {
public:
    FormFields(SessionPtr s, ObjectName n, int doc) : ServerObject(std::move(s), std::move(n)), doc_(doc) {
        // Count reads the array length afresh, so it follows fields added to or removed from the
        // state since this object was made.
        Property(QStringLiteral("Count"), [this](Args&) { return Variant(static_cast<int>(fields().size())); });
        Method(QStringLiteral("Item"), [this](Args& a) { return item(com::Arg(a, 0)); });
    }

protected:
    // Enumeration gives one FormField per entry in the stored order, each bound to its position i;
    // for three fields the positions are 0, 1 and 2.
    QList<Variant> Items() override {
        QList<Variant> out;
        const QJsonArray f = fields();
        for (int i = 0; i < f.size(); ++i) out << make(i, f[i].toObject());
        return out;
    }

private:
    QJsonArray fields() { return com::server::ItemOf(S().State(), kDocs, doc_, Name().path).value(kFields).toArray(); }
    // The child name appends the field name to this collection's name, which gives logged paths
    // such as Documents("A100.doc").FormFields("MATERIAL").
    Variant make(int pos, const QJsonObject& f) {
        return Variant(
            std::make_shared<FormField>(SessionRef(), Name().At(f.value(QStringLiteral("Name")).toString()), doc_, pos));
    }
    // A string index is matched against the field names with rt::TextEqual and the first match
    // wins, so "material" finds MATERIAL in the tests. Any other index is taken as a one-based
    // number. No match and an out-of-range number both raise 5941.
    Variant item(const Variant& index) {
        const QJsonArray f = fields();
        if (index.IsString()) {
            for (int i = 0; i < f.size(); ++i)
                if (rt::TextEqual(f[i].toObject().value(QStringLiteral("Name")).toString(), index.RawString()))
                    return make(i, f[i].toObject());
        } else {
            // Item(2) gives i = 1, the second field. Item(0) gives -1, and Item(4) on three fields
            // gives 3; both fall through to the raise.
            const int i = index.ToLong() - 1;
            if (i >= 0 && i < f.size()) return make(i, f[i].toObject());
        }
        rt::Raise(5941, QStringLiteral("The requested member of the collection does not exist."), Name().path);
    }
    int doc_;
};

class Document : public ServerObject {
public:
    // Keeps only the document's Id. FullName and Name are read from the state on each call, so
    // they reflect the stored document, not a snapshot.
    Document(SessionPtr s, ObjectName n, int id) : ServerObject(std::move(s), std::move(n)), id_(id) {
        Property(QStringLiteral("FullName"),
                 [this](Args&) { return Variant(doc().value(QStringLiteral("FullName")).toString()); });
        Property(QStringLiteral("Name"), [this](Args&) { return Variant(doc().value(QStringLiteral("Name")).toString()); });
        Method(QStringLiteral("Activate"), [this](Args&) {
            // doc() is called only for its lookup, so Activate runs the same check on this Id as
            // the property reads before it stores anything.
            doc();
            // Active holds the document's Id, the same kind of value Documents.Open stores for a
            // newly opened document.
            S().Change([&](QJsonObject& st) { st.insert(QStringLiteral("Active"), id_); });
            return Variant();
        });
        Property(kFields, [this](Args&) {
            // The same lookup runs before a FormFields collection is handed out for this Id.
            doc();
            return Variant(std::make_shared<FormFields>(SessionRef(), Name().Child(kFields), id_));
        });
    }

private:
    QJsonObject doc() { return com::server::ItemOf(S().State(), kDocs, id_, Name().path); }
    int id_;
};

class Documents : public ServerObject {
public:
    Documents(SessionPtr s, ObjectName n) : ServerObject(std::move(s), std::move(n)) {
        Property(QStringLiteral("Count"), [this](Args&) { return Variant(static_cast<int>(docs().size())); });
        Method(QStringLiteral("Item"), [this](Args& a) { return item(com::Arg(a, 0)); });
        Method(QStringLiteral("Open"), [this](Args& a) { return open(rt::CStr(com::Arg(a, 0))); });
    }

protected:
    QList<Variant> Items() override {
        QList<Variant> out;
        for (const auto& d : docs()) out << make(d.toObject());
        return out;
    }

private:
    // The array is read from the state on every call and nothing is cached, which is why a state
    // file written by a test is seen at the next access.
    QJsonArray docs() { return S().State().value(kDocs).toArray(); }
    // The child is named after the document's Name and bound to its Id. Two files of the same name
    // in different folders therefore share a display name but stay distinct documents.
    Variant make(const QJsonObject& d) {
        return Variant(std::make_shared<Document>(SessionRef(), Name().At(d.value(QStringLiteral("Name")).toString()),
                                                  d.value(QStringLiteral("Id")).toInt()));
    }
    // A string is compared, without regard to case, with both Name and FullName, so either the
    // bare file name or the full path finds the document. A number is one-based, as in
    // FormFields::item.
    Variant item(const Variant& index) {
        const QJsonArray d = docs();
        if (index.IsString()) {
            for (const auto& v : d)
                if (rt::TextEqual(v.toObject().value(QStringLiteral("Name")).toString(), index.RawString()) ||
                    rt::TextEqual(v.toObject().value(QStringLiteral("FullName")).toString(), index.RawString()))
                    return make(v.toObject());
        } else {
            const int i = index.ToLong() - 1;
            if (i >= 0 && i < d.size()) return make(d[i].toObject());
        }
        rt::Raise(5941, QStringLiteral("The requested member of the collection does not exist."), Name().path);
    }
    Variant open(const QString& file) {
        // A document that is open already is not read again.
        for (const auto& v : docs())
            if (rt::TextEqual(v.toObject().value(QStringLiteral("FullName")).toString(), file)) return make(v.toObject());
        // The existence test comes after the already-open check, so a file deleted after opening
        // still returns its open document. An empty name raises 5174 without touching the file
        // system. The message carries the path as given.
        if (file.isEmpty() || !fs::FileExists(file))
            rt::Raise(5174, QStringLiteral("This file could not be found.\r\n(%1)").arg(file), S().ClassName());
        QJsonArray fields;
        // Only the [FormFields] section is read, from the host path that the given path maps to.
        for (const QString& line : ini::GetProfileSection(fs::HostPath(file), kFields)) {
            // Lines starting with ';' are skipped, and so are lines with no '=' (indexOf gives -1)
            // or with '=' at position 0 (an empty name). The split is at the first '=', so " x =
            // a=b" gives Name "x" and Result "a=b" after trimming, and "MATERIAL=" gives an empty
            // Result.
            if (line.startsWith(u';')) continue;
            const int eq = line.indexOf(u'=');
            if (eq <= 0) continue;
            QJsonObject f;
            f.insert(QStringLiteral("Name"), rt::Trim(line.left(eq)));
            f.insert(QStringLiteral("Result"), rt::Trim(line.mid(eq + 1)));
            fields.append(f);
        }
        QJsonObject doc;
        // The Id comes from NewId on the state being changed, inside the same change that appends
        // the document. doc is filled in the callback and used after it, so make below receives
        // the assigned Id.
        S().Change([&](QJsonObject& st) {
            doc.insert(QStringLiteral("Id"), com::server::NewId(st));
            doc.insert(QStringLiteral("FullName"), file);
            doc.insert(QStringLiteral("Name"), com::server::FileNameOf(file));
            doc.insert(kFields, fields);
            QJsonArray list = st.value(kDocs).toArray();
            list.append(doc);
            st.insert(kDocs, list);
            // The newly opened document becomes the active one.
            st.insert(QStringLiteral("Active"), doc.value(QStringLiteral("Id")));
        });
        return make(doc);
    }
};

class Application : public ServerObject {
public:
    Application(SessionPtr s, ObjectName n) : ServerObject(std::move(s), std::move(n)) {
        // Visible and Caption are bound to state keys of the same names, whose starting values
        // come from the class's initial state.
        StateBool(QStringLiteral("Visible"));
        StateText(QStringLiteral("Caption"));
        // Each read builds a fresh Documents object that carries nothing but the session and its
        // name.
        Property(kDocs, [this](Args&) { return Variant(std::make_shared<Documents>(SessionRef(), Name().Child(kDocs))); });
    }
};

// One server class is listed: its name, a function that builds the starting state, and a factory
// for the root object. The starting state has no Active key; Documents.Open adds it. The vector is
// a function-local static built on the first call, so the returned reference stays valid.
const std::vector<com::server::ServerClass>& classes() {
    static const std::vector<com::server::ServerClass> c = {
        {"Word.Application",
         [] {
             QJsonObject st;
             st.insert(QStringLiteral("Visible"), false);
             st.insert(QStringLiteral("Caption"), QStringLiteral("Word"));
             st.insert(QStringLiteral("hWnd"), 0);
             st.insert(kDocs, QJsonArray());
             return st;
         },
         [](const SessionPtr& s) -> rt::ObjectPtr {
             ObjectName n;
             // path and plain both start as the class name. Child and At extend them, which yields
             // logged paths such as Word.Application.Documents and those below it.
             n.path = n.plain = QStringLiteral("Word.Application");
             return std::make_shared<Application>(s, n);
         }},
    };
    return c;
}

} // namespace

NCSUITE_SERVER(classes)
