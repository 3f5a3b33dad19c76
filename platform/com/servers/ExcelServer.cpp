// Stand-in for Excel's automation server ("Excel.Application"). A workbook
// is an INI text whose [Names] lines "name=reference" are its defined names
// in order; a name whose reference is empty or holds "#REF!" refers to no
// cells. The values the names' cells take live in the state file (the
// workbook file is never written).
//
// State: Visible, Caption, hWnd, Active and
// Workbooks: [{Id, FullName, Name, Names: [{Name, RefersTo, Value}]}].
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

const QString kBooks = QStringLiteral("Workbooks");
const QString kNames = QStringLiteral("Names");

[[noreturn]] void objectError(const QString& source) {
    rt::Raise(1004, QStringLiteral("Application-defined or object-defined error"), source);
}

// The cells of one name: reading and writing their value.
class NameCells {
public:
    NameCells(com::server::Session& s, int book, int pos, QString what) : s_(s), book_(book), pos_(pos), what_(std::move(what)) {}
    QJsonObject Get() {
        const QJsonArray names = com::server::ItemOf(s_.State(), kBooks, book_, what_).value(kNames).toArray();
        if (pos_ >= names.size()) com::server::Disconnected(what_);
        return names[pos_].toObject();
    }
    void CheckCells() {
        const QString ref = Get().value(QStringLiteral("RefersTo")).toString();
        if (rt::Trim(ref).isEmpty() || ref.contains(QStringLiteral("#REF!"), Qt::CaseInsensitive)) objectError(what_);
    }
    void SetValue(const QString& text) {
        CheckCells();
        com::server::ChangeItem(s_, kBooks, book_, what_, [&](QJsonObject& b) {
            QJsonArray names = b.value(kNames).toArray();
            QJsonObject n = names[pos_].toObject();
            n.insert(QStringLiteral("Value"), text);
            names[pos_] = n;
            b.insert(kNames, names);
        });
    }

private:
    com::server::Session& s_;
    int book_, pos_;
    QString what_;
};

class Range : public ServerObject {
public:
    Range(SessionPtr s, ObjectName n, int book, int pos) : ServerObject(std::move(s), std::move(n)), book_(book), pos_(pos) {
        Property(
            QStringLiteral("Value"), [this](Args&) { return Variant(cells().Get().value(QStringLiteral("Value")).toString()); },
            [this](Args&, const Variant& v) { cells().SetValue(rt::CStr(v)); });
    }

private:
    NameCells cells() { return NameCells(S(), book_, pos_, Name().path); }
    int book_, pos_;
};

class DefinedName : public ServerObject {
public:
    DefinedName(SessionPtr s, ObjectName n, int book, int pos)
        : ServerObject(std::move(s), std::move(n)), book_(book), pos_(pos) {
        Property(QStringLiteral("Name"),
                 [this](Args&) { return Variant(cells().Get().value(QStringLiteral("Name")).toString()); });
        // Assigning to RefersToRange sets the value of the cells it refers to.
        Property(
            QStringLiteral("RefersToRange"),
            [this](Args&) {
                cells().CheckCells();
                return Variant(std::make_shared<Range>(SessionRef(), Name().Child(QStringLiteral("RefersToRange")), book_, pos_));
            },
            [this](Args&, const Variant& v) { cells().SetValue(rt::CStr(v)); });
    }

private:
    NameCells cells() { return NameCells(S(), book_, pos_, Name().path); }
    int book_, pos_;
};

class Names : public ServerObject {
public:
    Names(SessionPtr s, ObjectName n, int book) : ServerObject(std::move(s), std::move(n)), book_(book) {
        Property(QStringLiteral("Count"), [this](Args&) { return Variant(static_cast<int>(names().size())); });
        Method(QStringLiteral("Item"), [this](Args& a) {
            const Variant& index = com::Arg(a, 0);
            const QJsonArray n = names();
            for (int i = 0; i < n.size(); ++i)
                if (index.IsString() ? rt::TextEqual(n[i].toObject().value(QStringLiteral("Name")).toString(), index.RawString())
                                     : i == index.ToLong() - 1)
                    return make(i, n[i].toObject());
            objectError(Name().path);
        });
    }

protected:
    QList<Variant> Items() override {
        QList<Variant> out;
        const QJsonArray n = names();
        for (int i = 0; i < n.size(); ++i) out << make(i, n[i].toObject());
        return out;
    }

private:
    QJsonArray names() { return com::server::ItemOf(S().State(), kBooks, book_, Name().path).value(kNames).toArray(); }
    Variant make(int pos, const QJsonObject& n) {
        return Variant(
            std::make_shared<DefinedName>(SessionRef(), Name().At(n.value(QStringLiteral("Name")).toString()), book_, pos));
    }
    int book_;
};

class Workbook : public ServerObject {
public:
    Workbook(SessionPtr s, ObjectName n, int id) : ServerObject(std::move(s), std::move(n)), id_(id) {
        Property(QStringLiteral("FullName"),
                 [this](Args&) { return Variant(book().value(QStringLiteral("FullName")).toString()); });
        Method(QStringLiteral("Activate"), [this](Args&) {
            book();
            S().Change([&](QJsonObject& st) { st.insert(QStringLiteral("Active"), id_); });
            return Variant();
        });
        Property(kNames, [this](Args&) {
            book();
            return Variant(std::make_shared<Names>(SessionRef(), Name().Child(kNames), id_));
        });
    }

private:
    QJsonObject book() { return com::server::ItemOf(S().State(), kBooks, id_, Name().path); }
    int id_;
};

class Workbooks : public ServerObject {
public:
    Workbooks(SessionPtr s, ObjectName n) : ServerObject(std::move(s), std::move(n)) {
        Property(QStringLiteral("Count"), [this](Args&) { return Variant(static_cast<int>(books().size())); });
        Method(QStringLiteral("Item"), [this](Args& a) {
            const Variant& index = com::Arg(a, 0);
            const QJsonArray b = books();
            for (int i = 0; i < b.size(); ++i)
                if (index.IsString() ? rt::TextEqual(b[i].toObject().value(QStringLiteral("Name")).toString(), index.RawString())
                                     : i == index.ToLong() - 1)
                    return make(b[i].toObject());
            rt::Raise(9, QStringLiteral("Subscript out of range"), Name().path);
        });
        Method(QStringLiteral("Open"), [this](Args& a) { return open(rt::CStr(com::Arg(a, 0))); });
    }

protected:
    QList<Variant> Items() override {
        QList<Variant> out;
        for (const auto& b : books()) out << make(b.toObject());
        return out;
    }

private:
    QJsonArray books() { return S().State().value(kBooks).toArray(); }
    Variant make(const QJsonObject& b) {
        return Variant(std::make_shared<Workbook>(SessionRef(), Name().At(b.value(QStringLiteral("Name")).toString()),
                                                  b.value(QStringLiteral("Id")).toInt()));
    }
    Variant open(const QString& file) {
        for (const auto& v : books())
            if (rt::TextEqual(v.toObject().value(QStringLiteral("FullName")).toString(), file)) return make(v.toObject());
        if (file.isEmpty() || !fs::FileExists(file))
            rt::Raise(1004,
                      QStringLiteral("'%1' could not be found. Check the spelling of the file name, and verify that the file "
                                     "location is correct.")
                          .arg(file),
                      S().ClassName());
        QJsonArray names;
        for (const QString& line : ini::GetProfileSection(fs::HostPath(file), kNames)) {
            if (line.startsWith(u';')) continue;
            const int eq = line.indexOf(u'=');
            if (eq <= 0) continue;
            QJsonObject n;
            n.insert(QStringLiteral("Name"), rt::Trim(line.left(eq)));
            n.insert(QStringLiteral("RefersTo"), rt::Trim(line.mid(eq + 1)));
            n.insert(QStringLiteral("Value"), QString());
            names.append(n);
        }
        QJsonObject book;
        S().Change([&](QJsonObject& st) {
            book.insert(QStringLiteral("Id"), com::server::NewId(st));
            book.insert(QStringLiteral("FullName"), file);
            book.insert(QStringLiteral("Name"), com::server::FileNameOf(file));
            book.insert(kNames, names);
            QJsonArray list = st.value(kBooks).toArray();
            list.append(book);
            st.insert(kBooks, list);
            st.insert(QStringLiteral("Active"), book.value(QStringLiteral("Id")));
        });
        return make(book);
    }
};

class Application : public ServerObject {
public:
    Application(SessionPtr s, ObjectName n) : ServerObject(std::move(s), std::move(n)) {
        StateBool(QStringLiteral("Visible"));
        StateText(QStringLiteral("Caption"));
        StateInt(QStringLiteral("hWnd"));
        Property(kBooks, [this](Args&) { return Variant(std::make_shared<Workbooks>(SessionRef(), Name().Child(kBooks))); });
    }
};

const std::vector<com::server::ServerClass>& classes() {
    static const std::vector<com::server::ServerClass> c = {
        {"Excel.Application",
         [] {
             QJsonObject st;
             st.insert(QStringLiteral("Visible"), false);
             st.insert(QStringLiteral("Caption"), QStringLiteral("Excel"));
             st.insert(QStringLiteral("hWnd"), 0);
             st.insert(kBooks, QJsonArray());
             return st;
         },
         [](const SessionPtr& s) -> rt::ObjectPtr {
             ObjectName n;
             n.path = n.plain = QStringLiteral("Excel.Application");
             return std::make_shared<Application>(s, n);
         }},
    };
    return c;
}

} // namespace

NCSUITE_SERVER(classes)
