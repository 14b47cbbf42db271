// Times the start of window programs on the X display it is given: from the moment a program is
// started to its top-level window being mapped, and to that window being drawn; and takes each
// program's peak resident memory once it has been closed. The programs are run in turn, round
// after round, so that a machine that drifts affects them all alike; each round starts one program
// further on, so that none always follows the same one. It prints each run's raw figures (and
// writes them as TSV); bench/report.py makes the medians.
//
//   bench/run-in-session.py [--session | --wayland KIND] bench_startup [--runs N] [--warmup N]
//       [--timeout SECONDS] [--tsv FILE] [--verbose] [--protocol-log FILE] NAME=PROGRAM...
//
// The display, the buses and what the programs are told come from the environment, which
// bench/run-in-session.py sets up from the real-window tests' session; the programs get it as it
// is. What stays here is what must: the times run from the fork of each program, in the process
// that already listens on the root window, so that no launcher's own start or scheduling is in
// any figure.
//
// Mapped: the program's top-level window becoming viewable (on a bare server its MapNotify; under
// a window manager, once its frame is mapped too), seen by selecting SubstructureNotify on the root
// window before the program starts. Drawn: the first moment at which the window's four
// corner pixels (2 px in) all differ from the black root. The programs' windows have no server
// background, so until the program has drawn, the screen under the window stays black; the corners
// are the window's own colour in each program measured, and a toolkit puts a whole frame on the
// screen at once. Peak memory: the program's ru_maxrss from wait4(), after it has been asked to
// close with WM_DELETE_WINDOW.
//
// On Wayland (--protocol-log: the compositor's own log of every message, WAYLAND_DEBUG=server),
// the compositor is the only witness: no client sees another's window. Drawn: the first commit of
// the program's toplevel surface with a buffer attached, after its first configure has been
// acknowledged; that frame is on the screen with the compositor's next repaint. Mapped: the
// compositor's first wl_surface.enter for that surface, its word that the surface shows on an
// output. Both times are the log's own stamps, so the probe's polling of the file adds nothing to
// them. The program is then ended with SIGTERM, as no compositor offers another client a close.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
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

// The wall clock in microseconds, cut to 32 bits, as libwayland stamps its protocol log.
uint32_t wallMicroseconds()
{
    timespec time {};
    clock_gettime(CLOCK_REALTIME, &time);
    return uint32_t(uint64_t(time.tv_sec) * 1'000'000 + uint64_t(time.tv_nsec) / 1000);
}

double milliseconds(Nanoseconds ns)
{
    return double(ns) / 1e6;
}

[[noreturn]] void fail(const std::string &message)
{
    // the spawner and its programs follow by their parent-death signals
    std::fprintf(stderr, "bench_startup: %s\n", message.c_str());
    std::exit(2);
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
    bool quiet;
};

struct SpawnReply
{
    pid_t pid; // -1: the fork failed
    Nanoseconds started; // just before the fork
    uint32_t startedWall; // the same moment, as the compositor's protocol log stamps it
};

struct ExitReply
{
    int status;
    long maxRssKib;
    long long cpuUs; // user and system time over the program's whole life
};

[[noreturn]] void runSpawner(pid_t probe, int requests, int replies)
{
    // dies with the probe, and so do the programs it started, through their own death signal
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != probe)
        _exit(1);
    const int devNull = open("/dev/null", O_RDWR);
    SpawnRequest request {};
    while (readAll(requests, &request, sizeof request)) {
        char *arguments[] = {request.program, nullptr};
        const pid_t parent = getpid();
        SpawnReply reply {-1, now(), wallMicroseconds()};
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
            execve(request.program, arguments, environ);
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

// --- a Wayland compositor's protocol log ---------------------------------------------------------
// libwayland writes each message on a line of its own:
//   [4142402.756] wl_surface@3.commit()
//   [4142402.881]  -> wl_surface@3.enter(wl_output@17)
// the stamp being the wall clock's microseconds modulo 2^32, printed as milliseconds; "->" marks
// an event the compositor sends. The lines name no client: the probe starts one program at a time
// and reads only what was written after it started.

struct Message
{
    uint32_t stamp = 0; // microseconds
    bool event = false;
    std::string_view object; // "wl_surface@3"
    std::string_view name; // "commit"
    std::vector<std::string_view> arguments; // "new id wl_buffer@29", "0", ...
};

std::optional<Message> parseMessage(std::string_view line)
{
    const size_t close = line.find(']');
    const size_t point = line.find('.');
    if (!line.starts_with('[') || close == std::string_view::npos || point > close)
        return std::nullopt;
    auto number = [](std::string_view digits) {
        while (digits.starts_with(' '))
            digits.remove_prefix(1);
        uint32_t value = 0;
        const auto [end, error]
            = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        return error == std::errc() && end == digits.data() + digits.size()
            ? std::optional<uint32_t>(value)
            : std::nullopt;
    };
    const auto milliseconds = number(line.substr(1, point - 1));
    const auto micro = number(line.substr(point + 1, close - point - 1));
    if (!milliseconds || !micro)
        return std::nullopt;
    Message message;
    message.stamp = *milliseconds * 1000 + *micro;
    std::string_view rest = line.substr(close + 1);
    while (rest.starts_with(' '))
        rest.remove_prefix(1);
    if (rest.starts_with("discarded "))
        return std::nullopt; // a message to an object already gone: nothing happened
    if (rest.starts_with("-> ")) {
        message.event = true;
        rest.remove_prefix(3);
    }
    const size_t open = rest.find('(');
    const size_t end = rest.rfind(')');
    if (open == std::string_view::npos || end == std::string_view::npos || end < open)
        return std::nullopt;
    const std::string_view head = rest.substr(0, open);
    const size_t dot = head.rfind('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    message.object = head.substr(0, dot);
    message.name = head.substr(dot + 1);
    std::string_view arguments = rest.substr(open + 1, end - open - 1);
    while (!arguments.empty()) {
        const size_t comma = arguments.find(", ");
        message.arguments.push_back(arguments.substr(0, comma));
        arguments
            = comma == std::string_view::npos ? std::string_view() : arguments.substr(comma + 2);
    }
    return message;
}

// Follows one program's toplevel through the log, from its creation to its first frame and to
// the compositor showing it on an output.
class ToplevelWatch
{
public:
    std::optional<uint32_t> drawn; // stamps
    std::optional<uint32_t> mapped;
    unsigned width = 0;
    unsigned height = 0;

    void take(const Message &m)
    {
        auto newId = [](std::string_view argument) {
            return argument.starts_with("new id ") ? std::string(argument.substr(7))
                                                   : std::string();
        };
        if (m.event) {
            if (!surface.empty() && m.object == surface && m.name == "enter" && !mapped)
                mapped = m.stamp;
            return;
        }
        if (m.name == "get_xdg_surface" && m.arguments.size() == 2)
            surfaceOf[newId(m.arguments[0])] = std::string(m.arguments[1]);
        else if (m.name == "get_toplevel" && surface.empty()
            && surfaceOf.contains(std::string(m.object))) {
            xdgSurface = m.object;
            surface = surfaceOf[xdgSurface];
        } else if (m.name == "create_buffer" && m.arguments.size() >= 4) {
            unsigned w = 0, h = 0;
            std::from_chars(
                m.arguments[2].data(), m.arguments[2].data() + m.arguments[2].size(), w);
            std::from_chars(
                m.arguments[3].data(), m.arguments[3].data() + m.arguments[3].size(), h);
            sizes[newId(m.arguments[0])] = {w, h};
        } else if (surface.empty()) {
            return;
        } else if (m.object == xdgSurface && m.name == "ack_configure") {
            acknowledged = true;
        } else if (m.object == surface && m.name == "attach" && !m.arguments.empty()) {
            attached = m.arguments[0] == "nil" ? std::string() : std::string(m.arguments[0]);
        } else if (m.object == surface && m.name == "commit") {
            if (acknowledged && !attached.empty() && !drawn) {
                drawn = m.stamp;
                if (const auto size = sizes.find(attached); size != sizes.end())
                    std::tie(width, height) = size->second;
            }
            attached.clear();
        }
    }

private:
    std::map<std::string, std::string> surfaceOf; // xdg_surface -> its wl_surface
    std::map<std::string, std::pair<unsigned, unsigned>> sizes; // wl_buffer -> its size
    std::string xdgSurface;
    std::string surface;
    std::string attached; // the buffer attached since the last commit
    bool acknowledged = false;
};

class ProtocolLog
{
public:
    explicit ProtocolLog(std::string path)
        : path(std::move(path))
    { }

    // What is in the log now belongs to earlier programs.
    void skipToEnd()
    {
        std::ifstream file(path, std::ios::binary | std::ios::ate);
        if (!file)
            fail("cannot read the protocol log " + path);
        offset = file.tellg();
        partial.clear();
    }

    // Hands every whole line written since to the watch.
    void readNew(ToplevelWatch &watch)
    {
        std::ifstream file(path, std::ios::binary);
        file.seekg(offset);
        std::string chunk((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        offset += std::streamoff(chunk.size());
        partial += chunk;
        size_t start = 0;
        for (size_t end; (end = partial.find('\n', start)) != std::string::npos; start = end + 1) {
            if (const auto message
                = parseMessage(std::string_view(partial).substr(start, end - start)))
                watch.take(*message);
        }
        partial.erase(0, start);
    }

private:
    std::string path;
    std::streamoff offset = 0;
    std::string partial; // a line not yet ended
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

// How a program's run ends: it ended by itself (or failed), it was asked to close, or it was
// ended with SIGTERM.
enum class Close { NotAsked, Asked, Terminated };

class Probe
{
public:
    Probe(int requests, int replies, Nanoseconds timeout, bool verbose,
        std::optional<ProtocolLog> protocolLog)
        : requests(requests)
        , replies(replies)
        , timeout(timeout)
        , verbose(verbose)
        , protocolLog(std::move(protocolLog))
    { }

    ~Probe() { disconnect(); }

    // Whether a window manager holds the screen: its windows are then mapped inside frames.
    bool managed = false;

    void disconnect()
    {
        if (display)
            XCloseDisplay(display);
        display = nullptr;
    }

    // Opens the display of the environment, as the programs will; on Wayland, only names it.
    std::string connect()
    {
        if (protocolLog) {
            const char *name = std::getenv("WAYLAND_DISPLAY");
            return std::string("Wayland ") + (name ? name : "wayland-0");
        }
        display = XOpenDisplay(nullptr);
        if (!display)
            fail("cannot open the display (DISPLAY: start it through bench/run-in-session.py)");
        XSetErrorHandler(ignoreXErrors);
        root = DefaultRootWindow(display);
        background = BlackPixel(display, DefaultScreen(display));
        netWmPid = XInternAtom(display, "_NET_WM_PID", False);
        wmProtocols = XInternAtom(display, "WM_PROTOCOLS", False);
        wmDeleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
        managed = XGetSelectionOwner(display, XInternAtom(display, "WM_S0", False)) != None;
        XSelectInput(display, root, SubstructureNotifyMask);
        XSync(display, False);
        return DisplayString(display);
    }

    // One start of the program; an empty result when something went wrong, said on stderr.
    std::optional<Run> run(const Program &program)
    {
        if (protocolLog)
            return runOnWayland(program);
        XSync(display, False);
        while (XPending(display)) {
            XEvent stale;
            XNextEvent(display, &stale);
        }

        const SpawnReply spawned = spawn(program);
        Run result;
        const Nanoseconds deadline = spawned.started + timeout;
        const std::optional<Window> window = waitForMap(deadline);
        if (!window) {
            std::fprintf(stderr, "%s: no window was mapped\n", program.name.c_str());
            finish(program, Close::NotAsked);
            return std::nullopt;
        }
        result.mappedMs = milliseconds(now() - spawned.started);

        int x = 0, y = 0;
        if (!windowArea(*window, x, y, result.width, result.height)
            || !waitForDrawing(x, y, result.width, result.height, deadline)) {
            std::fprintf(stderr, "%s: the window was not drawn\n", program.name.c_str());
            finish(program, Close::NotAsked);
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
        const std::optional<ExitReply> exit = finish(program, Close::Asked);
        if (!exit)
            return std::nullopt;
        result.maxRssKib = exit->maxRssKib;
        result.cpuMs = double(exit->cpuUs) / 1000;
        return result;
    }

private:
    SpawnReply spawn(const Program &program)
    {
        SpawnRequest request {};
        if (program.path.size() >= sizeof request.program)
            fail("program path too long");
        std::strcpy(request.program, program.path.c_str());
        request.quiet = !verbose;
        SpawnReply spawned {};
        if (!writeAll(requests, &request, sizeof request)
            || !readAll(replies, &spawned, sizeof spawned))
            fail("the spawner is gone");
        if (spawned.pid < 0)
            fail("cannot fork for " + program.path);
        child = spawned.pid;
        return spawned;
    }

    std::optional<Run> runOnWayland(const Program &program)
    {
        protocolLog->skipToEnd();
        const SpawnReply spawned = spawn(program);
        const Nanoseconds deadline = spawned.started + timeout;
        ToplevelWatch watch;
        for (;;) {
            protocolLog->readNew(watch);
            if (watch.drawn && watch.mapped)
                break;
            if (now() > deadline || childEnded()) {
                std::fprintf(stderr, "%s: %s\n", program.name.c_str(),
                    watch.drawn ? "its window was not shown on an output"
                                : "no frame of its window was committed");
                finish(program, Close::NotAsked);
                return std::nullopt;
            }
            // the stamps are the compositor's: how often the file is read changes no figure
            timespec pause {0, 1'000'000};
            nanosleep(&pause, nullptr);
        }
        auto sinceStart
            = [&](uint32_t stamp) { return double(uint32_t(stamp - spawned.startedWall)) / 1000; };
        Run result;
        result.mappedMs = sinceStart(*watch.mapped);
        result.drawnMs = sinceStart(*watch.drawn);
        result.width = watch.width;
        result.height = watch.height;
        result.hwmKib = procStatusKib(child, "VmHWM").value_or(0);
        kill(child, SIGTERM);
        const std::optional<ExitReply> exit = finish(program, Close::Terminated);
        if (!exit)
            return std::nullopt;
        result.maxRssKib = exit->maxRssKib;
        result.cpuMs = double(exit->cpuUs) / 1000;
        return result;
    }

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
                    if (!managed && event.xmap.event == root && belongsToChild(event.xmap.window))
                        return event.xmap.window;
                    for (const Window window : made) {
                        if (managed && isChildsWindow(window) && isViewable(window))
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
    std::optional<ExitReply> finish(const Program &program, Close close)
    {
        const bool askedToClose = close != Close::NotAsked;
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
        const bool expected = close == Close::Terminated
            ? WIFSIGNALED(exit.status) && WTERMSIG(exit.status) == SIGTERM
            : WIFEXITED(exit.status) && WEXITSTATUS(exit.status) == 0;
        if (!expected) {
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
    Window root = None;
    unsigned long background = 0;
    Atom netWmPid = None, wmProtocols = None, wmDeleteWindow = None;
    pid_t child = -1;
    std::optional<ProtocolLog> protocolLog; // on Wayland
};

int usage()
{
    std::fprintf(stderr,
        "usage: bench_startup [--runs N] [--warmup N] [--timeout SECONDS] [--tsv FILE] "
        "[--verbose] [--protocol-log FILE] NAME=PROGRAM...\n");
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    // first of all, while this process holds as little memory as it ever will
    int requestPipe[2], replyPipe[2];
    if (pipe2(requestPipe, O_CLOEXEC) != 0 || pipe2(replyPipe, O_CLOEXEC) != 0)
        fail("pipe");
    const pid_t self = getpid();
    const pid_t spawner = fork();
    if (spawner == 0) {
        close(requestPipe[1]);
        close(replyPipe[0]);
        runSpawner(self, requestPipe[0], replyPipe[1]);
    }
    if (spawner < 0)
        fail("cannot fork the spawner");
    close(requestPipe[0]);
    close(replyPipe[1]);
    signal(SIGPIPE, SIG_IGN);

    int runs = 10, warmup = 1;
    double timeoutSeconds = 30;
    bool verbose = false;
    std::string tsvPath;
    std::optional<ProtocolLog> protocolLog;
    std::vector<Program> programs;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        const size_t equals = argument.find('='); // NAME=PROGRAM
        if (argument == "--runs" && hasValue)
            runs = std::atoi(argv[++i]);
        else if (argument == "--warmup" && hasValue)
            warmup = std::atoi(argv[++i]);
        else if (argument == "--timeout" && hasValue)
            timeoutSeconds = std::atof(argv[++i]);
        else if (argument == "--tsv" && hasValue)
            tsvPath = argv[++i];
        else if (argument == "--protocol-log" && hasValue)
            protocolLog.emplace(argv[++i]);
        else if (argument == "--verbose")
            verbose = true;
        else if (equals != std::string::npos && equals > 0 && argument[0] != '-')
            programs.push_back({argument.substr(0, equals), argument.substr(equals + 1)});
        else
            return usage();
    }
    if (programs.empty() || runs < 1 || warmup < 0 || timeoutSeconds <= 0)
        return usage();

    const bool wayland = protocolLog.has_value();
    Probe probe(requestPipe[1], replyPipe[0], Nanoseconds(timeoutSeconds * 1e9), verbose,
        std::move(protocolLog));
    const std::string display = probe.connect();

    std::FILE *tsv = tsvPath.empty() ? nullptr : std::fopen(tsvPath.c_str(), "w");
    if (!tsvPath.empty() && !tsv)
        fail("cannot write " + tsvPath);
    if (tsv)
        std::fprintf(
            tsv, "kind\tprogram\tround\tmapped_ms\tdrawn_ms\tmaxrss_kib\thwm_kib\tcpu_ms\tsize\n");

    std::printf("display %s, %s\n", display.c_str(),
        wayland             ? "its compositor's protocol log read"
            : probe.managed ? "with a window manager"
                            : "no window manager");
    bool failed = false;
    for (int round = 0; round < warmup + runs && !failed; ++round) {
        const bool counted = round >= warmup;
        for (size_t i = 0; i < programs.size(); ++i) {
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
    probe.disconnect();
    return failed ? 1 : 0;
}
