/*
 * Finds out whether a display can be reached by really connecting to one, Wayland before X11. The
 * constructor returns at the first connection that opens and sets a failure only after the
 * permitted attempts have failed. The open connection is kept in the object, and the destructor
 * closes it.
 */
#include "app/Display.h"

#include <X11/Xlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#undef Status  // Xlib's macro would rename meniskor::Status

namespace {

std::string environment(const char* name) {
    // An unset variable and an empty one are the same to the callers.
    const char* value = std::getenv(name);
    return value ? value : "";
}

/// A connection to the Wayland compositor on `name` (a socket in XDG_RUNTIME_DIR, or a path), as the
/// Wayland client library connects; -1 when none accepts.
int connectWayland(const std::string& name) {
    std::string path = name;
    if (path.empty() || path.front() != '/') {
        const std::string runtime = environment("XDG_RUNTIME_DIR");
        if (runtime.empty()) return -1;
        path = runtime + "/" + name;
    }
    sockaddr_un address{};
    // The path must leave room for a terminating zero, which copy does not write; it comes from
    // the zeroed address.
    if (path.size() >= sizeof address.sun_path) return -1;
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
    ::close(fd);
    return -1;
}

}  // namespace

DisplayProbe::DisplayProbe() {
    const std::string backends = environment("GDK_BACKEND");
    // Unset or with a '*', both backends are tried. "x11,wayland" also allows both, and Wayland
    // still goes first; a value naming neither returns below without a probe.
    const bool any = backends.empty() || backends.find('*') != std::string::npos;
    const bool tryWayland = any || backends.find("wayland") != std::string::npos;
    const bool tryX11 = any || backends.find("x11") != std::string::npos;
    if (!tryWayland && !tryX11) return;

    const std::string wayland = environment("WAYLAND_DISPLAY"), x11 = environment("DISPLAY");
    if (tryWayland && (wayland_ = connectWayland(wayland.empty() ? "wayland-0" : wayland)) >= 0) return;
    if (tryX11 && !x11.empty() && (x11_ = XOpenDisplay(nullptr)) != nullptr) return;
    if (wayland.empty() && x11.empty())
        status_ = meniskor::Status::failure("DISPLAY and WAYLAND_DISPLAY are not set");
    else if (!x11.empty())
        status_ = meniskor::Status::failure("cannot open the display '" + x11 + "'");
    else
        status_ = meniskor::Status::failure("cannot connect to the Wayland display '" + wayland + "'");
}

DisplayProbe::~DisplayProbe() {
    if (x11_) XCloseDisplay(x11_);
    if (wayland_ >= 0) ::close(wayland_);
}
