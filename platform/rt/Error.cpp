/*
 * Builds the runtime's error exception and the texts that show it to the user. The constructor
 * fills in a default description and fixes the what() text. Raise and RaiseNaming throw through
 * it, and the remaining functions only format strings for error boxes and titles.
 */
#include "platform/rt/Error.h"

namespace rt {

Error::Error(int number, QString description, QString source)
    : number_(number), description_(std::move(description)), source_(std::move(source)) {
    // An empty description takes the default text for its number. For example, Error(6, "") reads
    // "Overflow" and its what() gives "6: Overflow".
    if (description_.isEmpty()) description_ = DefaultDescription(number_);
    // what_ is stored as a std::string so that the pointer what() returns stays valid while the
    // Error lives. SetSource does not change it.
    what_ = QStringLiteral("%1: %2").arg(number_).arg(description_).toStdString();
}

QString DefaultDescription(int number) {
    switch (number) {
    case errInvalidCall: return QStringLiteral("Invalid procedure call or argument");
    case errOverflow: return QStringLiteral("Overflow");
    case errOutOfMemory: return QStringLiteral("Out of memory");
    case errSubscript: return QStringLiteral("Subscript out of range");
    case errDivByZero: return QStringLiteral("Division by zero");
    case errTypeMismatch: return QStringLiteral("Type mismatch");
    case errFileNotFound: return QStringLiteral("File not found");
    case errFileAlreadyOpen: return QStringLiteral("File already open");
    case errFileExists: return QStringLiteral("File already exists");
    case errPermissionDenied: return QStringLiteral("Permission denied");
    case errPathFileAccess: return QStringLiteral("Path/File access error");
    case errPathNotFound: return QStringLiteral("Path not found");
    case errObjectNotSet: return QStringLiteral("Object variable or With block variable not set");
    case errInvalidNull: return QStringLiteral("Invalid use of Null");
    case errCannotCreateObject: return QStringLiteral("ActiveX component can't create object");
    case errNoSuchMember: return QStringLiteral("Object doesn't support this property or method");
    case errKeyExists: return QStringLiteral("This key is already associated with an element of this collection");
    // Numbers not listed here, errDatabase among them, get this generic text.
    default: return QStringLiteral("Application-defined or object-defined error");
    }
}

void Raise(int number, const QString& description, const QString& source) { throw Error(number, description, source); }

QString DescriptionNaming(int number, const QString& what) {
    // For example, DescriptionNaming(53, "a.txt") gives "File not found: a.txt", and an empty what
    // gives only "File not found".
    return what.isEmpty() ? DefaultDescription(number) : DefaultDescription(number) + QStringLiteral(": ") + what;
}

void RaiseNaming(int number, const QString& what, const QString& source) {
    throw Error(number, DescriptionNaming(number, what), source);
}

QString ErrorBoxText(int number, const QString& description) {
    // For example, number 75 gives "75", a CR LF, then "Path/File access error".
    return QString::number(number) + QStringLiteral("\r\n") + description;
}

QString ErrorBoxText(const Error& e) { return ErrorBoxText(e.Number(), e.Description()); }

QString ErrorTitle(const QString& program, const QString& source, const QString& procedure) {
    // Empty parts keep their separators, so an empty source gives "P /  / Main".
    return program + QStringLiteral(" / ") + source + QStringLiteral(" / ") + procedure;
}

QString ErrorTitleBracket(const QString& program, const QString& procedure) {
    return program + QStringLiteral(" - [") + procedure + QStringLiteral("]");
}

} // namespace rt
