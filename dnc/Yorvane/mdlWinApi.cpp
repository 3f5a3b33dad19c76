/*
 * Finds windows whose caption and class match Like patterns, picks the job manager's main window
 * from them, and keeps an owner window on a Qt widget. FindWindowsByPattern and walk recurse into
 * each other and share one Search record. Only the outermost call resets the count and the result
 * list, so matches from every level add up. SetWindowOwner stores the owner as a widget property
 * and installs an OwnerKeeper, which on X11 sets the transient-for hint again after each show.
 */
#include "dnc/Yorvane/mdlWinApi.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include "platform/rt/Text.h"

#if __has_include(<X11/Xlib.h>)
#include <QtGui/qguiapplication_platform.h>
// Xlib's macros collide with Qt's names; only the two calls are needed.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#define YORVANE_HAS_XLIB 1
#endif

namespace yorvane {

namespace {

const char* const kOwnerProperty = "yorvaneOwner";

struct Search {
    int depth = 0;
    int count = 0;
};
// There is one Search for the whole process, so nested calls see the same depth and count.
Search& search() {
    static Search s;
    return s;
}

void walk(QList<win::Handle>& found, const QList<win::Handle>& children, const QString& captionPattern,
          const QString& classPattern, int controlId) {
    for (win::Handle child : children) {
        // Lets pending events run between windows while a long search walks the desktop.
        QCoreApplication::processEvents();
        // Recurses first, so a window's descendants are appended before the window itself.
        FindWindowsByPattern(found, child, captionPattern, classPattern, controlId);
        // Caption and class are cut to 254 characters before they are matched.
        const QString caption = win::WindowTitle(child).left(254);
        const QString cls = win::WindowClass(child).left(254);
        if (!rt::Like(caption, captionPattern) || !rt::Like(cls, classPattern)) continue;
        // The window layer knows no control ids: a search for one finds nothing.
        if (controlId >= 0) continue;
        ++search().count;
        found.append(child);
    }
}

#ifdef YORVANE_HAS_XLIB
void applyTransientFor(QWidget* w) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // The hint needs a shown window with a native id and an X11 display; otherwise it waits for
    // the next Show event.
    if (!x11 || !x11->display() || !w->isVisible()) return;
    const auto owner = static_cast<::Window>(w->property(kOwnerProperty).toUInt());
    if (owner == 0) return;
    XSetTransientForHint(x11->display(), static_cast<::Window>(w->winId()), owner);
    XFlush(x11->display());
}
#endif

// Qt's show sets the window's own hint again, so the owner goes on after it.
class OwnerKeeper : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override {
#ifdef YORVANE_HAS_XLIB
        if (e->type() == QEvent::Show) {
            auto* w = static_cast<QWidget*>(o);
            // The call is deferred to the event loop so the hint is set after Qt's own show
            // handling.
            QTimer::singleShot(0, w, [w] { applyTransientFor(w); });
        }
#endif
        // Returning false lets the Show event go on to the widget unchanged.
        return false;
    }
};

} // namespace

int FindWindowsByPattern(QList<win::Handle>& found, win::Handle start, const QString& captionPattern, const QString& classPattern,
                         int controlId) {
    Search& s = search();
    if (s.depth == 0) {
        s.count = 0;
        // Slot 0 holds a 0 placeholder, so the matches start at index 1 and found.value(count) is
        // the last one.
        found = {0};
    }
    ++s.depth;
    try {
        const bool desktop = start == 0 || start == win::DesktopWindow();
        walk(found, desktop ? win::Windows() : win::ChildWindows(start), captionPattern, classPattern, controlId);
    } catch (...) {
        // Restores the depth before rethrowing, so the next outermost call still resets the count.
        --s.depth;
        throw;
    }
    --s.depth;
    return s.count;
}

win::Handle FindManagerWindow() {
    QList<win::Handle> found;
    const int n = FindWindowsByPattern(found, 0, QStringLiteral("MARBRIN 3.*"), QStringLiteral("ThunderRT6MDIForm"));
    return n > 0 ? found.value(n) : 0;
}

void SetWindowOwner(QWidget* window, win::Handle owner) {
    if (!window || owner == 0) return;
    window->setProperty(kOwnerProperty, QVariant::fromValue(static_cast<uint>(owner)));
    // The flag keeps one OwnerKeeper per widget; the keeper is a child of the widget and goes with
    // it.
    if (!window->property("yorvaneOwnerKept").toBool()) {
        window->setProperty("yorvaneOwnerKept", true);
        window->installEventFilter(new OwnerKeeper(window));
    }
#ifdef YORVANE_HAS_XLIB
    applyTransientFor(window);
#endif
}

win::Handle WindowOwner(const QWidget* window) {
    return window ? static_cast<win::Handle>(window->property(kOwnerProperty).toUInt()) : 0;
}

} // namespace yorvane
