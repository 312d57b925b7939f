// Starts a program and measures, on the X server of $DISPLAY, the time from
// its exec to the mapping of its top-level window of a given title, then its
// peak resident memory: the program is left running for a settling time
// after its window appeared, then ended with SIGTERM, and its maximum RSS is
// read from wait4().
//
//   talvik_window_watch TITLE SETTLE_MS PROGRAM [ARGS...]
// prints: shown_ms=<ms> cpu_ms=<ms> max_rss_kb=<kB>
// cpu_ms is the CPU time (user + system, all threads) the program had used
// when its window appeared: on a machine that other work keeps busy, it
// moves far less than the elapsed time.
// Exit status 1 when the window did not appear within 30 s.
//
// Without a window manager (Xvfb), top-level windows are the root's
// children: their MapNotify reaches a client that selected
// SubstructureNotify on the root, and their title is set before they map.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// A window can go before its title is read (Qt makes and drops helper
// windows): such errors are no reason to stop.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

std::string Title(Display* display, Window window) {
  XTextProperty text{};
  std::string title;
  if (XGetWMName(display, window, &text) != 0 && text.value != nullptr) {
    title.assign(reinterpret_cast<const char*>(text.value), text.nitems);
    XFree(text.value);
  }
  return title;
}

// Waits for the mapping of a top-level window named `title`; false on
// time-out.
bool WaitForWindow(Display* display, const std::string& title, Clock::time_point deadline) {
  const int fd = ConnectionNumber(display);
  while (Clock::now() < deadline) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && Title(display, event.xmap.window) == title) return true;
    }
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, 50);
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s TITLE SETTLE_MS PROGRAM [ARGS...]\n", argv[0]);
    return 2;
  }
  const std::string title = argv[1];
  const int settleMs = std::atoi(argv[2]);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "no X display\n");
    return 2;
  }
  XSetErrorHandler(IgnoreError);
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);

  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[3], argv + 3);
    std::perror(argv[3]);
    _exit(127);
  }
  clockid_t childCpu{};
  const bool haveCpuClock = clock_getcpuclockid(child, &childCpu) == 0;
  const bool shown = WaitForWindow(display, title, start + std::chrono::seconds(30));
  const double shownMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  timespec cpu{};
  const double cpuMs = haveCpuClock && clock_gettime(childCpu, &cpu) == 0
                           ? static_cast<double>(cpu.tv_sec) * 1e3 + static_cast<double>(cpu.tv_nsec) / 1e6
                           : -1;
  if (shown) usleep(static_cast<useconds_t>(settleMs) * 1000);

  kill(child, SIGTERM);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  XCloseDisplay(display);
  if (!shown) {
    std::fprintf(stderr, "no window \"%s\" within 30 s\n", title.c_str());
    return 1;
  }
  std::printf("shown_ms=%.1f cpu_ms=%.2f max_rss_kb=%ld\n", shownMs, cpuMs, usage.ru_maxrss);
  return 0;
}
