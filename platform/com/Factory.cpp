/*
 * Creates objects by class name through plugin libraries listed in the registry. resolve reads the
 * class id stored under the class name's CLSID key, then the library path under
 * CLSID\{id}\InprocServer32. load opens that library with dlopen and keeps the handle for the life
 * of the process, and createVia looks up a named entry point and calls it with a CreateRequest.
 * GetObject first checks the table filled by RegisterActiveObject and then the plugin's optional
 * get-active entry point. RegisterServer writes the same keys that resolve reads, using a class id
 * derived from the name, so registering a class again gives the same id.
 */
#include "platform/com/Factory.h"

#include <dlfcn.h>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QUuid>

#include "platform/fs/HostPath.h"
#include "platform/registry/Registry.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

namespace com {

namespace {
const QString kFactorySrc = QStringLiteral("Automation");

[[noreturn]] void cannotCreate(const QString& cls, const QString& why) {
    rt::Raise(rt::errCannotCreateObject, QStringLiteral("ActiveX component can't create object: '%1' (%2)").arg(cls, why),
              kFactorySrc);
}

// Maps the cleaned absolute host path to its dlopen handle. This file never closes the handles, so
// objects and functions taken from a library stay usable.
QHash<QString, void*>& loaded() {
    static QHash<QString, void*> libs;
    return libs;
}

// Keyed by rt::TextKey of the class name, so lookups ignore case.
QHash<QString, rt::Variant>& active() {
    static QHash<QString, rt::Variant> objs;
    return objs;
}

QString defaultText(const reg::Hive& h, const QString& key) {
    // Reads the default value (empty value name) of the key in the 64-bit view. The text is
    // trimmed so that surrounding spaces in the registry do not end up in a class id or a path.
    auto v = h.GetValue(reg::Root::ClassesRoot, key, QString(), reg::View::Bits64);
    return v ? rt::Trim(reg::ValueText(*v)) : QString();
}

struct Resolved {
    QString classKey;
    QString path;
};

// Each missing step raises its own reason; the second message also names the class id that was
// found.
Resolved resolve(const QString& cls) {
    reg::Hive h = reg::LoadRegistry();
    QString clsid = defaultText(h, cls + QStringLiteral("\\CLSID"));
    if (clsid.isEmpty()) cannotCreate(cls, QStringLiteral("class not registered"));
    Resolved r;
    r.classKey = QStringLiteral("CLSID\\") + clsid;
    r.path = defaultText(h, r.classKey + QStringLiteral("\\InprocServer32"));
    if (r.path.isEmpty()) cannotCreate(cls, QStringLiteral("no library registered for class id %1").arg(clsid));
    return r;
}

// Loads a library by absolute path only.
void* load(const QString& cls, const QString& registered) {
    // After HostPath maps the registered path to its host form, anything that does not start with
    // '/' is refused, so a bare library name is never searched for on the library path.
    QString host = fs::HostPath(registered);
    if (!host.startsWith(QLatin1Char('/')))
        cannotCreate(cls, QStringLiteral("library '%1' is not registered with an absolute path").arg(registered));
    host = QDir::cleanPath(host);
    // The cache is checked after cleanPath, so "/a/b/../x.so" and "/a/x.so" share one handle. It
    // is also checked before the file test, so a library that is already loaded is reused even if
    // its file has since gone.
    if (void* h = loaded().value(host)) return h;
    if (!QFileInfo(host).isFile()) cannotCreate(cls, QStringLiteral("library '%1' not found").arg(host));
    // RTLD_NOW resolves all symbols at open time, so missing dependencies fail here with dlerror's
    // text. RTLD_LOCAL keeps each plugin's symbols out of the global scope, and dlsym on a
    // plugin's own handle then finds that plugin's entry points.
    void* h = dlopen(QFile::encodeName(host).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!h) cannotCreate(cls, QStringLiteral("library '%1' cannot be loaded: %2").arg(host, QString::fromLocal8Bit(dlerror())));
    loaded().insert(host, h);
    return h;
}

// With required false (used by GetObject), a missing entry point, a nonzero return or a null
// object all yield Empty. Failures inside load still raise.
rt::Variant createVia(const QString& cls, const Resolved& r, const char* symbol, bool required) {
    void* lib = load(cls, r.path);
    auto fn = reinterpret_cast<CreateObjectFn>(dlsym(lib, symbol));
    if (!fn) {
        if (!required) return {};
        cannotCreate(cls, QStringLiteral("library '%1' has no entry point %2").arg(r.path, QString::fromLatin1(symbol)));
    }
    rt::ObjectPtr out;
    QString err;
    int rc = fn(CreateRequest{cls, r.classKey}, out, err);
    if (rc != 0) {
        if (!required) return {};
        // The plugin's own error number is raised with its text, or a default text when it gave
        // none; the source is the class name.
        rt::Raise(rc, err.isEmpty() ? QStringLiteral("ActiveX component can't create object: '%1'").arg(cls) : err, cls);
    }
    if (!out) {
        if (!required) return {};
        cannotCreate(cls, QStringLiteral("the library made no object"));
    }
    return rt::Variant(out);
}
} // namespace

rt::Variant CreateObject(const QString& className) {
    // The trimmed name is used for the lookup and is what the plugin receives; the "no class name"
    // message quotes the argument as given.
    QString cls = rt::Trim(className);
    if (cls.isEmpty()) cannotCreate(className, QStringLiteral("no class name"));
    Resolved r = resolve(cls);
    return createVia(cls, r, kCreateObjectSymbol, true);
}

rt::Variant GetObject(const QString& pathName, const QString& className) {
    QString cls = rt::Trim(className);
    if (cls.isEmpty()) {
        rt::Raise(432, QStringLiteral("File name or class name not found during Automation operation: '%1'").arg(pathName),
                  kFactorySrc);
    }
    // Objects made known with RegisterActiveObject take precedence over anything the plugin
    // reports.
    auto it = active().find(rt::TextKey(cls));
    if (it != active().end()) return it.value();
    Resolved r = resolve(cls);
    rt::Variant v = createVia(cls, r, kGetActiveObjectSymbol, false);
    // An Empty result from the non-required call becomes error 429.
    if (v.IsObject()) return v;
    cannotCreate(cls, QStringLiteral("no running object of the class"));
}

void RegisterActiveObject(const QString& className, const rt::Variant& obj) { active().insert(rt::TextKey(className), obj); }
void RevokeActiveObject(const QString& className) { active().remove(rt::TextKey(className)); }

QString ClassIdFor(const QString& className) {
    static const QUuid ns(QStringLiteral("{6f1c2a9e-3b7d-4e52-9a0c-5d8e7f1b2c34}"));
    // A version 5 UUID of the case-folded name, so "App.Main" and "app.main" map to the same id.
    // It is written with braces in upper case, matching how the keys below store it.
    return QUuid::createUuidV5(ns, rt::TextKey(className)).toString(QUuid::WithBraces).toUpper();
}

QString ClassKey(const QString& className) {
    reg::Hive h = reg::LoadRegistry();
    QString clsid = defaultText(h, className + QStringLiteral("\\CLSID"));
    return clsid.isEmpty() ? QString() : QStringLiteral("CLSID\\") + clsid;
}

QString ServerPath(const QString& className) {
    reg::Hive h = reg::LoadRegistry();
    QString clsid = defaultText(h, className + QStringLiteral("\\CLSID"));
    return clsid.isEmpty() ? QString() : defaultText(h, QStringLiteral("CLSID\\") + clsid + QStringLiteral("\\InprocServer32"));
}

QStringList RegisterServer(const QString& libraryPath, const QStringList& classNames) {
    // A relative path is resolved against the current directory before the file is checked, so the
    // registry always receives an absolute path.
    QString host = QDir::cleanPath(QFileInfo(fs::HostPath(libraryPath)).absoluteFilePath());
    if (!QFileInfo(host).isFile())
        rt::Raise(rt::errFileNotFound, QStringLiteral("Server library '%1' not found").arg(libraryPath), kFactorySrc);
    QStringList names = classNames;
    if (names.isEmpty()) {
        // The library is opened only when no class names were given. libraryPath is passed in the
        // class-name slot and appears only in load's error messages; host is already absolute, so
        // load accepts it.
        void* lib = load(libraryPath, host);
        auto fn = reinterpret_cast<ClassNamesFn>(dlsym(lib, kClassNamesSymbol));
        if (!fn)
            rt::Raise(rt::errCannotCreateObject,
                      QStringLiteral("Library '%1' has no entry point %2").arg(host, QString::fromLatin1(kClassNamesSymbol)),
                      kFactorySrc);
        // The plugin's list ends at a null pointer; a null list yields no names and leads to the
        // error below.
        for (const char* const* p = fn(); p && *p; ++p) names << QString::fromUtf8(*p);
        if (names.isEmpty())
            rt::Raise(rt::errInvalidCall, QStringLiteral("Library '%1' names no class; give the class names").arg(host),
                      kFactorySrc);
    }
    const auto cr = reg::Root::ClassesRoot;
    const auto v64 = reg::View::Bits64;
    // All entries are written in one update. Both directions are recorded: the name points to its
    // id, and the id points back to the name and its library.
    reg::UpdateRegistry([&](reg::Hive& h) {
        for (const QString& n : names) {
            QString clsid = ClassIdFor(n);
            QString key = QStringLiteral("CLSID\\") + clsid;
            h.SetValue(cr, n, {}, reg::StringValue(n), v64);
            h.SetValue(cr, n + QStringLiteral("\\CLSID"), {}, reg::StringValue(clsid), v64);
            h.SetValue(cr, key, {}, reg::StringValue(n), v64);
            h.SetValue(cr, key + QStringLiteral("\\InprocServer32"), {}, reg::StringValue(host), v64);
            h.SetValue(cr, key + QStringLiteral("\\InprocServer32"), QStringLiteral("ThreadingModel"),
                       reg::StringValue(QStringLiteral("Apartment")), v64);
            h.SetValue(cr, key + QStringLiteral("\\ProgID"), {}, reg::StringValue(n), v64);
        }
    });
    return names;
}

void UnregisterClass(const QString& className) {
    reg::UpdateRegistry([&](reg::Hive& h) {
        // The class id is read before the name key is deleted, because that delete removes the
        // CLSID subkey holding it.
        QString clsid = defaultText(h, className + QStringLiteral("\\CLSID"));
        h.DeleteKey(reg::Root::ClassesRoot, className, reg::View::Bits64);
        if (!clsid.isEmpty()) h.DeleteKey(reg::Root::ClassesRoot, QStringLiteral("CLSID\\") + clsid, reg::View::Bits64);
    });
}

} // namespace com
