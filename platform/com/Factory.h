#pragma once
// Objects by class name. A class name (ProgID) is looked up in
// HKEY_CLASSES_ROOT of the registry stand-in:
//   HKCR\<ClassName>\CLSID              @ = {class id}
//   HKCR\CLSID\{class id}\InprocServer32 @ = absolute path of the plugin library
// The library is loaded from that path only (a name without a folder is
// refused, never looked up on the library search path) and stays loaded.
#include <QString>
#include <QStringList>

#include "platform/com/Plugin.h"
#include "platform/rt/Variant.h"

namespace com {

// CreateObject(class): error 429 when the class is unknown, its library is
// missing, not absolute, cannot be loaded or lacks the entry point, or the
// plugin refuses; the description names the class and the reason.
rt::Variant CreateObject(const QString& className);
// GetObject(path, class): the running object of the class (those made known
// with RegisterActiveObject, else the plugin's own), else error 429. A path
// without a class gives error 432.
rt::Variant GetObject(const QString& pathName, const QString& className);
void RegisterActiveObject(const QString& className, const rt::Variant& obj);
void RevokeActiveObject(const QString& className);

// Registration (what a server's registration entry point did): writes the
// class entries of every class the library serves, or of the given classes.
// Returns the class names registered. The library must exist; its path is
// stored absolute.
QStringList RegisterServer(const QString& libraryPath, const QStringList& classNames = {});
void UnregisterClass(const QString& className);
// The class id of a class name: a name-based UUID, so re-registering is stable.
QString ClassIdFor(const QString& className);
// Registry key of a registered class's entry ("CLSID\{...}"); "" when unknown.
QString ClassKey(const QString& className);
// The library registered for a class; "" when unknown.
QString ServerPath(const QString& className);

} // namespace com
