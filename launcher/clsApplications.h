#pragma once
// The running-application finder: the main windows of running instances of
// one program, found by window title and program file, each with the
// document windows it shows.
#include <QHash>
#include <QString>
#include <memory>
#include <vector>

#include "platform/rt/Variant.h"
#include "platform/window/Window.h"

// An ordered list whose entries are also found by a key (without regard to
// case); the first entry under a key stays.
template <class T>
class clsKeyedList {
public:
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    // A 1-based position or a key text; error 9 / 5 when nothing is found.
    std::shared_ptr<T> Item(const rt::Variant& index) const;
    bool IsItem(const rt::Variant& index) const { return find(index) != nullptr; }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

protected:
    bool add(const QString& key, std::shared_ptr<T> item);
    void clear() {
        items_.clear();
        keys_.clear();
    }

private:
    std::shared_ptr<T> find(const rt::Variant& index) const;
    std::vector<std::shared_ptr<T>> items_;
    QHash<QString, int> keys_; // folded key -> 0-based position
};

class clsDocument {
public:
    win::Handle hWnd = 0;
    QString FullFile; // the document name taken from the window title
};

class clsDocuments : public clsKeyedList<clsDocument> {
public:
    // The document windows of the main window: the children of its
    // "MDIClient" child, each under its whole title; without one, the text
    // after the first "-" of the main window's title (none without "-").
    // A second window of the same title is left out.
    void Requery(win::Handle hWnd);
    // The same with the main window's title already read (a window read costs
    // a round trip to the display).
    void Requery(win::Handle hWnd, const QString& title);
};

class clsApplication {
public:
    win::Handle hWnd = 0;
    qint64 ProcessId = 0;
    QString Title;
    QString Path; // the process's program file (canonical host path)
    clsDocuments Documents;
};

class clsApplications : public clsKeyedList<clsApplication> {
public:
    // Scans the top-level windows for visible main windows whose title
    // begins with Title (any case; every title when empty) and whose process
    // runs the program file Path (compared as canonical host paths, Path
    // resolved as the process layer resolves program names); each is kept
    // under the decimal text of its handle.
    void Requery(const QString& Title, const QString& Path);
    // Activates the main window and then the document window of the first
    // application showing the document (whole name, any case).
    bool ShowDocument(const QString& FullFile);
    // Activates the first application and drops the file on it; false when
    // none was found.
    bool OpenDocument(const QString& FullFile);

private:
    QString title_, path_;
};
