// Reading the lock indicators through Xlib's keyboard extension on the connection Qt opened.
// Indicators are looked up by name, since their numbers depend on the keyboard's layout.
#include "app/ui/frame/lockkeys.h"

#include <QGuiApplication>

// Xlib's headers define macros (Bool, None, KeyPress, ...) that clash with Qt's names: they come
// after Qt's, and nothing below this file's functions sees them.
#include <X11/XKBlib.h>

namespace {

Display* QtDisplay()
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

// Whether the indicator of the given name is lit; nothing when the keyboard has no such one.
std::optional<bool> NamedIndicator(Display* display, const char* name)
{
    const Atom atom = XInternAtom(display, name, True);
    if (atom == 0) return std::nullopt;
    int index = 0;
    int lit = 0;
    if (!XkbGetNamedIndicator(display, atom, &index, &lit, nullptr, nullptr)) return std::nullopt;
    return lit != 0;
}

bool HasKeyboardExtension(Display* display)
{
    int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    return XkbQueryExtension(display, &opcode, &event, &error, &major, &minor);
}

}  // namespace

std::optional<LockKeyState> ReadLockKeys()
{
    Display* display = QtDisplay();
    if (!display || !HasKeyboardExtension(display)) return std::nullopt;
    // A keyboard without one of the lights (no Scroll Lock, say) shows that one as off.
    return LockKeyState{NamedIndicator(display, "Caps Lock").value_or(false),
                        NamedIndicator(display, "Num Lock").value_or(false),
                        NamedIndicator(display, "Scroll Lock").value_or(false)};
}
