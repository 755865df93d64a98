// The lock keys' state as the keyboard shows it (Caps Lock, Num Lock, Scroll Lock), read from the
// X keyboard extension where the program runs on X11.
#pragma once

#include <optional>

struct LockKeyState {
    bool capsLock = false;
    bool numLock = false;
    bool scrollLock = false;

    bool operator==(const LockKeyState&) const = default;
};

// The keyboard's lock indicators, or nothing where they cannot be read: another window system
// (Wayland, the offscreen platform) or an X server without the keyboard extension.
std::optional<LockKeyState> ReadLockKeys();
