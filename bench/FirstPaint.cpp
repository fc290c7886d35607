// Starts a program on the X display and measures it from outside: the time
// from exec to the first damage (drawing) of one of its mapped top-level
// windows, its resident memory some time after that, and its whole-process
// CPU time over an idle span, optionally after pressing keys in its window.
// The program under test needs no flag of its own. Single-threaded; owns the
// child process it starts and ends it (SIGTERM, then SIGKILL) before exiting.
//
//   bench_first_paint [--settle-ms N] [--idle-s S] [--alt-keys KEYS --key-delay-ms N [--page-wait-s S]]
//                     -- program args...
//
// --alt-keys presses Alt with each letter of KEYS in turn (Alt+N is Next,
// Alt+B Back), the first after --key-delay-ms; after a letter it waits for
// the next page to be drawn (its header changes, up to --page-wait-s, 15 by
// default; 0 waits for nothing, for a program without pages), then 1.5 s
// more. "_" presses Space alone and "^" Shift+Tab (on the control that has
// the focus), 1.5 s apart. With CORVANE_BENCH_SHOT set
// to a file name, the window is saved there as a PPM image after the keys.
//
// Prints key=value lines: first_paint_ms, width, height, rss_kb, keys_missed
// (letters that changed no page) when keys are given, and after
// the idle span cpu_percent and wakeups_per_s (voluntary context switches
// of all its threads per second: each is a sleep that ended).
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <dirent.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

xcb_extension_t damageExtension = {"DAMAGE", 0};

struct Options
{
    int settleMs = 1000;
    int idleSeconds = 0;
    std::string altKeys;
    int keyDelayMs = 5000;
    int pageWaitS = 15;
    std::vector<char*> program;
};

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "bench_first_paint: %s\n", what);
    std::exit(1);
}

Options Parse(int argc, char** argv)
{
    Options options;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
    {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            Fail("option without value");
        if (arg == "--settle-ms")
            options.settleMs = std::atoi(argv[++i]);
        else if (arg == "--idle-s")
            options.idleSeconds = std::atoi(argv[++i]);
        else if (arg == "--alt-keys")
            options.altKeys = argv[++i];
        else if (arg == "--key-delay-ms")
            options.keyDelayMs = std::atoi(argv[++i]);
        else if (arg == "--page-wait-s")
            options.pageWaitS = std::atoi(argv[++i]);
        else
            Fail("unknown option");
    }
    for (++i; i < argc; ++i)
        options.program.push_back(argv[i]);
    if (options.program.empty())
        Fail("no program given after --");
    options.program.push_back(nullptr);
    return options;
}

// Requests of the DAMAGE extension, sent raw: the core library carries no
// binding for it. The length field is filled in by xcb_send_request.
bool QueryDamageVersion(xcb_connection_t* connection)
{
    struct
    {
        uint8_t major, minor;
        uint16_t length;
        uint32_t clientMajor, clientMinor;
    } request = {0, 0, 0, 1, 1};
    iovec parts[3] = {};
    parts[2] = {&request, sizeof request};
    const xcb_protocol_request_t protocol = {1, &damageExtension, 0, 0};
    const unsigned sequence = xcb_send_request(connection, 0, parts + 2, &protocol);
    xcb_generic_error_t* error = nullptr;
    void* reply = xcb_wait_for_reply(connection, sequence, &error);
    std::free(error);
    const bool ok = reply != nullptr;
    std::free(reply);
    return ok;
}

void CreateDamage(xcb_connection_t* connection, xcb_window_t window)
{
    struct
    {
        uint8_t major, minor;
        uint16_t length;
        uint32_t damage, drawable;
        uint8_t level, pad[3];
    } request = {0, 1, 0, xcb_generate_id(connection), window, 3 /* non-empty */, {}};
    iovec parts[3] = {};
    parts[2] = {&request, sizeof request};
    const xcb_protocol_request_t protocol = {1, &damageExtension, 1, 1};
    xcb_send_request(connection, 0, parts + 2, &protocol);
}

long ReadRssKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// CPU time of the whole process (all its threads, ended ones too) in
// seconds; negative when it cannot be read.
double ReadCpuSeconds(pid_t pid)
{
    clockid_t clock;
    timespec time;
    if (::clock_getcpuclockid(pid, &clock) != 0 || ::clock_gettime(clock, &time) != 0)
        return -1;
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

// Voluntary context switches of the live threads of the process (each one
// a sleep that ended later); negative when they cannot be read.
long ReadContextSwitches(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* folder = ::opendir(tasks.c_str());
    if (!folder)
        return -1;
    long total = 0;
    while (const dirent* entry = ::readdir(folder))
    {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream status(tasks + "/" + entry->d_name + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                total += std::atol(line.c_str() + line.find(':') + 1);
    }
    ::closedir(folder);
    return total;
}

xcb_keycode_t KeycodeOf(xcb_connection_t* connection, xcb_keysym_t keysym)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, count), nullptr);
    if (!mapping)
        return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping);
    xcb_keycode_t found = 0;
    for (int i = 0; i < count * mapping->keysyms_per_keycode && !found; ++i)
        if (syms[i] == keysym)
            found = static_cast<xcb_keycode_t>(setup->min_keycode + i / mapping->keysyms_per_keycode);
    std::free(mapping);
    return found;
}

// Focuses the window (so the toolkit takes it as active) and sends one key
// of the --alt-keys syntax: a letter with Alt, "_" Space, "^" Shift+Tab.
void PressKey(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window, char key)
{
    const bool space = key == '_', backTab = key == '^';
    const xcb_keysym_t keysym = space ? ' ' : backTab ? 0xff09 /* Tab */ : static_cast<xcb_keysym_t>(key);
    const xcb_keycode_t code = KeycodeOf(connection, keysym);
    if (!code)
        Fail("no keycode for the key");
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    xcb_flush(connection);
    usleep(200 * 1000);
    for (uint8_t type : {XCB_KEY_PRESS, XCB_KEY_RELEASE})
    {
        xcb_key_press_event_t event = {};
        event.response_type = type;
        event.detail = code;
        event.time = XCB_CURRENT_TIME;
        event.root = root;
        event.event = window;
        event.child = XCB_NONE;
        event.state = space ? 0 : backTab ? XCB_MOD_MASK_SHIFT : XCB_MOD_MASK_1;
        event.same_screen = 1;
        xcb_send_event(connection, 1, window, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE,
                       reinterpret_cast<const char*>(&event));
    }
    xcb_flush(connection);
}

// The pixels of the window's top strip (the page's title and subtitle), to
// see from outside that a page change has been drawn; empty when unreadable.
std::vector<uint8_t> HeaderPixels(xcb_connection_t* connection, xcb_window_t window)
{
    std::vector<uint8_t> pixels;
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    if (!geometry)
        return pixels;
    const uint16_t height = geometry->height < 56 ? geometry->height : 56;
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, geometry->width, height, ~0u),
        nullptr);
    if (image)
    {
        const uint8_t* data = xcb_get_image_data(image);
        pixels.assign(data, data + xcb_get_image_data_length(image));
    }
    std::free(image);
    std::free(geometry);
    return pixels;
}

void EndChild(pid_t pid)
{
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i)
    {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        usleep(50 * 1000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}
} // namespace

int main(int argc, char** argv)
{
    const Options options = Parse(argc, argv);
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection))
        Fail("cannot connect to the X display");
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(connection, &damageExtension);
    if (!damage || !damage->present || !QueryDamageVersion(connection))
        Fail("the X server has no DAMAGE extension");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    xcb_get_input_focus_reply_t* synced =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    std::free(synced);

    const Clock::time_point start = Clock::now();
    const pid_t pid = ::fork();
    if (pid < 0)
        Fail("cannot fork");
    if (pid == 0)
    {
        ::execvp(options.program[0], options.program.data());
        std::perror("bench_first_paint: exec");
        ::_exit(127);
    }

    struct Window
    {
        int width = 0, height = 0;
        bool mapped = false;
    };
    std::map<xcb_window_t, Window> windows;
    xcb_window_t painted = XCB_NONE;
    const int fd = xcb_get_file_descriptor(connection);
    while (painted == XCB_NONE)
    {
        pollfd wait = {fd, POLLIN, 0};
        if (::poll(&wait, 1, 30000) <= 0)
        {
            EndChild(pid);
            Fail("no window was painted within 30 s");
        }
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection))
        {
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_CREATE_NOTIFY)
            {
                auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
                if (!created->override_redirect)
                {
                    windows[created->window] = {created->width, created->height, false};
                    CreateDamage(connection, created->window);
                    xcb_flush(connection);
                }
            }
            else if (type == XCB_CONFIGURE_NOTIFY)
            {
                auto* configured = reinterpret_cast<xcb_configure_notify_event_t*>(event);
                if (auto found = windows.find(configured->window); found != windows.end())
                {
                    found->second.width = configured->width;
                    found->second.height = configured->height;
                }
            }
            else if (type == XCB_MAP_NOTIFY)
            {
                auto* mapped = reinterpret_cast<xcb_map_notify_event_t*>(event);
                if (auto found = windows.find(mapped->window); found != windows.end())
                    found->second.mapped = true;
            }
            else if (type == damage->first_event)
            {
                uint32_t drawable;
                std::memcpy(&drawable, reinterpret_cast<const char*>(event) + 4, sizeof drawable);
                if (auto found = windows.find(drawable); found != windows.end() && found->second.mapped)
                    painted = drawable;
            }
            std::free(event);
            if (painted != XCB_NONE)
                break;
        }
        if (xcb_connection_has_error(connection))
            Fail("lost the X display");
    }
    const double firstPaintMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::printf("first_paint_ms=%.2f\nwidth=%d\nheight=%d\n", firstPaintMs, windows[painted].width,
                windows[painted].height);
    std::fflush(stdout);

    usleep(static_cast<useconds_t>(options.settleMs) * 1000);
    std::printf("rss_kb=%ld\n", ReadRssKb(pid));
    std::fflush(stdout);

    if (!options.altKeys.empty())
    {
        // A letter is Next or Back: wait until the next page's header has
        // been drawn and has stayed so, then give the page 1.5 s
        // to set its buttons and focus before the next key. A key that did
        // not change the page is named on stderr.
        usleep(static_cast<useconds_t>(options.keyDelayMs) * 1000);
        int missed = 0;
        for (const char key : options.altKeys)
        {
            const bool turnsPage = options.pageWaitS > 0 && key != '_' && key != '^';
            const std::vector<uint8_t> before = HeaderPixels(connection, painted);
            PressKey(connection, root, painted, key);
            if (turnsPage)
            {
                const Clock::time_point pressed = Clock::now();
                std::vector<uint8_t> seen = before;
                int stable = 0;
                while (stable < 3 && Clock::now() - pressed < std::chrono::seconds(options.pageWaitS))
                {
                    usleep(100 * 1000);
                    std::vector<uint8_t> now = HeaderPixels(connection, painted);
                    stable = now != before && now == seen ? stable + 1 : 0;
                    seen = std::move(now);
                }
                if (stable < 3)
                {
                    ++missed;
                    std::fprintf(stderr, "bench_first_paint: key '%c' changed no page\n", key);
                }
            }
            usleep(1500 * 1000);
        }
        std::printf("keys_missed=%d\n", missed);
        usleep(static_cast<useconds_t>(options.settleMs) * 1000);
    }
    if (const char* shot = std::getenv("CORVANE_BENCH_SHOT"))
    {
        // A look at what the keys led to: the window as a PPM file.
        const xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, painted), nullptr);
        xcb_get_image_reply_t* image =
            geometry ? xcb_get_image_reply(connection,
                                           xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, painted, 0, 0,
                                                         geometry->width, geometry->height, ~0u),
                                           nullptr)
                     : nullptr;
        if (image)
        {
            std::FILE* out = std::fopen(shot, "wb");
            const uint8_t* pixels = xcb_get_image_data(image);
            if (out)
            {
                std::fprintf(out, "P6\n%d %d\n255\n", geometry->width, geometry->height);
                for (int i = 0; i < geometry->width * geometry->height; ++i)
                {
                    const uint8_t rgb[3] = {pixels[4 * i + 2], pixels[4 * i + 1], pixels[4 * i]};
                    std::fwrite(rgb, 1, 3, out);
                }
                std::fclose(out);
            }
        }
        std::free(image);
        std::free(const_cast<xcb_get_geometry_reply_t*>(geometry));
    }
    if (options.idleSeconds > 0)
    {
        const double before = ReadCpuSeconds(pid);
        const long switchesBefore = ReadContextSwitches(pid);
        const Clock::time_point from = Clock::now();
        sleep(static_cast<unsigned>(options.idleSeconds));
        const double used = ReadCpuSeconds(pid) - before;
        const long switches = ReadContextSwitches(pid) - switchesBefore;
        const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
        if (before >= 0)
            std::printf("cpu_percent=%.4f\n", 100.0 * used / seconds);
        if (switchesBefore >= 0 && switches >= 0)
            std::printf("wakeups_per_s=%.2f\n", static_cast<double>(switches) / seconds);
    }
    EndChild(pid);
    xcb_disconnect(connection);
    return 0;
}
