// Starts a program and measures, on the X display, the time until its first
// top-level window is mapped and until the first drawing into that window
// reaches the server (its first finished paint), then its peak resident
// memory once it has settled, and how often the mapped window changed its
// size meanwhile (a window placed at its final size before it was mapped
// changes none).
// Usage: mapwait <settle ms> <program> [args...]
// Prints: "<ms to map> <ms to first paint> <peak resident KiB> <resizes>"
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>

namespace {

// A window may be gone before it is watched; that is no reason to stop.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

long StatusKiB(pid_t pid, const char* field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, n, field) == 0) return std::strtol(line.c_str() + n, nullptr, 10);
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: mapwait <settle ms> <program> [args...]\n");
        return 2;
    }
    const int settleMs = std::atoi(argv[1]);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "mapwait: cannot open the display\n");
        return 2;
    }
    int damageEvent = 0, damageError = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
        std::fprintf(stderr, "mapwait: the display has no DAMAGE extension\n");
        return 2;
    }
    XSetErrorHandler(IgnoreErrors);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    const auto start = std::chrono::steady_clock::now();
    auto since = [&] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    };
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    // Every top-level window is watched from its creation, so that no
    // drawing can come before the watch; only the mapped one draws. Under
    // a window manager the mapped one is the frame around the program's
    // window, whose size follows that window's.
    double mapMs = -1, paintMs = -1;
    Window mapped = 0;
    int resizes = 0;
    std::set<Window> watched;
    std::map<Window, std::pair<int, int>> sizes;
    auto handle = [&](XEvent& event) {
        if (event.type == CreateNotify && !event.xcreatewindow.override_redirect) {
            const Window w = event.xcreatewindow.window;
            XDamageCreate(display, w, XDamageReportNonEmpty);
            XSelectInput(display, w, StructureNotifyMask);
            watched.insert(w);
            sizes[w] = {event.xcreatewindow.width, event.xcreatewindow.height};
        } else if (event.type == ConfigureNotify && watched.count(event.xconfigure.window)) {
            auto& size = sizes[event.xconfigure.window];
            const std::pair<int, int> now{event.xconfigure.width, event.xconfigure.height};
            if (event.xconfigure.window == mapped && now != size) ++resizes;
            size = now;
        } else if (event.type == MapNotify && !event.xmap.override_redirect && mapMs < 0 &&
                   watched.count(event.xmap.window)) {
            mapMs = since();
            mapped = event.xmap.window;
        } else if (event.type == damageEvent + XDamageNotify) {
            const auto* damage = reinterpret_cast<XDamageNotifyEvent*>(&event);
            if (mapped && damage->drawable == mapped && paintMs < 0) paintMs = since();
        }
    };
    while (paintMs < 0) {
        XEvent event;
        XNextEvent(display, &event);
        handle(event);
    }
    const double settleEnd = since() + settleMs;
    while (since() < settleEnd) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            handle(event);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const long peak = StatusKiB(pid, "VmHWM:");
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    std::printf("%.1f %.1f %ld %d\n", mapMs, paintMs, peak, resizes);
    XCloseDisplay(display);
    return 0;
}
