#pragma once
// Entry points of a plugin library (the stand-in for an in-process server).
// A plugin defines them once, usually through NCSUITE_PLUGIN_CLASSES below:
//
//   NcSuiteClassNames()        class names the library serves; an empty list
//                              means "any class it is registered under"
//   NcSuiteCreateObject(...)   creates an object of a class; 0 on success,
//                              else an error number with its text
//   NcSuiteGetActiveObject(..) optional: the running object of a class
#include <QString>

#include "platform/rt/Variant.h"

#define NCSUITE_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace com {

// What CreateObject passes to a plugin: the class name asked for and the
// registry key of its class entry (HKEY_CLASSES_ROOT\CLSID\{...}).
struct CreateRequest {
    QString className;
    QString classKey;
};

using ClassNamesFn = const char* const* (*)();
using CreateObjectFn = int (*)(const CreateRequest& req, rt::ObjectPtr& out, QString& error);

inline constexpr const char* kClassNamesSymbol = "NcSuiteClassNames";
inline constexpr const char* kCreateObjectSymbol = "NcSuiteCreateObject";
inline constexpr const char* kGetActiveObjectSymbol = "NcSuiteGetActiveObject";

} // namespace com
