/*
 * Finds the running instances of one program and their documents, and brings one to the front.
 * clsKeyedList keeps entries in order and also by a case-folded key, and a duplicate key is
 * refused. clsApplications::Requery filters the top-level windows by title, main-window test and
 * program file. It then fills each application's clsDocuments from its MDI children or from its
 * title. ShowDocument and OpenDocument work only on what the last Requery found.
 */
#include "launcher/clsApplications.h"

#include "launcher/mdlWinApi.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

// A string index is a key lookup; any other index is taken as a 1-based position.
template <class T>
std::shared_ptr<T> clsKeyedList<T>::find(const rt::Variant& index) const {
    if (index.IsString()) {
        const auto it = keys_.constFind(rt::TextKey(index.ToString()));
        return it == keys_.constEnd() ? nullptr : items_[static_cast<size_t>(*it)];
    }
    // For example, position 1 maps to items_[0], while 0 or Count()+1 find nothing.
    const int32_t i = index.ToLong();
    return i >= 1 && i <= Count() ? items_[static_cast<size_t>(i - 1)] : nullptr;
}

template <class T>
std::shared_ptr<T> clsKeyedList<T>::Item(const rt::Variant& index) const {
    std::shared_ptr<T> item = find(index);
    // A missing key and a missing position raise different errors, so a caller can tell a bad name
    // from a bad number.
    if (!item) rt::Raise(index.IsString() ? rt::errInvalidCall : rt::errSubscript);
    return item;
}

template <class T>
bool clsKeyedList<T>::add(const QString& key, std::shared_ptr<T> item) {
    const QString folded = rt::TextKey(key);
    // The first item under a folded key stays; false tells the caller this one was not kept.
    if (keys_.contains(folded)) return false;
    keys_.insert(folded, static_cast<int>(items_.size()));
    items_.push_back(std::move(item));
    return true;
}

// The members are defined in this file, so only these two element types can be used with
// clsKeyedList.
template class clsKeyedList<clsDocument>;
template class clsKeyedList<clsApplication>;

void clsDocuments::Requery(win::Handle hWnd) { Requery(hWnd, {}); }

void clsDocuments::Requery(win::Handle hWnd, const QString& knownTitle) {
    // Each call starts from an empty list, so documents closed since the last call disappear.
    clear();
    const win::Handle client = win::FindChildByClass(hWnd, QStringLiteral("MDIClient"));
    if (client) {
        for (win::Handle child : win::ChildWindows(client)) {
            auto doc = std::make_shared<clsDocument>();
            doc->hWnd = child;
            doc->FullFile = win::WindowTitle(child);
            add(doc->FullFile, doc); // a second window of the same title is left out
        }
        return;
    }
    // For example, "Editor - Report.docx" gives the document "Report.docx"; a title without any
    // "-" gives no document.
    const QString title = knownTitle.isEmpty() ? win::WindowTitle(hWnd) : knownTitle;
    const qsizetype dash = title.indexOf(u'-');
    if (dash < 0) return;
    auto doc = std::make_shared<clsDocument>();
    doc->hWnd = hWnd;
    doc->FullFile = rt::Trim(title.mid(dash + 1));
    add(doc->FullFile, doc);
}

void clsApplications::Requery(const QString& Title, const QString& Path) {
    title_ = Title;
    path_ = Path;
    // Every earlier result is dropped, so ShowDocument and OpenDocument see only this scan.
    clear();
    // Never empty for a non-empty Path, so an unknown program file cannot match it.
    const QString wanted = win::CanonicalProgramFile(Path);
    for (win::Handle h : win::Windows()) {
        const QString title = win::WindowTitle(h);
        // the title tests before the window test, which costs more round trips
        if (title.isEmpty()) continue;
        // A prefix test: the first Title.size() characters of the window title must equal Title in
        // any case.
        if (!Title.isEmpty() && !rt::TextEqual(rt::Left(title, static_cast<int>(Title.size())), Title)) continue;
        if (!win::IsMainWindow(h)) continue;
        const qint64 pid = win::WindowProcessId(h);
        // The program file only for windows that passed the title test.
        const QString program = win::ProcessProgramFile(pid);
        // An exact comparison of the two canonical paths; a window whose process file cannot be
        // read does not match a non-empty wanted path.
        if (program != wanted) continue;
        auto app = std::make_shared<clsApplication>();
        app->hWnd = h;
        app->ProcessId = pid;
        app->Title = title;
        app->Path = program;
        app->Documents.Requery(h, title);
        // Handles are unique, so no window is lost to a duplicate key.
        add(QString::number(h), app);
    }
}

// Windows are searched in the order Requery kept them, and the first hit wins.
bool clsApplications::ShowDocument(const QString& FullFile) {
    for (const auto& app : *this)
        for (const auto& doc : app->Documents)
            if (rt::TextEqual(doc->FullFile, FullFile)) {
                mdlWinApi::ActivateWindow(app->hWnd);
                mdlWinApi::ActivateWindow(doc->hWnd);
                return true;
            }
    return false;
}

bool clsApplications::OpenDocument(const QString& FullFile) {
    if (Count() == 0) return false;
    // Count() is above zero here, so Item(1) cannot raise.
    const auto app = Item(1);
    mdlWinApi::ActivateWindow(app->hWnd);
    return mdlWinApi::DropFileOnWindow(FullFile, app->hWnd);
}
