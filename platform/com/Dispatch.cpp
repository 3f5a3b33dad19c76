/*
 * Routes late-bound calls by member name. The free functions Get, Put, Call and CallRef all go
 * through invoke, which sends a Dispatch object to its own Invoke and an rt::Collection to a fixed
 * set of members: Count, Item, Add and Remove. AutoObject keeps its members in a hash keyed by
 * rt::TextKey of the name. A second hash, keyed by the caller's exact spelling, holds pointers
 * into the first and must be emptied whenever a member is added or removed. For Put, the value
 * travels as the last argument, after any index arguments.
 */
#include "platform/com/Dispatch.h"

#include "platform/rt/Collection.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

namespace com {

namespace {
const QString kSrc = QStringLiteral("Automation");

// Marked noreturn, so functions that return a Variant can end with a call to it and need no return
// statement after it.
[[noreturn]] void noMember(const QString& type, const QString& name) {
    rt::Raise(rt::errNoSuchMember, QStringLiteral("Object doesn't support this property or method (%1.%2)").arg(type, name),
              kSrc);
}

// rt::Collection through late binding.
rt::Variant collectionInvoke(rt::Collection& c, const QString& name, Kind kind, Args& args) {
    // A Put on any Collection member falls through to noMember. Get and Method are treated alike,
    // so reading Count and calling Count give the same answer.
    if (kind != Kind::Put) {
        if (rt::TextEqual(name, QStringLiteral("Count"))) return c.Count();
        if (rt::TextEqual(name, QStringLiteral("Item"))) {
            const rt::Variant& k = Arg(args, 0);
            // A String key looks an item up by its key. Any other Variant is converted with ToLong
            // and used as a position, so Item("a") and Item(2) take different paths.
            return k.IsString() ? c.Item(k.RawString()) : c.Item(k.ToLong());
        }
        if (rt::TextEqual(name, QStringLiteral("Add"))) {
            // HasArg treats an Empty argument as omitted, so Add(x, Empty, 3) passes an empty key
            // and before = 3, with after defaulting to 0.
            QString key = HasArg(args, 1) ? args[1].ToString() : QString();
            int before = HasArg(args, 2) ? args[2].ToLong() : 0;
            int after = HasArg(args, 3) ? args[3].ToLong() : 0;
            c.Add(Arg(args, 0), key, before, after);
            return {};
        }
        if (rt::TextEqual(name, QStringLiteral("Remove"))) {
            const rt::Variant& k = Arg(args, 0);
            if (k.IsString())
                c.Remove(k.RawString());
            else
                c.Remove(k.ToLong());
            return {};
        }
    }
    noMember(QStringLiteral("Collection"), name);
}

// Only rt::Collection needs special handling here. Everything else, including values that are not
// objects, goes through AsDispatch, which raises the proper error before Invoke is reached.
rt::Variant invoke(const rt::Variant& obj, const QString& name, Kind kind, Args& args) {
    // Late-bound objects first: they take almost every call.
    if (obj.IsObject()) {
        const rt::ObjectPtr o = obj.RawObject();
        // Dispatch is checked before Collection, so an object that is both is answered by its own
        // Invoke.
        if (auto* d = dynamic_cast<Dispatch*>(o.get())) return d->Invoke(name, kind, args);
        if (auto* c = dynamic_cast<rt::Collection*>(o.get())) return collectionInvoke(*c, name, kind, args);
    }
    return AsDispatch(obj)->Invoke(name, kind, args);
}
} // namespace

// The base raises the no-such-member error naming _NewEnum, so only types that override Enumerate
// can be iterated.
QList<rt::Variant> Dispatch::Enumerate() { noMember(TypeName(), QStringLiteral("_NewEnum")); }

void AutoObject::Method(const QString& name, Fn fn) {
    // spelled_ holds Member pointers into members_. Inserting into members_ may rehash and move
    // its values, so the cache is dropped first rather than left with stale pointers.
    spelled_.clear();
    // operator[] reuses an existing entry. Registering a Method on a name that is already a
    // Property keeps its get and put, and the stored display name becomes the latest spelling.
    Member& m = members_[rt::TextKey(name)];
    m.name = name;
    m.method = std::move(fn);
}

void AutoObject::Property(const QString& name, Fn get, PutFn put) {
    spelled_.clear();
    Member& m = members_[rt::TextKey(name)];
    m.name = name;
    m.get = std::move(get);
    m.put = std::move(put);
}

void AutoObject::RemoveMember(const QString& name) {
    spelled_.clear();
    members_.remove(rt::TextKey(name));
}

bool AutoObject::HasMember(const QString& name) const { return members_.contains(rt::TextKey(name)); }

rt::Variant AutoObject::Invoke(const QString& name, Kind kind, Args& args) {
    // A name as the caller spells it finds its member without folding a copy.
    Member* found = spelled_.value(name, nullptr);
    if (!found) {
        auto it = members_.find(rt::TextKey(name));
        // An unknown name raises before anything is cached, so misses never enter spelled_.
        if (it == members_.end()) noMember(typeName_, name);
        found = &it.value();
        spelled_.insert(name, found);
    }
    Member& m = *found;
    switch (kind) {
    case Kind::Put: {
        if (!m.put) {
            rt::Raise(rt::errNoSuchMember, QStringLiteral("Property %1.%2 cannot be set").arg(typeName_, m.name), kSrc);
        }
        if (args.isEmpty()) rt::Raise(449, QStringLiteral("Argument not optional"), kSrc);
        // The value is popped so that put sees only the index arguments. It is appended back
        // afterwards so the caller's list, passed by reference, has the same shape after the call.
        rt::Variant value = args.takeLast();
        m.put(args, value);
        args.append(value);
        return {};
    }
    case Kind::Get:
    case Kind::Method:
        // the runtime lets a method be read like a property and a property be called
        if (kind == Kind::Get && m.get) return m.get(args);
        if (m.method) return m.method(args);
        if (m.get) return m.get(args);
        // Reached only for a member that has neither method nor get, i.e. a property registered
        // with just a put function.
        rt::Raise(rt::errNoSuchMember, QStringLiteral("Property %1.%2 is write-only").arg(typeName_, m.name), kSrc);
    }
    return {};
}

// Any Variant that is not an object also counts as Nothing here, e.g. a number or an Empty value.
bool IsNothing(const rt::Variant& v) { return !v.IsObject() || !v.RawObject(); }

rt::Variant Nothing() { return rt::Variant(rt::ObjectPtr()); }

Dispatch* AsDispatch(const rt::Variant& obj) {
    // Order matters: Empty and a null object give errObjectNotSet before the non-object check
    // could give 424.
    if (obj.IsEmpty() || (obj.IsObject() && !obj.RawObject())) rt::Raise(rt::errObjectNotSet, {}, kSrc);
    if (!obj.IsObject()) rt::Raise(424, QStringLiteral("Object required"), kSrc);
    auto* d = dynamic_cast<Dispatch*>(obj.RawObject().get());
    if (!d) rt::Raise(rt::errNoSuchMember, {}, kSrc);
    return d;
}

rt::Variant Get(const rt::Variant& obj, const QString& name, Args args) { return invoke(obj, name, Kind::Get, args); }

void Put(const rt::Variant& obj, const QString& name, const rt::Variant& value, Args index) {
    // The value is appended to a copy of the index list, which matches the Put convention that the
    // value comes last.
    index.append(value);
    invoke(obj, name, Kind::Put, index);
}

rt::Variant Call(const rt::Variant& obj, const QString& name, Args args) { return invoke(obj, name, Kind::Method, args); }

// The caller's list is passed through by reference, so values the callee writes into it (such as
// script out-arguments) reach the caller. Call works on a copy instead.
rt::Variant CallRef(const rt::Variant& obj, const QString& name, Args& args) { return invoke(obj, name, Kind::Method, args); }

bool HasMember(const rt::Variant& obj, const QString& name) {
    if (obj.IsObject() && dynamic_cast<rt::Collection*>(obj.RawObject().get())) {
        // Collections answer only their four fixed names, compared without regard to case.
        for (const char* n : {"Count", "Item", "Add", "Remove"})
            if (rt::TextEqual(name, QString::fromLatin1(n))) return true;
        return false;
    }
    return AsDispatch(obj)->HasMember(name);
}

QList<rt::Variant> Items(const rt::Variant& obj) {
    if (obj.IsObject()) {
        // A collection is enumerated by copying its begin..end range.
        if (auto* c = dynamic_cast<rt::Collection*>(obj.RawObject().get())) return QList<rt::Variant>(c->begin(), c->end());
    }
    return AsDispatch(obj)->Enumerate();
}

const rt::Variant& Arg(const Args& args, int i) {
    // A negative index or one past the end raises 449, so member code can read a required argument
    // without its own check.
    if (i < 0 || i >= args.size()) rt::Raise(449, QStringLiteral("Argument not optional"), kSrc);
    return args[i];
}

// Unlike Arg, which returns an Empty Variant as it is, this counts Empty as not given.
bool HasArg(const Args& args, int i) { return i >= 0 && i < args.size() && !args[i].IsEmpty(); }

} // namespace com
