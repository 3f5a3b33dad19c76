#pragma once
// Late-bound objects: members are reached by name (without regard to case),
// arguments are Variants, and a callee may write back into by-reference
// arguments. Objects travel inside rt::Variant as rt::ObjectPtr, also between
// the host and its plugin libraries.
#include <QHash>
#include <QList>
#include <QString>
#include <functional>

#include "platform/rt/Variant.h"

namespace com {

enum class Kind { Method = 1, Get = 2, Put = 4 };
using Args = QList<rt::Variant>;

// The one interface of a late-bound object. For Kind::Put the value to store
// is the last element of args (after any index arguments).
class Dispatch : public rt::Object {
public:
    virtual rt::Variant Invoke(const QString& name, Kind kind, Args& args) = 0;
    // Whether the object has a member of that name (the host asks before it
    // sets a property that an add-in's list names).
    virtual bool HasMember(const QString& name) const = 0;
    // Items in enumeration order ("For Each"); error 438 when not a collection.
    virtual QList<rt::Variant> Enumerate();
    // Name for messages and logs.
    virtual QString TypeName() const { return QStringLiteral("Object"); }
};

// An object whose members are registered by name in its constructor.
class AutoObject : public Dispatch {
public:
    using Fn = std::function<rt::Variant(Args&)>;
    using PutFn = std::function<void(Args&, const rt::Variant&)>; // index args, value

    rt::Variant Invoke(const QString& name, Kind kind, Args& args) override;
    bool HasMember(const QString& name) const override;
    QString TypeName() const override { return typeName_; }

protected:
    explicit AutoObject(QString typeName) : typeName_(std::move(typeName)) {}
    void Method(const QString& name, Fn fn);
    // get may be empty (write-only), put may be empty (read-only).
    void Property(const QString& name, Fn get, PutFn put = {});
    void RemoveMember(const QString& name);

private:
    struct Member {
        QString name;
        Fn method;
        Fn get;
        PutFn put;
    };
    QString typeName_;
    QHash<QString, Member> members_; // by rt::TextKey
    // Members by the spellings callers used; emptied whenever members_
    // changes, so the pointers stay valid.
    QHash<QString, Member*> spelled_;
};

// The object inside a Variant: error 91 for Nothing/Empty, 424 for a value
// that is no object, 438 for an object that is not late-bound.
Dispatch* AsDispatch(const rt::Variant& obj);
bool IsNothing(const rt::Variant& v);
rt::Variant Nothing(); // an Object Variant holding no object

rt::Variant Get(const rt::Variant& obj, const QString& name, Args args = {});
void Put(const rt::Variant& obj, const QString& name, const rt::Variant& value, Args index = {});
rt::Variant Call(const rt::Variant& obj, const QString& name, Args args = {});
// As Call, with args passed by reference: the callee's writes come back.
rt::Variant CallRef(const rt::Variant& obj, const QString& name, Args& args);
bool HasMember(const rt::Variant& obj, const QString& name);
// Items of a collection in enumeration order. rt::Collection objects answer
// Count, Item, Add and Remove and enumerate as well.
QList<rt::Variant> Items(const rt::Variant& obj);

// Helpers for member implementations.
const rt::Variant& Arg(const Args& args, int i); // error 449 when missing
bool HasArg(const Args& args, int i);            // given and not Empty

} // namespace com
