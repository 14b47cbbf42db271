// Times the start of window programs under a virtual X server of its own: from the moment a
// program is started to its top-level window being mapped, and to that window being drawn; and
// takes each program's peak resident memory once it has been closed. The programs are run in
// turn, round after round, so that a machine that drifts affects them all alike; each round starts
// one program further on, so that none always follows the same one.
//
//   bench_startup [--session] [--runs N] [--warmup N] [--timeout SECONDS] [--tsv FILE]
//                 [--verbose] NAME=PROGRAM...
//
// --session: a desktop session rather than a bare server: a window manager (openbox), a session
// bus and the accessibility bus, with the programs told to speak to it.
//
// It starts its own server and session rather than using the tests' session fixture, because the
// times are taken from the fork of each program, in a process that holds the X connection already
// listening on the root window, to the MapNotify: a launcher in another process or language would
// add its own start and its own scheduling to every figure. Every process it starts is ended when
// it ends, fails or is interrupted: each dies with it (a parent-death signal), and descendants that
// leave their parent (bus daemons) come back to it as their subreaper.
//
// Mapped: the program's top-level window becoming viewable (on a bare server its MapNotify; under
// a window manager, once its frame is mapped too), seen by selecting SubstructureNotify on the root
// window before the program starts. Drawn: the first moment at which the window's four
// corner pixels (2 px in) all differ from the black root. The programs' windows have no server
// background, so until the program has drawn, the screen under the window stays black; the corners
// are the window's own colour in each program measured, and a toolkit puts a whole frame on the
// screen at once. Peak memory: the program's ru_maxrss from wait4(), after it has been asked to
// close with WM_DELETE_WINDOW.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using Nanoseconds = long long;

Nanoseconds now()
{
    timespec time {};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return Nanoseconds(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

double milliseconds(Nanoseconds ns)
{
    return double(ns) / 1e6;
}

[[noreturn]] void fail(const std::string &message)
{
    std::fprintf(stderr, "bench_startup: %s\n", message.c_str());
    std::exit(2); // the session is ended by its atexit handler
}

bool writeAll(int fd, const void *data, size_t size)
{
    const auto *bytes = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= size_t(written);
    }
    return true;
}

// Reads exactly `size` bytes, waiting at most until `deadline` (0: for ever). False on a timeout,
// an error or the end of the pipe.
bool readAll(int fd, void *data, size_t size, Nanoseconds deadline = 0)
{
    auto *bytes = static_cast<char *>(data);
    while (size > 0) {
        if (deadline) {
            const Nanoseconds left = deadline - now();
            if (left <= 0)
                return false;
            pollfd entry {fd, POLLIN, 0};
            const int ready = poll(&entry, 1, int(left / 1'000'000) + 1);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return false;
        }
        const ssize_t got = read(fd, bytes, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        bytes += got;
        size -= size_t(got);
    }
    return true;
}

// The value of a "Name:   1234 kB" line of /proc/PID/status, in KiB.
std::optional<long> procStatusKib(pid_t pid, const char *field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::string prefix = std::string(field) + ':';
    while (std::getline(status, line)) {
        if (line.starts_with(prefix))
            return std::atol(line.c_str() + prefix.size());
    }
    return std::nullopt;
}

// --- the spawner -------------------------------------------------------------------------------
// ru_maxrss counts the memory of the process before its exec too, and a forked child starts with
// all of its parent's. So the programs are started by a small process forked before this one has
// opened the display or allocated anything: what it holds is the least any peak can read.

struct SpawnRequest
{
    char program[4096];
    char display[64];
    char bus[1024]; // empty: a session bus address that leads nowhere
    bool accessibility;
    bool quiet;
};

struct SpawnReply
{
    pid_t pid; // -1: the fork failed
    Nanoseconds started; // just before the fork
};

struct ExitReply
{
    int status;
    long maxRssKib;
    long long cpuUs; // user and system time over the program's whole life
};

[[noreturn]] void runSpawner(int requests, int replies)
{
    // dies with the probe, and so do the programs it started, through their own death signal
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int devNull = open("/dev/null", O_RDWR);
    SpawnRequest request {};
    while (readAll(requests, &request, sizeof request)) {
        // everything the child needs is made here, so that it touches no new memory before exec
        std::vector<std::string> strings;
        strings.push_back(std::string("DISPLAY=") + request.display);
        // Without a session, no session bus: with none named, the bus library may start one
        // through the X server, a daemon that outlives the run and that only the first program
        // would pay for.
        strings.push_back(std::string("DBUS_SESSION_BUS_ADDRESS=")
            + (request.bus[0] ? request.bus : "unix:path=/nonexistent/bench-no-bus"));
        if (request.accessibility)
            strings.emplace_back("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1");
        for (char **entry = environ; *entry; ++entry) {
            const std::string_view variable(*entry);
            // the program must open a window on our server, not offscreen or on another display
            if (variable.starts_with("DISPLAY=") || variable.starts_with("QT_QPA_PLATFORM=")
                || variable.starts_with("WAYLAND_DISPLAY=")
                || variable.starts_with("DBUS_SESSION_BUS_ADDRESS=")
                || variable.starts_with("QT_LINUX_ACCESSIBILITY_ALWAYS_ON="))
                continue;
            strings.emplace_back(variable);
        }
        std::vector<char *> environment;
        for (std::string &string : strings)
            environment.push_back(string.data());
        environment.push_back(nullptr);
        char *arguments[] = {request.program, nullptr};
        const pid_t parent = getpid();

        SpawnReply reply {-1, now()};
        reply.pid = fork();
        if (reply.pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent)
                _exit(127);
            dup2(devNull, STDIN_FILENO);
            if (request.quiet) {
                dup2(devNull, STDOUT_FILENO);
                dup2(devNull, STDERR_FILENO);
            }
            execve(request.program, arguments, environment.data());
            _exit(127);
        }
        if (!writeAll(replies, &reply, sizeof reply))
            _exit(1);
        if (reply.pid < 0)
            continue;
        ExitReply exit {0, 0, 0};
        rusage usage {};
        while (wait4(reply.pid, &exit.status, 0, &usage) < 0 && errno == EINTR) { }
        exit.maxRssKib = usage.ru_maxrss;
        exit.cpuUs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1'000'000LL
            + usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
        if (!writeAll(replies, &exit, sizeof exit))
            _exit(1);
    }
    _exit(0);
}

// --- the virtual X server and the session ------------------------------------------------------

// Processes this probe started, ended by cleanUp() on every way out, also from a signal handler:
// so a plain array, read without locks.
constexpr int maxHelpers = 8;
volatile pid_t helpers[maxHelpers] = {};
volatile pid_t spawnerPid = 0;

void noteHelper(pid_t pid)
{
    for (volatile pid_t &slot : helpers) {
        if (slot == 0) {
            slot = pid;
            return;
        }
    }
}

// The children of this process now, read from /proc; the orphaned descendants it has taken in as
// their subreaper are among them.
std::vector<pid_t> children()
{
    std::vector<pid_t> found;
    std::ifstream list("/proc/self/task/" + std::to_string(getpid()) + "/children");
    pid_t pid = 0;
    while (list >> pid)
        found.push_back(pid);
    return found;
}

bool waitGone(pid_t pid, Nanoseconds timeout)
{
    const Nanoseconds deadline = now() + timeout;
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno == ECHILD))
            return true;
        if (now() >= deadline)
            return false;
        usleep(5'000);
    }
}

// Ends the helpers, the last started first, then whatever else is still a child of this process.
void cleanUp()
{
    if (spawnerPid > 0) {
        kill(spawnerPid, SIGKILL); // its programs follow by their parent-death signal
        waitGone(spawnerPid, 1'000'000'000);
        spawnerPid = 0;
    }
    for (int i = maxHelpers - 1; i >= 0; --i) {
        const pid_t pid = helpers[i];
        if (pid <= 0)
            continue;
        kill(pid, SIGTERM);
        if (!waitGone(pid, 3'000'000'000)) {
            kill(pid, SIGKILL);
            waitGone(pid, 1'000'000'000);
        }
        helpers[i] = 0;
    }
    for (int round = 0; round < 2; ++round) {
        for (const pid_t pid : children())
            kill(pid, round == 0 ? SIGTERM : SIGKILL);
        for (const pid_t pid : children())
            waitGone(pid, 1'000'000'000);
    }
}

extern "C" void onSignal(int signal)
{
    // only what is safe in a handler: the helpers die, and their orphans with their bus
    if (spawnerPid > 0)
        kill(spawnerPid, SIGKILL);
    for (const volatile pid_t &pid : helpers) {
        if (pid > 0)
            kill(pid, SIGTERM);
    }
    _exit(128 + signal);
}

// Starts a helper with the given environment entries added, its output on /dev/null unless
// verbose; `keep` is a descriptor it keeps, as descriptor 3.
pid_t startHelper(const std::vector<std::string> &arguments,
    const std::vector<std::string> &environment, bool verbose, int keep = -1)
{
    std::vector<std::string> strings = environment;
    for (char **entry = environ; *entry; ++entry) {
        const std::string_view variable(*entry);
        const bool replaced
            = std::any_of(environment.begin(), environment.end(), [&](const std::string &own) {
                  return variable.starts_with(own.substr(0, own.find('=') + 1));
              });
        if (!replaced && !variable.starts_with("QT_QPA_PLATFORM=")
            && !variable.starts_with("WAYLAND_DISPLAY="))
            strings.emplace_back(variable);
    }
    std::vector<char *> envp, argv;
    for (std::string &string : strings)
        envp.push_back(string.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = arguments;
    for (std::string &argument : args)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(127);
        const int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, STDIN_FILENO);
        if (!verbose) {
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
        }
        if (keep >= 0)
            dup2(keep, 3); // dup2 clears close-on-exec
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (pid < 0)
        fail("cannot fork for " + arguments[0]);
    noteHelper(pid);
    return pid;
}

// A line the helper writes on descriptor 3, read until `deadline`.
std::string readLine(int fd, Nanoseconds deadline)
{
    std::string line;
    char c = 0;
    while (readAll(fd, &c, 1, deadline) && c != '\n')
        line += c;
    return line;
}

struct Session
{
    std::string display;
    std::string bus; // empty on a bare server

    void start(bool desktop, Nanoseconds timeout, bool verbose)
    {
        const Nanoseconds deadline = now() + timeout;
        int pipes[2];
        if (pipe2(pipes, O_CLOEXEC) != 0)
            fail("pipe");
        // -noreset: a server that resets when its last client leaves makes the next client pay
        // for the reset; -br: a black root, against which a drawn window shows
        startHelper({"Xvfb", "-displayfd", "3", "-noreset", "-nolisten", "tcp", "-br", "-screen",
                        "0", "1280x1024x24"},
            {}, false, pipes[1]);
        close(pipes[1]);
        const std::string number = readLine(pipes[0], deadline);
        close(pipes[0]);
        if (number.empty())
            fail("Xvfb did not start (is the xvfb package installed?)");
        display = ':' + number;
        if (!desktop)
            return;

        if (pipe2(pipes, O_CLOEXEC) != 0)
            fail("pipe");
        startHelper({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=3"},
            {"DISPLAY=" + display}, verbose, pipes[1]);
        close(pipes[1]);
        bus = readLine(pipes[0], deadline);
        close(pipes[0]);
        if (bus.empty())
            fail("the session bus did not start (is the dbus package installed?)");
        const std::vector<std::string> environment
            = {"DISPLAY=" + display, "DBUS_SESSION_BUS_ADDRESS=" + bus};
        startHelper(
            {"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"}, environment, verbose);
        startHelper({"openbox"}, environment, verbose);
    }

    // Waits until the session is whole: the accessibility bus announced on the root window and
    // the window manager holding its selection.
    void waitReady(Display *connection, Nanoseconds timeout)
    {
        if (bus.empty())
            return;
        const Atom accessibilityBus = XInternAtom(connection, "AT_SPI_BUS", False);
        const Atom managerSelection = XInternAtom(connection, "WM_S0", False);
        const Window root = DefaultRootWindow(connection);
        const Nanoseconds deadline = now() + timeout;
        for (;;) {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char *data = nullptr;
            XGetWindowProperty(connection, root, accessibilityBus, 0, 1024, False, AnyPropertyType,
                &type, &format, &count, &after, &data);
            const bool announced = data && count > 0;
            if (data)
                XFree(data);
            if (announced && XGetSelectionOwner(connection, managerSelection) != None)
                return;
            if (now() >= deadline)
                fail(announced
                        ? "the window manager did not start (is openbox installed?)"
                        : "the accessibility bus did not start (is at-spi2-core installed?)");
            usleep(10'000);
        }
    }
};

// --- measuring ---------------------------------------------------------------------------------

struct Program
{
    std::string name;
    std::string path;
};

struct Run
{
    double mappedMs = 0;
    double drawnMs = 0;
    long maxRssKib = 0;
    long hwmKib = 0; // VmHWM read just before the close, as a check on ru_maxrss
    double cpuMs = 0; // from start to end, closing included: less swayed by a busy machine
    unsigned width = 0;
    unsigned height = 0;
};

int ignoreXErrors(Display *, XErrorEvent *)
{
    // the window may go away under a request of ours at any time
    return 0;
}

class Probe
{
public:
    Probe(int requests, int replies, Nanoseconds timeout, bool verbose)
        : requests(requests)
        , replies(replies)
        , timeout(timeout)
        , verbose(verbose)
    { }

    // The session's bus, handed to the programs with accessibility on; empty: no session.
    std::string bus;

    ~Probe() { disconnect(); }

    Display *connection() const { return display; }

    void disconnect()
    {
        if (display)
            XCloseDisplay(display);
        display = nullptr;
    }

    void connect(const std::string &name)
    {
        displayName = name;
        display = XOpenDisplay(name.c_str());
        if (!display)
            fail("cannot open display " + name);
        XSetErrorHandler(ignoreXErrors);
        root = DefaultRootWindow(display);
        background = BlackPixel(display, DefaultScreen(display));
        netWmPid = XInternAtom(display, "_NET_WM_PID", False);
        wmProtocols = XInternAtom(display, "WM_PROTOCOLS", False);
        wmDeleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
        XSelectInput(display, root, SubstructureNotifyMask);
        XSync(display, False);
    }

    // One start of the program; an empty result when something went wrong, said on stderr.
    std::optional<Run> run(const Program &program)
    {
        XSync(display, False);
        while (XPending(display)) {
            XEvent stale;
            XNextEvent(display, &stale);
        }

        SpawnRequest request {};
        if (program.path.size() >= sizeof request.program
            || displayName.size() >= sizeof request.display)
            fail("program path or display name too long");
        if (bus.size() >= sizeof request.bus)
            fail("session bus address too long");
        std::strcpy(request.program, program.path.c_str());
        std::strcpy(request.display, displayName.c_str());
        std::strcpy(request.bus, bus.c_str());
        request.accessibility = !bus.empty();
        request.quiet = !verbose;
        SpawnReply spawned {};
        if (!writeAll(requests, &request, sizeof request)
            || !readAll(replies, &spawned, sizeof spawned))
            fail("the spawner is gone");
        if (spawned.pid < 0)
            fail("cannot fork for " + program.path);
        child = spawned.pid;

        Run result;
        const Nanoseconds deadline = spawned.started + timeout;
        const std::optional<Window> window = waitForMap(deadline);
        if (!window) {
            std::fprintf(stderr, "%s: no window was mapped\n", program.name.c_str());
            finish(program, false);
            return std::nullopt;
        }
        result.mappedMs = milliseconds(now() - spawned.started);

        int x = 0, y = 0;
        if (!windowArea(*window, x, y, result.width, result.height)
            || !waitForDrawing(x, y, result.width, result.height, deadline)) {
            std::fprintf(stderr, "%s: the window was not drawn\n", program.name.c_str());
            finish(program, false);
            return std::nullopt;
        }
        result.drawnMs = milliseconds(now() - spawned.started);
        result.hwmKib = procStatusKib(child, "VmHWM").value_or(0);

        XEvent close {};
        close.xclient.type = ClientMessage;
        close.xclient.window = *window;
        close.xclient.message_type = wmProtocols;
        close.xclient.format = 32;
        close.xclient.data.l[0] = long(wmDeleteWindow);
        close.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, *window, False, NoEventMask, &close);
        XFlush(display);
        const std::optional<ExitReply> exit = finish(program, true);
        if (!exit)
            return std::nullopt;
        result.maxRssKib = exit->maxRssKib;
        result.cpuMs = double(exit->cpuUs) / 1000;
        return result;
    }

private:
    // The child's top-level window once it is viewable. On a bare server its MapNotify comes to
    // the root window. A window manager maps it inside a frame of its own: the windows made on the
    // root are watched themselves, and looked at again whenever something is mapped.
    std::optional<Window> waitForMap(Nanoseconds deadline)
    {
        std::vector<Window> made;
        for (;;) {
            while (XPending(display)) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == CreateNotify && event.xcreatewindow.parent == root
                    && !event.xcreatewindow.override_redirect) {
                    XSelectInput(display, event.xcreatewindow.window, StructureNotifyMask);
                    made.push_back(event.xcreatewindow.window);
                } else if (event.type == MapNotify && !event.xmap.override_redirect) {
                    if (bus.empty() && event.xmap.event == root
                        && belongsToChild(event.xmap.window))
                        return event.xmap.window;
                    for (const Window window : made) {
                        if (!bus.empty() && isChildsWindow(window) && isViewable(window))
                            return window;
                    }
                }
            }
            const Nanoseconds left = deadline - now();
            if (left <= 0 || childEnded())
                return std::nullopt;
            pollfd entries[] = {{ConnectionNumber(display), POLLIN, 0}, {replies, POLLIN, 0}};
            poll(entries, 2, int(left / 1'000'000) + 1);
        }
    }

    // The spawner has sent the exit of the child: it ended.
    bool childEnded() const
    {
        pollfd entry {replies, POLLIN, 0};
        return poll(&entry, 1, 0) > 0;
    }

    bool isViewable(Window window)
    {
        XWindowAttributes attributes {};
        return XGetWindowAttributes(display, window, &attributes)
            && attributes.map_state == IsViewable;
    }

    // The process a window says it belongs to (_NET_WM_PID), if it says.
    std::optional<pid_t> windowPid(Window window)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        std::optional<pid_t> pid;
        if (XGetWindowProperty(display, window, netWmPid, 0, 1, False, XA_CARDINAL, &type, &format,
                &count, &after, &data)
                == Success
            && data && count > 0)
            pid = pid_t(*reinterpret_cast<long *>(data));
        if (data)
            XFree(data);
        return pid;
    }

    // Under a window manager, the frames say whose they are not: only the child's own mark counts.
    bool isChildsWindow(Window window) { return windowPid(window) == child; }

    bool belongsToChild(Window window)
    {
        // a window that does not say whose it is can only be the child's: no one else is here
        const std::optional<pid_t> pid = windowPid(window);
        return !pid || *pid == child;
    }

    bool windowArea(Window window, int &x, int &y, unsigned &width, unsigned &height)
    {
        XWindowAttributes attributes {};
        Window unused = None;
        if (!XGetWindowAttributes(display, window, &attributes)
            || !XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &unused))
            return false;
        width = unsigned(attributes.width);
        height = unsigned(attributes.height);
        return width > 4 && height > 4;
    }

    // Reads the screen, not the window, so that what counts is what a person would see.
    bool waitForDrawing(int x, int y, unsigned width, unsigned height, Nanoseconds deadline)
    {
        const int right = x + int(width) - 3, bottom = y + int(height) - 3;
        const int corners[4][2]
            = {{x + 2, y + 2}, {right, y + 2}, {x + 2, bottom}, {right, bottom}};
        while (now() < deadline && !childEnded()) {
            bool drawn = true;
            for (const auto &corner : corners) {
                XImage *image
                    = XGetImage(display, root, corner[0], corner[1], 1, 1, AllPlanes, ZPixmap);
                const bool differs = image && XGetPixel(image, 0, 0) != background;
                if (image)
                    XDestroyImage(image);
                if (!differs) {
                    drawn = false;
                    break;
                }
            }
            if (drawn)
                return true;
            // a short pause: a tight loop of requests would take the server from the program
            timespec pause {0, 250'000};
            nanosleep(&pause, nullptr);
        }
        return false;
    }

    // Waits for the program to end, ending it if it does not, and collects its rusage.
    std::optional<ExitReply> finish(const Program &program, bool askedToClose)
    {
        ExitReply exit {};
        bool ended = askedToClose ? readAll(replies, &exit, sizeof exit, now() + timeout)
                                  : childEnded() && readAll(replies, &exit, sizeof exit);
        if (!ended) {
            if (askedToClose)
                std::fprintf(stderr, "%s: did not close when asked to\n", program.name.c_str());
            kill(child, SIGTERM);
            ended = readAll(replies, &exit, sizeof exit, now() + 5'000'000'000);
            if (!ended) {
                kill(child, SIGKILL);
                if (!readAll(replies, &exit, sizeof exit))
                    fail("the spawner is gone");
            }
            child = -1;
            return std::nullopt;
        }
        child = -1;
        if (!askedToClose) {
            std::fprintf(
                stderr, "%s: ended by itself, with status %d\n", program.name.c_str(), exit.status);
            return std::nullopt;
        }
        if (!WIFEXITED(exit.status) || WEXITSTATUS(exit.status) != 0) {
            std::fprintf(stderr, "%s: ended with status %d\n", program.name.c_str(), exit.status);
            return std::nullopt;
        }
        return exit;
    }

    int requests;
    int replies;
    Nanoseconds timeout;
    bool verbose;
    Display *display = nullptr;
    std::string displayName;
    Window root = None;
    unsigned long background = 0;
    Atom netWmPid = None, wmProtocols = None, wmDeleteWindow = None;
    pid_t child = -1;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

int usage()
{
    std::fprintf(stderr,
        "usage: bench_startup [--runs N] [--warmup N] [--timeout SECONDS] [--tsv FILE] "
        "[--verbose] NAME=PROGRAM...\n");
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    // first of all, while this process holds as little memory as it ever will
    int requestPipe[2], replyPipe[2];
    if (pipe2(requestPipe, O_CLOEXEC) != 0 || pipe2(replyPipe, O_CLOEXEC) != 0)
        fail("pipe");
    const pid_t spawner = fork();
    if (spawner == 0) {
        close(requestPipe[1]);
        close(replyPipe[0]);
        runSpawner(requestPipe[0], replyPipe[1]);
    }
    if (spawner < 0)
        fail("cannot fork the spawner");
    spawnerPid = spawner;
    close(requestPipe[0]);
    close(replyPipe[1]);
    signal(SIGPIPE, SIG_IGN);
    // every way out ends what this process started: a normal end, a failure, a signal
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    std::atexit(cleanUp);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, onSignal);

    int runs = 10, warmup = 1;
    double timeoutSeconds = 30;
    bool verbose = false, desktop = false;
    std::string tsvPath;
    std::vector<Program> programs;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--runs" && hasValue)
            runs = std::atoi(argv[++i]);
        else if (argument == "--warmup" && hasValue)
            warmup = std::atoi(argv[++i]);
        else if (argument == "--timeout" && hasValue)
            timeoutSeconds = std::atof(argv[++i]);
        else if (argument == "--tsv" && hasValue)
            tsvPath = argv[++i];
        else if (argument == "--verbose")
            verbose = true;
        else if (argument == "--session")
            desktop = true;
        else if (const size_t equals = argument.find('=');
                 equals != std::string::npos && equals > 0 && argument[0] != '-')
            programs.push_back({argument.substr(0, equals), argument.substr(equals + 1)});
        else
            return usage();
    }
    if (programs.empty() || runs < 1 || warmup < 0 || timeoutSeconds <= 0)
        return usage();
    const auto timeout = Nanoseconds(timeoutSeconds * 1e9);

    Session session;
    session.start(desktop, timeout, verbose);
    Probe probe(requestPipe[1], replyPipe[0], timeout, verbose);
    probe.connect(session.display);
    session.waitReady(probe.connection(), timeout);
    probe.bus = session.bus;

    std::FILE *tsv = tsvPath.empty() ? nullptr : std::fopen(tsvPath.c_str(), "w");
    if (!tsvPath.empty() && !tsv)
        fail("cannot write " + tsvPath);
    if (tsv)
        std::fprintf(
            tsv, "kind\tprogram\tround\tmapped_ms\tdrawn_ms\tmaxrss_kib\thwm_kib\tcpu_ms\tsize\n");

    if (desktop)
        std::printf("Xvfb on %s with openbox, a session bus and the accessibility bus\n",
            session.display.c_str());
    else
        std::printf("Xvfb on %s\n", session.display.c_str());
    std::vector<std::vector<Run>> results(programs.size());
    bool failed = false;
    for (int round = 0; round < warmup + runs && !failed; ++round) {
        const bool counted = round >= warmup;
        for (size_t i = 0; i < programs.size() && !failed; ++i) {
            const size_t p = (i + size_t(round)) % programs.size();
            const std::optional<Run> run = probe.run(programs[p]);
            if (!run) {
                failed = true;
                break;
            }
            std::printf("%-10s %s %2d: mapped %7.1f ms, drawn %7.1f ms, CPU %7.1f ms, "
                        "peak RSS %6.1f MiB (VmHWM %6.1f MiB), window %ux%u\n",
                programs[p].name.c_str(), counted ? "run   " : "warmup",
                counted ? round - warmup + 1 : round + 1, run->mappedMs, run->drawnMs, run->cpuMs,
                double(run->maxRssKib) / 1024, double(run->hwmKib) / 1024, run->width, run->height);
            std::fflush(stdout);
            if (tsv)
                std::fprintf(tsv, "%s\t%s\t%d\t%.3f\t%.3f\t%ld\t%ld\t%.3f\t%ux%u\n",
                    counted ? "run" : "warmup", programs[p].name.c_str(), round, run->mappedMs,
                    run->drawnMs, run->maxRssKib, run->hwmKib, run->cpuMs, run->width, run->height);
            if (counted)
                results[p].push_back(*run);
        }
    }

    if (!failed) {
        std::printf("\nmedians of %d runs each:\n", runs);
        for (size_t p = 0; p < programs.size(); ++p) {
            std::vector<double> mapped, drawn, cpu, rss;
            for (const Run &run : results[p]) {
                mapped.push_back(run.mappedMs);
                drawn.push_back(run.drawnMs);
                cpu.push_back(run.cpuMs);
                rss.push_back(double(run.maxRssKib));
            }
            std::printf("%-10s mapped %7.1f ms, drawn %7.1f ms, CPU %7.1f ms, peak RSS %6.1f MiB\n",
                programs[p].name.c_str(), median(mapped), median(drawn), median(cpu),
                median(rss) / 1024);
        }
    }
    if (tsv)
        std::fclose(tsv);
    // what every program started with before its exec, and so the least its peak can read
    std::printf("the spawner's own peak: %.1f MiB\n",
        double(procStatusKib(spawner, "VmHWM").value_or(0)) / 1024);

    close(requestPipe[1]); // the spawner ends when it reads the end of its requests
    int status = 0;
    waitpid(spawner, &status, 0);
    spawnerPid = 0;
    probe.disconnect(); // before the server goes, or Xlib ends this process on the lost connection
    cleanUp();
    return failed ? 1 : 0;
}
