#pragma once
// The runtime's error object as an exception: number, description, source.
#include <QString>
#include <exception>
#include <string>

namespace rt {

// Error numbers of the original runtime that the suite relies on.
enum ErrNum : int {
    errInvalidCall = 5,
    errOverflow = 6,
    errOutOfMemory = 7,
    errSubscript = 9,
    errDivByZero = 11,
    errTypeMismatch = 13,
    errFileNotFound = 53,
    errFileAlreadyOpen = 55,
    errFileExists = 58,
    errPermissionDenied = 70,
    errPathFileAccess = 75,
    errPathNotFound = 76,
    errObjectNotSet = 91,
    errInvalidNull = 94,
    errCannotCreateObject = 429,
    errNoSuchMember = 438,
    errKeyExists = 457,
    errDatabase = 3001, // generic database engine error (DAO range)
};

class Error : public std::exception {
public:
    Error(int number, QString description, QString source = {});
    int Number() const { return number_; }
    const QString& Description() const { return description_; }
    const QString& Source() const { return source_; }
    void SetSource(const QString& s) { source_ = s; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    int number_;
    QString description_;
    QString source_;
    std::string what_;
};

// The runtime's default text for an error number ("Overflow", "Type mismatch", ...).
QString DefaultDescription(int number);
[[noreturn]] void Raise(int number, const QString& description = {}, const QString& source = {});
// The runtime's text for the number followed by what it is about ("Path not
// found: D:\Jobs"), so a box tells the user which file or folder failed.
QString DescriptionNaming(int number, const QString& what);
[[noreturn]] void RaiseNaming(int number, const QString& what, const QString& source = {});

// Text of the suite's error box: number, line break, description.
QString ErrorBoxText(const Error& e);
QString ErrorBoxText(int number, const QString& description);
// Library form of the title: "<program> / <source> / <procedure>".
QString ErrorTitle(const QString& program, const QString& source, const QString& procedure);
// Launcher form: "<program> - [<procedure>]".
QString ErrorTitleBracket(const QString& program, const QString& procedure);

} // namespace rt
