// The X11 window source of the capture: the one unit that talks to the X server (through xcb),
// so that only the programs that capture link it.
#pragma once

#include <memory>
#include <string>

#include "acquisition/capture.h"

namespace lm::capture {

// The X server that DISPLAY names, as a window source. Null with the reason ("Capture needs
// an X11 session: ...") when there is no X display to talk to, as in a Wayland session
// without X11.
std::unique_ptr<WindowSource> OpenX11WindowSource(std::string& error);

}  // namespace lm::capture
