#pragma once
// The mail model of the office stand-ins: an application whose CreateItem(0)
// and CreateItemFromTemplate give mail items with To, CC, BCC, Subject,
// Body, ReadReceiptRequested and Display. A mail template is a mail text:
// header lines "To:", "CC:", "BCC:", "Subject:", "Read-Receipt: yes", an
// empty line, then the body (Windows-1252).
//
// State: Items: [{Id, Template, To, CC, BCC, Subject, Body,
// ReadReceiptRequested, Displayed}].
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <functional>

#include "platform/com/Server.h"
#include "platform/fs/Files.h"
#include "platform/fs/HostPath.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

namespace mailmodel {

using com::Args;
using com::server::ObjectName;
using com::server::ServerObject;
using com::server::SessionPtr;
using rt::Variant;

inline const QString kItems = QStringLiteral("Items");
inline const char* const kTexts[] = {"To", "CC", "BCC", "Subject", "Body"};

// What Display does beyond marking the item shown: nothing for the recording
// stand-in; the mail server submits the item first.
using DisplayHook = std::function<void(const QJsonObject& item, const QString& className)>;

class MailItem : public ServerObject {
public:
    MailItem(SessionPtr s, ObjectName n, int id, DisplayHook display)
        : ServerObject(std::move(s), std::move(n)), id_(id), display_(std::move(display)) {
        for (const char* p : kTexts) {
            const QString name = QString::fromLatin1(p);
            Property(
                name, [this, name](Args&) { return Variant(item().value(name).toString()); },
                [this, name](Args&, const Variant& v) { set(name, rt::CStr(v)); });
        }
        Property(
            QStringLiteral("ReadReceiptRequested"),
            [this](Args&) { return Variant(item().value(QStringLiteral("ReadReceiptRequested")).toBool()); },
            [this](Args&, const Variant& v) { set(QStringLiteral("ReadReceiptRequested"), rt::CBool(v)); });
        Method(QStringLiteral("Display"), [this](Args&) {
            if (display_) display_(item(), S().ClassName());
            set(QStringLiteral("Displayed"), true);
            return Variant();
        });
    }

private:
    QJsonObject item() { return com::server::ItemOf(S().State(), kItems, id_, Name().path); }
    void set(const QString& key, const QJsonValue& v) {
        com::server::ChangeItem(S(), kItems, id_, Name().path, [&](QJsonObject& i) { i.insert(key, v); });
    }
    int id_;
    DisplayHook display_;
};

class Application : public ServerObject {
public:
    Application(SessionPtr s, ObjectName n, DisplayHook display = {})
        : ServerObject(std::move(s), std::move(n)), display_(std::move(display)) {
        Method(QStringLiteral("CreateItemFromTemplate"), [this](Args& a) { return fromTemplate(rt::CStr(com::Arg(a, 0))); });
        Method(QStringLiteral("CreateItem"), [this](Args& a) {
            if (com::Arg(a, 0).ToLong() != 0)
                rt::Raise(rt::errInvalidCall, QStringLiteral("The stand-in creates mail items (0) only."), S().ClassName());
            return add(QJsonObject());
        });
    }

private:
    Variant add(QJsonObject item) {
        for (const char* p : kTexts)
            if (!item.contains(QString::fromLatin1(p))) item.insert(QString::fromLatin1(p), QString());
        if (!item.contains(QStringLiteral("ReadReceiptRequested"))) item.insert(QStringLiteral("ReadReceiptRequested"), false);
        item.insert(QStringLiteral("Displayed"), false);
        S().Change([&](QJsonObject& st) {
            item.insert(QStringLiteral("Id"), com::server::NewId(st));
            QJsonArray list = st.value(kItems).toArray();
            list.append(item);
            st.insert(kItems, list);
        });
        const int id = item.value(QStringLiteral("Id")).toInt();
        return Variant(std::make_shared<MailItem>(SessionRef(), Name().Child(QStringLiteral("MailItem"), id), id, display_));
    }

    Variant fromTemplate(const QString& file) {
        QFile f(fs::HostPath(file));
        if (file.isEmpty() || !fs::FileExists(file) || !f.open(QIODevice::ReadOnly))
            rt::Raise(-2147287038,
                      QStringLiteral("Cannot open file: %1. The file may not exist, you may not have permission to open it, "
                                     "or it may be open in another program.")
                          .arg(file),
                      S().ClassName());
        const QStringList lines = rt::FromAnsi(f.readAll()).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
        QJsonObject item;
        item.insert(QStringLiteral("Template"), file);
        int i = 0;
        for (; i < lines.size() && !lines[i].isEmpty(); ++i) {
            const int colon = lines[i].indexOf(u':');
            if (colon <= 0) continue;
            const QString name = rt::Trim(lines[i].left(colon));
            const QString value = rt::Trim(lines[i].mid(colon + 1));
            if (rt::TextEqual(name, QStringLiteral("Read-Receipt")))
                item.insert(QStringLiteral("ReadReceiptRequested"), rt::TextEqual(value, QStringLiteral("yes")));
            for (const char* p : {"To", "CC", "BCC", "Subject"})
                if (rt::TextEqual(name, QString::fromLatin1(p))) item.insert(QString::fromLatin1(p), value);
        }
        QStringList body = lines.mid(i + 1);
        while (!body.isEmpty() && body.last().isEmpty()) body.removeLast();
        item.insert(QStringLiteral("Body"), body.join(QStringLiteral("\r\n")));
        return add(item);
    }
    DisplayHook display_;
};

// The initial state of an instance.
inline QJsonObject InitialState() {
    QJsonObject st;
    st.insert(kItems, QJsonArray());
    return st;
}

} // namespace mailmodel
