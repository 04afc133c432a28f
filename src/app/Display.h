#pragma once

#include "core/Status.h"

struct _XDisplay;

/// Whether the window can be shown: a Wayland display (WAYLAND_DISPLAY, or "wayland-0", in
/// XDG_RUNTIME_DIR) accepts a connection, or the X display that DISPLAY names opens, as far as
/// GDK_BACKEND allows either; an unknown GDK_BACKEND is left to GTK (a display). Checked without GTK,
/// which cannot start without one, and without printing anything.
///
/// The probe's connection stays open until the object goes away: closing an X connection just before
/// GTK opens its own makes GTK's fail now and then (seen with Xvfb).
class DisplayProbe {
public:
    DisplayProbe();
    ~DisplayProbe();
    DisplayProbe(const DisplayProbe&) = delete;
    DisplayProbe& operator=(const DisplayProbe&) = delete;

    /// Success when there is a display; otherwise why there is none ("DISPLAY and WAYLAND_DISPLAY are
    /// not set", "cannot open the display ':12'").
    const meniskor::Status& status() const { return status_; }

private:
    meniskor::Status status_;
    _XDisplay* x11_ = nullptr;
    int wayland_ = -1;
};
