// Starts a program and reports, as the X server sees it, when its pill and its main window
// become viewable: the window tree is polled every 10 ms from the moment of the start.
// Then it reports the program's resident memory after a few idle seconds and ends it.
//   window_mapped_probe PROGRAM [IDLE_SECONDS]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// What is viewable now: bit 1 a 44-point-high window of class "quorvane" (the pill),
// bit 2 a 760 x 650 one (the main window).
int viewable(Display* d, Window w) {
    int found = 0;
    XWindowAttributes a;
    if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) {
        XClassHint hint{};
        if (XGetClassHint(d, w, &hint)) {
            if (hint.res_name && std::strcmp(hint.res_name, "quorvane") == 0) {
                if (a.height == 44)
                    found |= 1;
                if (a.width == 760 && a.height == 650)
                    found |= 2;
            }
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
    } else {
        return 0; // nothing inside an unmapped window is viewable
    }
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i)
            found |= viewable(d, children[i]);
        if (children)
            XFree(children);
    }
    return found;
}

long residentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_mapped_probe PROGRAM [IDLE_SECONDS]\n");
        return 2;
    }
    const int idle = argc > 2 ? std::atoi(argv[2]) : 3;
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "window_mapped_probe: no display\n");
        return 1;
    }
    const double start = nowMs();
    const pid_t pid = fork();
    if (pid == 0) {
        execl(argv[1], argv[1], static_cast<char*>(nullptr));
        _exit(127);
    }
    double pill = -1, main = -1;
    while (nowMs() - start < 10000 && (pill < 0 || main < 0)) {
        const int seen = viewable(d, DefaultRootWindow(d));
        const double t = nowMs() - start;
        if ((seen & 1) && pill < 0)
            pill = t;
        if ((seen & 2) && main < 0)
            main = t;
        usleep(10000);
    }
    std::printf("start to pill mapped: %.0f ms; start to main window mapped: %.0f ms\n", pill,
                main);
    sleep(unsigned(idle));
    std::printf("idle resident memory after %d s: %ld kB\n", idle, residentKb(pid));
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return pill < 0 ? 1 : 0;
}
