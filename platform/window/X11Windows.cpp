#include "platform/window/X11Windows.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QStringList>
#include <functional>
#include <poll.h>
#include <thread>
#include <vector>

// Xlib's macros (None, Bool, Status, ...) stay below the Qt headers.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace win {

namespace {

// Xlib's error handler is one per process (and Qt may have its own), so it
// is ours only while one of our calls runs; errors of other displays go on
// to the handler we found.
struct TrapState {
    Display* dpy = nullptr;
    int depth = 0;
    int error = 0;
    XErrorHandler previous = nullptr;
};
TrapState g_trap;

// Xlib's fatal-error handler is one per process too, and its default ends
// the program; for our displays it returns, and the display's exit handler
// marks the connection lost.
QList<Display*> g_ours;
XIOErrorHandler g_previousIo = nullptr;

int onIoError(Display* dpy) {
    if (g_ours.contains(dpy)) return 0;
    return g_previousIo ? g_previousIo(dpy) : 0;
}

void claimIoErrors() {
    const XIOErrorHandler previous = XSetIOErrorHandler(onIoError);
    if (previous != onIoError) g_previousIo = previous;
}

int onXError(Display* dpy, XErrorEvent* e) {
    if (dpy == g_trap.dpy) {
        if (!g_trap.error) g_trap.error = e->error_code ? e->error_code : -1;
        return 0;
    }
    return g_trap.previous ? g_trap.previous(dpy, e) : 0;
}

// Nested traps keep their errors apart: an inner one's error does not fail
// the outer call.
class Trap {
public:
    explicit Trap(Display* dpy) : saved_(g_trap.error) {
        if (g_trap.depth++ == 0) {
            g_trap.dpy = dpy;
            g_trap.previous = XSetErrorHandler(onXError);
            claimIoErrors(); // another library may have put its own in
        }
        g_trap.error = 0;
    }
    ~Trap() {
        g_trap.error = saved_;
        if (--g_trap.depth == 0) {
            XSetErrorHandler(g_trap.previous);
            g_trap.dpy = nullptr;
        }
    }
    // Requests without a reply report their errors only after a round trip.
    bool Synced() {
        XSync(g_trap.dpy, False);
        return g_trap.error == 0;
    }
    bool Ok() const { return g_trap.error == 0; }

    Trap(const Trap&) = delete;
    Trap& operator=(const Trap&) = delete;

private:
    int saved_;
};

// What the window manager or a drop target confirms comes in milliseconds,
// but a busy machine can hold either back for many seconds; the waits end at
// the confirmation, so a long deadline costs nothing when it is met.
constexpr int kWaitMs = 60000;
constexpr int kDropWaitMs = 60000;

} // namespace

struct X11Windows::Impl {
    Display* dpy = nullptr;
    ::Window root = 0;
    bool dead = false;
    bool xtest = false;
    ::Window dndSource = 0;
    QHash<QByteArray, Atom> atoms;

    ~Impl() {
        // a lost connection is left as it is: closing it would fail again
        if (dpy && !dead) {
            g_ours.removeAll(dpy);
            if (dndSource) XDestroyWindow(dpy, dndSource);
            XCloseDisplay(dpy);
        }
    }

    static void onIoError(Display*, void* self) { static_cast<Impl*>(self)->dead = true; }

    Atom atom(const char* name) {
        const QByteArray key(name);
        const auto it = atoms.constFind(key);
        if (it != atoms.constEnd()) return *it;
        const Atom a = XInternAtom(dpy, name, False);
        atoms.insert(key, a);
        return a;
    }

    // One property, whole; the type found and the item size (8, 16, 32) are
    // given back. Empty when the window or the property is missing.
    QByteArray property(::Window w, Atom prop, Atom type, Atom* typeFound = nullptr, int* format = nullptr) {
        Atom actual = 0;
        int fmt = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        QByteArray out;
        if (XGetWindowProperty(dpy, w, prop, 0, 0x4000, False, type, &actual, &fmt, &count, &after, &data) == Success && data) {
            // 32-bit items come as longs
            const int size = fmt == 32 ? static_cast<int>(sizeof(long)) : fmt / 8;
            out = QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(count) * size);
        }
        if (data) XFree(data);
        if (typeFound) *typeFound = actual;
        if (format) *format = fmt;
        return out;
    }

    std::vector<unsigned long> longs(::Window w, Atom prop, Atom type, bool* present = nullptr) {
        Atom actual = 0;
        int fmt = 0;
        const QByteArray raw = property(w, prop, type, &actual, &fmt);
        if (present) *present = actual != 0;
        std::vector<unsigned long> out;
        if (fmt != 32) return out;
        out.resize(static_cast<size_t>(raw.size()) / sizeof(long));
        if (!out.empty()) memcpy(out.data(), raw.constData(), out.size() * sizeof(long));
        return out;
    }

    bool alive(::Window w) {
        if (dead || !w) return false;
        Trap trap(dpy);
        Atom actual = 0;
        int fmt = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const int rc = XGetWindowProperty(dpy, w, XA_WM_NAME, 0, 0, False, AnyPropertyType, &actual, &fmt, &count, &after, &data);
        if (data) XFree(data);
        return rc == Success && trap.Ok() && !dead;
    }

    bool windowManager() {
        if (dead) return false;
        Trap trap(dpy);
        const auto check = longs(root, atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW);
        if (check.empty() || !check[0]) return false;
        const auto self = longs(check[0], atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW);
        return trap.Ok() && !self.empty() && self[0] == check[0];
    }

    // ICCCM WM_STATE: 0 withdrawn, 1 normal, 3 iconic; -1 when absent.
    long wmState(::Window w) {
        const Atom a = atom("WM_STATE");
        const auto v = longs(w, a, a);
        return v.empty() ? -1 : static_cast<long>(v[0]);
    }

    bool hasState(::Window w, const char* state) {
        const Atom wanted = atom(state);
        for (unsigned long a : longs(w, atom("_NET_WM_STATE"), XA_ATOM))
            if (a == wanted) return true;
        return false;
    }

    bool minimized(::Window w) { return hasState(w, "_NET_WM_STATE_HIDDEN") || wmState(w) == IconicState; }

    // Waits until the condition holds, reading fresh properties each time.
    bool waitUntil(const std::function<bool()>& done, int ms) {
        QElapsedTimer t;
        t.start();
        for (;;) {
            if (dead) return false;
            if (done()) return true;
            if (t.elapsed() > ms) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // The next event of ours that handle() takes, until it says it is done
    // or the time is up. Events it does not take are dropped.
    bool pump(const std::function<bool(XEvent&)>& handle, int ms) {
        QElapsedTimer t;
        t.start();
        for (;;) {
            while (!dead && XPending(dpy)) {
                XEvent e;
                XNextEvent(dpy, &e);
                if (handle(e)) return true;
            }
            const qint64 left = ms - t.elapsed();
            if (dead || left <= 0) return false;
            pollfd p{ConnectionNumber(dpy), POLLIN, 0};
            poll(&p, 1, static_cast<int>(left));
        }
    }

    ::Window source() {
        if (!dndSource) {
            XSetWindowAttributes a{};
            a.event_mask = PropertyChangeMask;
            dndSource = XCreateWindow(dpy, root, -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent, CWEventMask, &a);
        }
        return dndSource;
    }

    // A server time stamp: the time of a property change of our own window.
    Time serverTime() {
        const ::Window w = source();
        const Atom a = atom("_NCSUITE_TIME");
        XChangeProperty(dpy, w, a, XA_STRING, 8, PropModeAppend, nullptr, 0);
        Time stamp = CurrentTime;
        pump(
            [&](XEvent& e) {
                if (e.type != PropertyNotify || e.xproperty.window != w || e.xproperty.atom != a) return false;
                stamp = e.xproperty.time;
                return true;
            },
            kWaitMs);
        return stamp;
    }

    void sendClient(::Window to, ::Window about, Atom type, std::initializer_list<long> data, long mask) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = about;
        e.xclient.message_type = type;
        e.xclient.format = 32;
        int i = 0;
        for (long v : data) e.xclient.data.l[i++] = v;
        XSendEvent(dpy, to, False, mask, &e);
    }

    // ---- keys ----------------------------------------------------------
    struct Key {
        KeyCode code = 0;
        bool shift = false;
    };
    int minCode = 0, maxCode = 0, perCode = 0;
    std::vector<KeySym> map; // (maxCode - minCode + 1) * perCode
    std::vector<KeyCode> spare;
    size_t nextSpare = 0;

    void readKeyboard() {
        XDisplayKeycodes(dpy, &minCode, &maxCode);
        const int n = maxCode - minCode + 1;
        KeySym* syms = XGetKeyboardMapping(dpy, static_cast<KeyCode>(minCode), n, &perCode);
        map.assign(syms, syms + static_cast<size_t>(n) * static_cast<size_t>(perCode));
        XFree(syms);
        spare.clear();
        for (int i = 0; i < n; ++i) {
            bool empty = true;
            for (int j = 0; j < perCode; ++j) empty = empty && map[static_cast<size_t>(i * perCode + j)] == NoSymbol;
            if (empty) spare.push_back(static_cast<KeyCode>(minCode + i));
        }
    }

    // The key for a key sym, level 1 or 2 of the first group; a key sym the
    // map does not hold is put on a spare key code (and stays there).
    bool keyFor(KeySym sym, Key& key) {
        for (int i = 0; i <= maxCode - minCode; ++i)
            for (int level = 0; level < 2 && level < perCode; ++level)
                if (map[static_cast<size_t>(i * perCode + level)] == sym) {
                    key = {static_cast<KeyCode>(minCode + i), level == 1};
                    return true;
                }
        if (spare.empty()) return false;
        const KeyCode code = spare[nextSpare++ % spare.size()];
        std::vector<KeySym> syms(static_cast<size_t>(perCode), NoSymbol);
        syms[0] = sym;
        if (perCode > 1) syms[1] = sym;
        XChangeKeyboardMapping(dpy, code, perCode, syms.data(), 1);
        XSync(dpy, False);
        for (int j = 0; j < perCode; ++j) map[static_cast<size_t>((code - minCode) * perCode + j)] = syms[static_cast<size_t>(j)];
        key = {code, false};
        return true;
    }

    static KeySym charSym(char32_t c) {
        switch (c) {
        case '\n': return XK_Linefeed;
        case '\r': return XK_Return;
        case '\t': return XK_Tab;
        case '\b': return XK_BackSpace;
        case 0x1b: return XK_Escape;
        case 0x7f: return XK_Delete;
        default: break;
        }
        if (c < 0x20 || (c >= 0x80 && c < 0xa0)) return NoSymbol;
        if (c < 0x100) return c;
        return 0x01000000 | c;
    }

    // The key syms of a text; false when one character has none.
    static bool textSyms(const QString& text, std::vector<KeySym>& out) {
        for (char32_t c : text.toUcs4()) {
            const KeySym s = charSym(c);
            if (s == NoSymbol) return false;
            out.push_back(s);
        }
        return true;
    }
};

std::shared_ptr<X11Windows> X11Windows::Open(const QString& displayName) {
    const QByteArray name = displayName.toLocal8Bit();
    if (displayName.isEmpty() && qEnvironmentVariableIsEmpty("DISPLAY")) return nullptr;
    Display* dpy = XOpenDisplay(displayName.isEmpty() ? nullptr : name.constData());
    if (!dpy) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->dpy = dpy;
    impl->root = DefaultRootWindow(dpy);
    g_ours << dpy;
    claimIoErrors();
    XSetIOErrorExitHandler(dpy, &Impl::onIoError, impl.get());
    int event = 0, error = 0, major = 0, minor = 0;
    impl->xtest = XTestQueryExtension(dpy, &event, &error, &major, &minor);
    return std::shared_ptr<X11Windows>(new X11Windows(std::move(impl)));
}

X11Windows::X11Windows(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
X11Windows::~X11Windows() = default;

bool X11Windows::Connected() const { return !d->dead; }
bool X11Windows::HasWindowManager() { return d->windowManager(); }

QList<Handle> X11Windows::TopLevelWindows() {
    QList<Handle> out;
    if (d->dead) return out;
    Trap trap(d->dpy);
    bool present = false;
    // bottom to top
    auto list = d->longs(d->root, d->atom("_NET_CLIENT_LIST_STACKING"), XA_WINDOW, &present);
    if (!present) list = d->longs(d->root, d->atom("_NET_CLIENT_LIST"), XA_WINDOW, &present);
    if (present) {
        for (auto it = list.rbegin(); it != list.rend(); ++it) out << static_cast<Handle>(*it);
        return out;
    }
    // No EWMH manager: the root's children that are not override-redirect.
    ::Window rootRet = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(d->dpy, d->root, &rootRet, &parent, &children, &n) && children) {
        for (unsigned int i = n; i-- > 0;) {
            XWindowAttributes a;
            if (XGetWindowAttributes(d->dpy, children[i], &a) && !a.override_redirect && a.c_class == InputOutput)
                out << static_cast<Handle>(children[i]);
        }
    }
    if (children) XFree(children);
    return out;
}

bool X11Windows::Exists(Handle h) { return d->alive(h); }

QString X11Windows::Title(Handle h) {
    if (d->dead || !h) return {};
    Trap trap(d->dpy);
    const QByteArray utf8 = d->property(h, d->atom("_NET_WM_NAME"), d->atom("UTF8_STRING"));
    if (!utf8.isEmpty()) return QString::fromUtf8(utf8);
    Atom type = 0;
    int format = 0;
    const QByteArray raw = d->property(h, XA_WM_NAME, AnyPropertyType, &type, &format);
    if (raw.isEmpty() || format != 8) return {};
    if (type == XA_STRING) return QString::fromLatin1(raw);
    if (type == d->atom("UTF8_STRING")) return QString::fromUtf8(raw);
    // COMPOUND_TEXT and the like through Xlib's converter
    XTextProperty tp{reinterpret_cast<unsigned char*>(const_cast<char*>(raw.constData())), type, format,
                     static_cast<unsigned long>(raw.size())};
    char** list = nullptr;
    int count = 0;
    QString out;
    if (Xutf8TextPropertyToTextList(d->dpy, &tp, &list, &count) >= Success && list && count > 0) out = QString::fromUtf8(list[0]);
    if (list) XFreeStringList(list);
    return out;
}

QString X11Windows::ClassName(Handle h) {
    if (d->dead || !h) return {};
    Trap trap(d->dpy);
    const QList<QByteArray> parts = d->property(h, XA_WM_CLASS, XA_STRING).split('\0');
    return parts.size() > 1 ? QString::fromLatin1(parts[1]) : QString();
}

bool X11Windows::IsMainWindow(Handle h) {
    if (d->dead || !h) return false;
    Trap trap(d->dpy);
    const long state = d->wmState(h);
    if (!trap.Ok()) return false;
    if (state < 0) {
        // not managed: a main window only where no manager runs
        XWindowAttributes a;
        if (d->windowManager() || !XGetWindowAttributes(d->dpy, h, &a)) return false;
        if (a.override_redirect || a.map_state != IsViewable) return false;
    } else if (state == WithdrawnState) {
        return false;
    }
    // The first type that is one of the standard ones decides; none is normal.
    static const char* const kTypes[] = {
        "_NET_WM_WINDOW_TYPE_DESKTOP",       "_NET_WM_WINDOW_TYPE_DOCK",       "_NET_WM_WINDOW_TYPE_TOOLBAR",
        "_NET_WM_WINDOW_TYPE_MENU",          "_NET_WM_WINDOW_TYPE_UTILITY",    "_NET_WM_WINDOW_TYPE_SPLASH",
        "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", "_NET_WM_WINDOW_TYPE_POPUP_MENU", "_NET_WM_WINDOW_TYPE_TOOLTIP",
        "_NET_WM_WINDOW_TYPE_NOTIFICATION",  "_NET_WM_WINDOW_TYPE_COMBO",      "_NET_WM_WINDOW_TYPE_DND"};
    const Atom normal = d->atom("_NET_WM_WINDOW_TYPE_NORMAL"), dialog = d->atom("_NET_WM_WINDOW_TYPE_DIALOG");
    for (unsigned long type : d->longs(h, d->atom("_NET_WM_WINDOW_TYPE"), XA_ATOM)) {
        if (type == normal || type == dialog) return trap.Ok();
        for (const char* other : kTypes)
            if (type == d->atom(other)) return false;
    }
    return trap.Ok();
}

bool X11Windows::IsMinimized(Handle h) {
    if (d->dead || !h) return false;
    Trap trap(d->dpy);
    return d->minimized(h) && trap.Ok();
}

qint64 X11Windows::ProcessId(Handle h) {
    if (d->dead || !h) return 0;
    Trap trap(d->dpy);
    const auto pid = d->longs(h, d->atom("_NET_WM_PID"), XA_CARDINAL);
    return pid.empty() || !trap.Ok() ? 0 : static_cast<qint64>(pid[0]);
}

bool X11Windows::Restore(Handle h) {
    if (d->dead || !h) return false;
    Trap trap(d->dpy);
    if (!d->minimized(h)) return trap.Ok();
    // The manager marks a window minimised before it unmaps it, and a map
    // request for a window still mapped is no request at all: wait until the
    // minimising is done.
    d->waitUntil(
        [&] {
            XWindowAttributes a{};
            return !XGetWindowAttributes(d->dpy, h, &a) || a.map_state != IsViewable || !d->minimized(h);
        },
        kWaitMs);
    if (!trap.Ok()) return false;
    if (!d->minimized(h)) return true;
    // ICCCM: a client leaves the iconic state by mapping its window again.
    XMapWindow(d->dpy, h);
    if (!trap.Synced()) return false;
    return d->waitUntil([&] { return !d->minimized(h) && trap.Ok(); }, kWaitMs);
}

bool X11Windows::Activate(Handle h) {
    if (d->dead || !h) return false;
    Trap trap(d->dpy);
    if (d->windowManager()) {
        const Atom active = d->atom("_NET_ACTIVE_WINDOW");
        const auto current = d->longs(d->root, active, XA_WINDOW);
        // source 2: asked for by the user's tools, which managers honour
        d->sendClient(d->root, h, active, {2, CurrentTime, current.empty() ? 0 : static_cast<long>(current[0])},
                      SubstructureRedirectMask | SubstructureNotifyMask);
        XRaiseWindow(d->dpy, h);
        if (!trap.Synced()) return false;
        return d->waitUntil(
            [&] {
                const auto now = d->longs(d->root, active, XA_WINDOW);
                return trap.Ok() && !now.empty() && now[0] == h;
            },
            kWaitMs);
    }
    XRaiseWindow(d->dpy, h);
    XSetInputFocus(d->dpy, h, RevertToParent, CurrentTime);
    return trap.Synced();
}

Handle X11Windows::DesktopWindow() { return d->dead ? 1 : static_cast<Handle>(d->root); }

Handle X11Windows::ActiveWindow() {
    if (d->dead) return 0;
    Trap trap(d->dpy);
    bool present = false;
    const auto active = d->longs(d->root, d->atom("_NET_ACTIVE_WINDOW"), XA_WINDOW, &present);
    if (present) return active.empty() ? 0 : static_cast<Handle>(active[0]);
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(d->dpy, &focus, &revert);
    return focus > PointerRoot ? static_cast<Handle>(focus) : 0;
}

bool X11Windows::DropFiles(Handle h, const QStringList& hostPaths, QPoint point) {
    if (d->dead || !h || hostPaths.isEmpty()) return false;
    Trap trap(d->dpy);
    const Atom aware = d->atom("XdndAware");
    const auto versions = d->longs(h, aware, XA_ATOM);
    if (versions.empty() || versions[0] < 3 || !trap.Ok()) return false;
    const long version = std::min<long>(5, static_cast<long>(versions[0]));
    int rx = 0, ry = 0;
    ::Window child = 0;
    if (!XTranslateCoordinates(d->dpy, h, d->root, point.x(), point.y(), &rx, &ry, &child)) return false;

    const ::Window src = d->source();
    const Atom selection = d->atom("XdndSelection"), uriList = d->atom("text/uri-list"), copy = d->atom("XdndActionCopy");
    const Atom targets = d->atom("TARGETS");
    const Time stamp = d->serverTime();
    XSetSelectionOwner(d->dpy, selection, src, stamp);
    if (!trap.Synced() || XGetSelectionOwner(d->dpy, selection) != src) return false;
    const QByteArray data = UriList(hostPaths);

    auto answer = [&](XSelectionRequestEvent& r) {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = r.requestor;
        reply.xselection.selection = r.selection;
        reply.xselection.target = r.target;
        reply.xselection.time = r.time;
        reply.xselection.property = 0;
        const Atom prop = r.property ? r.property : r.target;
        if (r.selection == selection && r.target == uriList) {
            XChangeProperty(d->dpy, r.requestor, prop, uriList, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(data.constData()), static_cast<int>(data.size()));
            reply.xselection.property = prop;
        } else if (r.selection == selection && r.target == targets) {
            const long list[] = {static_cast<long>(targets), static_cast<long>(uriList)};
            XChangeProperty(d->dpy, r.requestor, prop, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(list),
                            2);
            reply.xselection.property = prop;
        }
        XSendEvent(d->dpy, r.requestor, False, 0, &reply);
        XFlush(d->dpy);
    };

    d->sendClient(h, h, d->atom("XdndEnter"), {static_cast<long>(src), version << 24, static_cast<long>(uriList), 0, 0}, 0);
    d->sendClient(h, h, d->atom("XdndPosition"),
                  {static_cast<long>(src), 0, (static_cast<long>(rx) << 16) | (ry & 0xffff), static_cast<long>(stamp),
                   static_cast<long>(copy)},
                  0);
    if (!trap.Synced()) return false;
    const Atom status = d->atom("XdndStatus"), finished = d->atom("XdndFinished");
    bool accepted = false;
    const bool answered = d->pump(
        [&](XEvent& e) {
            if (e.type == SelectionRequest) answer(e.xselectionrequest);
            if (e.type != ClientMessage || e.xclient.message_type != status || static_cast<Handle>(e.xclient.data.l[0]) != h)
                return false;
            accepted = e.xclient.data.l[1] & 1;
            return true;
        },
        kDropWaitMs);
    if (!answered || !accepted) {
        d->sendClient(h, h, d->atom("XdndLeave"), {static_cast<long>(src), 0, 0, 0, 0}, 0);
        trap.Synced();
        return false;
    }
    d->sendClient(h, h, d->atom("XdndDrop"), {static_cast<long>(src), 0, static_cast<long>(stamp), 0, 0}, 0);
    if (!trap.Synced()) return false;
    bool done = false;
    d->pump(
        [&](XEvent& e) {
            if (e.type == SelectionRequest) answer(e.xselectionrequest);
            if (e.type != ClientMessage || e.xclient.message_type != finished || static_cast<Handle>(e.xclient.data.l[0]) != h)
                return false;
            // before version 5 a finished drop says nothing of its success
            done = version < 5 || (e.xclient.data.l[1] & 1);
            return true;
        },
        kDropWaitMs);
    XSetSelectionOwner(d->dpy, selection, 0, stamp);
    return trap.Synced() && done;
}

bool X11Windows::SendText(const QString& text) {
    if (d->dead || !d->xtest) return false;
    std::vector<KeySym> syms;
    if (!Impl::textSyms(text, syms)) return false;
    Trap trap(d->dpy);
    d->readKeyboard();
    const KeyCode shift = XKeysymToKeycode(d->dpy, XK_Shift_L);
    for (KeySym s : syms) {
        Impl::Key k;
        if (!d->keyFor(s, k)) return false;
        if (k.shift) XTestFakeKeyEvent(d->dpy, shift, True, CurrentTime);
        XTestFakeKeyEvent(d->dpy, k.code, True, CurrentTime);
        XTestFakeKeyEvent(d->dpy, k.code, False, CurrentTime);
        if (k.shift) XTestFakeKeyEvent(d->dpy, shift, False, CurrentTime);
    }
    return trap.Synced();
}

namespace {

// Windows virtual key codes to key syms (US layout for the punctuation keys).
KeySym virtualKeySym(int vk) {
    if (vk >= 'A' && vk <= 'Z') return XK_a + (vk - 'A');
    if (vk >= '0' && vk <= '9') return XK_0 + (vk - '0');
    if (vk >= 0x60 && vk <= 0x69) return XK_KP_0 + (vk - 0x60);
    if (vk >= 0x70 && vk <= 0x87) return XK_F1 + (vk - 0x70);
    switch (vk) {
    case 0x08: return XK_BackSpace;
    case 0x09: return XK_Tab;
    case 0x0d: return XK_Return;
    case 0x10: return XK_Shift_L;
    case 0x11: return XK_Control_L;
    case 0x12: return XK_Alt_L;
    case 0x13: return XK_Pause;
    case 0x14: return XK_Caps_Lock;
    case 0x1b: return XK_Escape;
    case 0x20: return XK_space;
    case 0x21: return XK_Prior;
    case 0x22: return XK_Next;
    case 0x23: return XK_End;
    case 0x24: return XK_Home;
    case 0x25: return XK_Left;
    case 0x26: return XK_Up;
    case 0x27: return XK_Right;
    case 0x28: return XK_Down;
    case 0x2d: return XK_Insert;
    case 0x2e: return XK_Delete;
    case 0x6a: return XK_KP_Multiply;
    case 0x6b: return XK_KP_Add;
    case 0x6d: return XK_KP_Subtract;
    case 0x6e: return XK_KP_Decimal;
    case 0x6f: return XK_KP_Divide;
    case 0xba: return XK_semicolon;
    case 0xbb: return XK_equal;
    case 0xbc: return XK_comma;
    case 0xbd: return XK_minus;
    case 0xbe: return XK_period;
    case 0xbf: return XK_slash;
    case 0xc0: return XK_grave;
    case 0xdb: return XK_bracketleft;
    case 0xdc: return XK_backslash;
    case 0xdd: return XK_bracketright;
    case 0xde: return XK_apostrophe;
    default: return NoSymbol;
    }
}

} // namespace

bool X11Windows::SendKey(const KeyStroke& key) {
    if (d->dead || !d->xtest) return false;
    const KeySym sym = virtualKeySym(key.keyCode);
    if (sym == NoSymbol) return false;
    Trap trap(d->dpy);
    d->readKeyboard();
    Impl::Key k;
    if (!d->keyFor(sym, k)) return false;
    QList<KeyCode> mods;
    if (key.shift & 1) mods << XKeysymToKeycode(d->dpy, XK_Shift_L);
    if (key.shift & 2) mods << XKeysymToKeycode(d->dpy, XK_Control_L);
    if (key.shift & 4) mods << XKeysymToKeycode(d->dpy, XK_Alt_L);
    for (KeyCode m : mods) XTestFakeKeyEvent(d->dpy, m, True, CurrentTime);
    XTestFakeKeyEvent(d->dpy, k.code, True, CurrentTime);
    XTestFakeKeyEvent(d->dpy, k.code, False, CurrentTime);
    for (auto it = mods.rbegin(); it != mods.rend(); ++it) XTestFakeKeyEvent(d->dpy, *it, False, CurrentTime);
    return trap.Synced();
}

bool X11Windows::PostText(Handle h, const QString& text) {
    if (d->dead || !h) return false;
    std::vector<KeySym> syms;
    if (!Impl::textSyms(text, syms)) return false;
    Trap trap(d->dpy);
    d->readKeyboard();
    for (KeySym s : syms) {
        Impl::Key k;
        if (!d->keyFor(s, k)) return false;
        XEvent e{};
        e.xkey.display = d->dpy;
        e.xkey.window = h;
        e.xkey.root = d->root;
        e.xkey.subwindow = 0;
        e.xkey.time = CurrentTime;
        e.xkey.x = e.xkey.y = 1;
        e.xkey.x_root = e.xkey.y_root = 1;
        e.xkey.state = k.shift ? ShiftMask : 0;
        e.xkey.keycode = k.code;
        e.xkey.same_screen = True;
        e.type = KeyPress;
        XSendEvent(d->dpy, h, False, KeyPressMask, &e);
        e.type = KeyRelease;
        XSendEvent(d->dpy, h, False, KeyReleaseMask, &e);
    }
    return trap.Synced();
}

std::shared_ptr<Backend> MakeX11Backend() { return X11Windows::Open(); }

} // namespace win
