// The setup report, told from small fixtures: the logs of real runs that
// failed for each cause (fixtures/logs), the output of real builds that
// failed (fixtures/builds), and a probe whose answers each case sets; a
// case and a doc entry for every row of the driver's table of causes. Then
// the X11 probe itself against X servers of the tests' own, and the JSON
// file written whole or not at all.
#include "core/causes.h"
#include "core/json.h"
#include "core/report.h"
#include "core/verbs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <locale>
#include <random>
#include <set>
#include <sstream>

#ifdef __linux__
#include <fcntl.h>
#include <regex.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
// Handed to posix_spawnp by the Xvfb class below, so that the servers it starts inherit this
// process's environment, PATH and all. POSIX leaves the declaration of this variable to the
// program that uses it.
extern char **environ;
#endif

namespace drive {
namespace {

namespace fs = std::filesystem;

// A macro the build must define: there is no fallback here, and the file does not compile without
// it. Keep this definition above glx_30 and the two case tables, whose initialisers use it:
// objects of one source file are initialised in the order they stand in, so one placed earlier
// would read an empty path.
const fs::path fixtures = TOLVANE_REPORT_FIXTURES;
const fs::path setup_report_doc = TOLVANE_SETUP_REPORT_DOC;  // docs/setup-report.md
const fs::path deps = fixtures / "deps";  // a prefix as scripts/bootstrap leaves it
// Only text as far as this file goes: it appears in the default cache and in the paths the
// expected errors quote. It must stay equal to the folder named in the recorded build logs, or the
// report would see the sources as lying outside the clone and the expected words would no longer
// match.
const std::string clone = "/home/user/tolvane";  // where the fixture builds ran

// Gives an empty string for a file that cannot be opened, with no error of its own. So a report
// whose JSON was never written comes back as empty text and fails the searches made in it, and a
// caller for whom empty means a wrong path has to check that itself.
std::string read_all(const fs::path &path)
{
    // Binary, so that CR LF line ends and bytes that are no valid text come through unchanged on a
    // platform whose text mode would translate them.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the file's whole content, and the temporary stream is closed at the end of the
// statement, so a read straight afterwards sees the text. It makes no folders and reports no
// failure: the folder must be there first.
void write_all(const fs::path &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

// The values of the report's lines with this label ("  remedy:   ").
std::vector<std::string> labelled(const std::string &text, const std::string &label)
{
    // Values are kept in the order printed, repeats included. The tests compare the whole vector,
    // so an extra line, a lost one or two swapped remedies fail just as a wrong word does.
    std::vector<std::string> values;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // rfind with position 0 can only match at the start of the line, so a label quoted in the
        // middle of a cause is not taken for one. The label carries its indentation and padding:
        // from "  cause:    x" the label "  cause:    " leaves "x", while a shorter label would
        // leave blanks in front of it.
        if (line.rfind(label, 0) == 0) values.push_back(line.substr(label.size()));
    }
    return values;
}

// With no line end in the text, find gives npos and substr then returns the whole text.
std::string first_line(const std::string &text) { return text.substr(0, text.find('\n')); }

// A probe that answers what the case says, and remembers what was asked.
class FakeProbe final : public Probe {
public:
    // Unset means glxinfo could not be run at all, and the report then quotes glx_info_missing()
    // for the reason. Text that holds an error or no version is another answer, as the cases
    // display_unavailable_to_glxinfo and opengl_version_untold show.
    std::optional<std::string> glx;
    // The default is a depth that gives no cause of its own: with it a log that lacks GLX is told
    // as no-glx. A case sets 8 to get display-depth, and resets it to have the remedy say that the
    // depth could not be learned.
    std::optional<int> depth = 24;
    // Larger than the 800 × 450 window both ways, so that no case gets a screen-size warning
    // without asking for one.
    std::optional<ScreenSize> screen = ScreenSize{1280, 1024};
    std::set<std::string> xwaylands;  // the displays whose server is Xwayland
    // Counts only for the Wayland cases that have a socket path to ask about. The default lets a
    // case that says nothing of the compositor pass as one whose compositor runs.
    SocketState socket = SocketState::answers;
    std::optional<fs::path> shared_glfw;  // the libglfw the program loads
    std::map<std::string, std::string> own_env;  // the driver's environment: empty unless a case sets it
    // In the order of the calls, which lets a test check the first question with front(). The
    // questions about depth are noted as well, as "depth :5"; those about Xwayland, commands,
    // libraries and variables are not.
    std::vector<std::string> asked;   // "glx :5", "size :5", "socket PATH"
    // The environment of the latest glx_info() call, kept as a copy so that a test can look at it
    // after the report is written.
    Environment glx_env;

    std::optional<std::string> glx_info(const std::string &display, const Environment &env) override
    {
        asked.push_back("glx " + display);
        glx_env = env;
        return glx;
    }
    // These words end up in the cause when glx is unset: "which version is could not be learned:
    // glxinfo is not to be had here". The two must be changed together.
    std::string glx_info_missing() const override { return "glxinfo is not to be had here"; }
    // The environment is left unnamed and unused: the answer is the case's own, whatever variables
    // the program ran with.
    std::optional<int> root_depth(const std::string &display, const Environment &) override
    {
        asked.push_back("depth " + display);
        return depth;
    }
    std::optional<ScreenSize> screen_size(const std::string &display, const Environment &) override
    {
        asked.push_back("size " + display);
        return screen;
    }
    // Here the answer is yes or no, never unset. The real probe also has a third one, for a
    // display whose server it cannot find, which the X11Probe tests cover.
    std::optional<bool> is_xwayland(const std::string &display) override { return xwaylands.count(display) > 0; }
    SocketState socket_state(const fs::path &path) override
    {
        asked.push_back("socket " + path.string());
        return socket;
    }
    // Keeps the cases free of the machine's own tools: no command is run.
    std::optional<std::string> first_line_of(const std::vector<std::string> &command) override
    {
        // Any program asked for exactly "--version" gets this one answer, so the compiler line
        // reads "/usr/bin/c++ (c++ (Fixture) 12.2.0)" even where that path holds another compiler
        // or none. Any other command counts as one that could not be run.
        if (command.size() == 2 && command[1] == "--version") return "c++ (Fixture) 12.2.0";
        return std::nullopt;
    }
    std::optional<fs::path> loaded_library(const fs::path &, const std::string &name) override
    {
        // Only the name "libglfw" can be answered, and for whichever program is asked about. A
        // question for another library gets nothing, even in a case that sets shared_glfw.
        return name == "libglfw" ? shared_glfw : std::nullopt;
    }
    // Stands between the report and the real environment, so that a DISPLAY set in the developer's
    // session cannot change a cause.
    std::optional<std::string> environment_variable(const std::string &name) override
    {
        const auto found = own_env.find(name);
        // A variable that is set but empty is answered with an empty string, one that is not set
        // with nullopt: the two stay apart. The explicit optional gives both branches of the
        // conditional one type.
        return found == own_env.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    // Seen in the remedy for a refused connection, as the folder /run/user/1234. The Wayland cases
    // use the same number in the XDG_RUNTIME_DIR they set.
    std::string user_id() override { return "1234"; }
    // Seen in the remedy for a refused connection: xhost +SI:localuser:tester.
    std::string user_name() override { return "tester"; }
    bool windows_desktop() const override { return windows; }
    bool watchable_desktop() const override { return watchable; }
    bool windows = false;  // the driver watches a Windows desktop
    bool watchable = true;  // false: a desktop no window can be watched on (macOS)
};

// What one call of write_report() left behind: its return value, what it printed, and the JSON
// file read back from the disk. The JSON is therefore what a reader of the file would get, and is
// empty if no file was written.
struct Written {
    int status;
    std::string text, json;
};

// A folder of the test's own, with a build folder whose cache says what the
// build used.
class ReportTest : public testing::Test {
protected:
    // Builds a folder no other test shares and puts a default cache into it, so a test that says
    // nothing about the build still has a complete one. A fixture that overrides this must call it
    // first, as X11Probe does.
    void SetUp() override
    {
        const auto *info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        // A parameterised test has slashes in both names, and each would make a folder level.
        // "Causes/RunReport-TellsTheCauseAndWhatToDo/crash" becomes
        // "Causes-RunReport-TellsTheCauseAndWhatToDo-crash", one folder that TearDown() removes
        // whole.
        for (char &c : name) {
            if (c == '/') c = '-';
        }
        // The random number keeps two runs of the same test at the same time, from two build
        // folders say, out of each other's files. The test's name is there for whoever finds a
        // folder left by a run that was killed.
        work_ = fs::temp_directory_path() / ("tolvane-drive-" + std::to_string(std::random_device()()) + "-" + name);
        fs::remove_all(work_);
        // Creates work_ itself along the way. It has to come before write_cache(), whose
        // write_all() makes no folders.
        fs::create_directories(work_ / "build");
        write_cache({});
    }
    // Runs after a skipped or failed body too, and after the body's local objects are gone, so
    // servers and locales that use files in work_ have ended by then.
    void TearDown() override { fs::remove_all(work_); }

    // The cache of a build in the clone whose prefix is .deps/linux; CHANGES
    // replace or add entries.
    void write_cache(const std::map<std::string, std::string> &changes)
    {
        // The keys carry the entry's type, as the cache writes them ("raylib_DIR:PATH"). A change
        // replaces an entry only if its key matches with the type; another type would add a second
        // line for the same name beside the default one.
        std::map<std::string, std::string> entries = {
            {"CMAKE_CXX_COMPILER:FILEPATH", "/usr/bin/c++"},
            {"CMAKE_CACHE_MAJOR_VERSION:INTERNAL", "3"},
            {"CMAKE_CACHE_MINOR_VERSION:INTERNAL", "25"},
            {"CMAKE_CACHE_PATCH_VERSION:INTERNAL", "1"},
            {"CMAKE_HOME_DIRECTORY:INTERNAL", clone},
            {"TOLVANE_RAYLIB_VERSION:INTERNAL", "6.0.0"},
            {"TOLVANE_RAYLIB_SOURCE:INTERNAL", "CMake package in " + clone + "/.deps/linux/lib/cmake/raylib"},
            {"raylib_DIR:PATH", clone + "/.deps/linux/lib/cmake/raylib"},
            {"glfw3_DIR:PATH", clone + "/.deps/linux/lib/cmake/glfw3"},
        };
        // An empty value keeps the entry and leaves nothing after the "=", which is how
        // TellsWhereGlfwCameFrom takes the GLFW package away.
        for (const auto &[key, value] : changes) entries[key] = value;
        std::string text = "# This is the CMakeCache file.\n//Path to a program.\n";
        for (const auto &[key, value] : entries) text += key + "=" + value + "\n";
        // The file is written anew from the defaults at each call. Changes of an earlier call do
        // not add up, so a test that needs several must pass them together.
        write_all(work_ / "build" / "CMakeCache.txt", text);
    }

    // The common ground of the cases about a program that ran: display :5, a user's display and no
    // checks, with env, screen_error and the interruption left unset. The recorded logs name
    // displays of their own, such as :181, so a cause that names :5 shows that it took the display
    // from here and not from the log.
    ReportInput run_of(const std::string &log, Exit exit) const
    {
        ReportInput input;
        input.build_dir = work_ / "build";
        input.log = fixtures / "logs" / log;
        input.exit = exit;
        input.json = work_ / "report.json";
        input.display = ":5";
        return input;
    }

    // Calls write_report() once and collects its three results. It reads input.json back without
    // asking whether the write worked, so tests of a failing write call write_report() themselves.
    Written report(const ReportInput &input, Probe &probe) const
    {
        std::ostringstream out;
        const int status = write_report(input, out, probe);
        return {status, out.str(), read_all(input.json)};
    }

    // The test's own folder: it holds build/CMakeCache.txt from SetUp() on and, after run_of(),
    // the report as report.json. It is removed with all its content in TearDown().
    fs::path work_;
};

// --- a program that ran -----------------------------------------------------------

struct RunCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits and underscores: GoogleTest accepts nothing else there.
    const char *name;
    const char *log;
    // The flag says whether a signal ended the program, and the number is then that signal's;
    // otherwise it is the exit status. Exit{true, SIGKILL} is thus told as status 137, which is
    // 128 + 9.
    Exit exit;
    // Runs after run_of() has filled the input, so it can take back a default as well as add to
    // it: clear the display, reset the exit, replace the checks.
    std::function<void(ReportInput &, FakeProbe &)> given;  // what else the case sets
    // The status line and the cause are compared as whole lines, so a changed word in the driver
    // needs the same change here. The id is looked for in the JSON and also ties the case to a row
    // of the table of causes.
    std::string status_line, cause_id, cause;
    // Both lists must match in order and in number. An empty logged list states that the report
    // quotes no log line, not that the case leaves the matter open.
    std::vector<std::string> remedies, logged;
};

const char *const virtual_remedy = "or run on a private virtual display: scripts/run --virtual-display";
// A std::string, unlike most of its neighbours, because some cases add an ending with "+", which
// two char pointers do not allow. The cases without an ending show that the words stop here when
// nothing is wrong with the socket.
const std::string wayland_cause = "only a Wayland display is set (WAYLAND_DISPLAY=wayland-tolvane, no DISPLAY), and this "
                                  "build draws through X11 alone: its GLFW is built without Wayland";
const char *const start_xwayland = "start the session with Xwayland (weston: --xwayland; GNOME and KDE start it "
                                   "themselves), which sets DISPLAY, then run again there";
// This line and the next two are whole lines of the recorded logs, as the report quotes them under
// "logged". They must stay byte for byte what the fixtures hold.
const char *const wayland_line = "WARNING: GLFW: Error: 65550 Description: X11: The DISPLAY environment variable is missing";
const char *const context_line = "WARNING: GLFW: Error: 65543 Description: GLX: Failed to create context: GLXBadFBConfig";
const char *const glx_line = "WARNING: GLFW: Error: 65542 Description: GLX: GLX extension not found";
// Kept apart from software_remedy because the two do not go together in every case: where the
// software renderer already runs, this one stands alone.
const char *const vm_remedy =
    "in a virtual machine, turn on its 3D acceleration; on real hardware, install the GPU vendor's OpenGL driver";
const char *const software_remedy =
    "or use Mesa's software renderer, which offers OpenGL 4.5: LIBGL_ALWAYS_SOFTWARE=1 scripts/run";
// Offered in place of the LIBGL_ALWAYS_SOFTWARE remedy when the log or the probe tells of Windows.
// "<preset>" is printed as it stands, since the report leaves it to the reader to fill in.
const char *const windows_mesa_remedy =
    "or use Mesa's software OpenGL: put its opengl32.dll beside tolvane.exe "
    "(cmake -DDEST=build/<preset> -P tests/windows-exe/fetch-mesa.cmake fetches it)";
// The first remedy where the screen was not seen and the program had to be stopped. Where the
// program ended by itself, the cases expect a remedy about its end instead.
const char *const look_remedy = "look for WARNING and ERROR lines in the log (a shader or the font failing to load)";

// A Wayland session's variables, with the compositor's socket in the state given.
std::function<void(ReportInput &, FakeProbe &)> wayland(SocketState socket, std::vector<std::string> running = {},
                                                        std::set<std::string> xwaylands = {}, std::string own = {})
{
    // Captures by value: the table is built before main() and the function runs much later, when
    // the parameters are long gone.
    return [=](ReportInput &input, FakeProbe &probe) {
        // run_of() has set :5, and a case with an X display would not reach the Wayland cause at
        // all.
        input.display.clear();
        input.env["WAYLAND_DISPLAY"] = "wayland-tolvane";
        // Together with the name above this gives the socket's path,
        // /run/user/1234/wayland-tolvane, which the causes quote when the socket is missing or
        // silent.
        input.env["XDG_RUNTIME_DIR"] = "/run/user/1234";
        input.running_displays = running;
        // The display of the user's own session, empty where none is known. When it is set, the
        // remedy names it alone: with :0 and :1 both Xwayland and :1 one's own, it says DISPLAY=:1
        // and does not list the two.
        input.session_display = own;
        probe.socket = socket;
        probe.xwaylands = xwaylands;
    };
}

std::function<void(ReportInput &, FakeProbe &)> env(const std::string &name, const std::string &value)
{
    // Sets one variable for the program and leaves the display :5 as it was. Captured by value for
    // the same reason as in wayland().
    return [=](ReportInput &input, FakeProbe &) { input.env[name] = value; };
}

// Read once, before main(), and shared by the two cases that tell OpenGL 3.0. It needs fixtures to
// be initialised already, so it must stay below it.
const std::string glx_30 = read_all(fixtures / "probe" / "glxinfo-3.0.txt");
const auto nothing = [](ReportInput &, FakeProbe &) {};
// An ordinary exit with status 1, not a signal. It is the end of most cases that fail before the
// window opens, and not_confirmed is the status line that goes with it.
const Exit failed{false, 1};
const std::string not_confirmed = "tolvane: NOT CONFIRMED; exit status 1";


// A confirm whose one check (of ID) failed with CAUSE, the program stopped
// by the run when STOPPED says how.
std::function<void(ReportInput &, FakeProbe &)> check_failed(const char *id, const char *name, const std::string &figure,
                                                             const char *cause, const char *stopped = "")
{
    // The passed check in front shows that the report looks for the one that failed rather than
    // taking the first. Of the strings, cause decides which row of the table is told, while figure
    // is quoted in its words; name is needed in the cause only for check-failed, which says which
    // check it was.
    return [=](ReportInput &input, FakeProbe &) {
        input.checks = {{"screen", "the screen (compared whole)", Check::Result::passed, "every pixel", ""},
                        {id, name, Check::Result::failed, figure, cause}};
        // Empty means the run did not have to stop the program. With "SIGTERM" the status line
        // adds "sent by scripts/run to stop it", so that the signal is not mistaken for a crash of
        // the program.
        input.stopped = stopped;
    };
}

// Each row runs as a test of its own, and the same test body serves all: it expects status 1 and
// the verdict "not confirmed", so a run that is confirmed cannot be a row. CauseTable reads the
// ids too, so taking out the last case of a cause fails there. Many rows share crash.log, a log
// without a display error, where the cause has to come from the exit, the probe or the input.
const RunCase run_cases[] = {
    {"no_display", "no-display.log", failed, [](ReportInput &input, FakeProbe &) { input.display.clear(); },
     not_confirmed, "no-display", "no display was set: neither DISPLAY nor WAYLAND_DISPLAY is in the environment",
     {"set DISPLAY to the X display you want the window on, e.g. DISPLAY=:0 scripts/run",
      "or leave DISPLAY unset: scripts/run then uses a private virtual display"},
     {wayland_line}},
    {"no_display_beside_ten_servers", "no-display.log", failed,
     [](ReportInput &input, FakeProbe &) {
         // Without this the display :5 of run_of() would stay, and the cause would be about that
         // display.
         input.display.clear();
         // Ten servers, two more than the remedy lists by name: it gives :0 to :7 and then "and 2
         // more". A ninth name in the list or a wrong count shows up in the expected words.
         input.running_displays = {":0", ":1", ":2", ":3", ":4", ":5", ":6", ":7", ":8", ":9"};
     },
     not_confirmed, "no-display", "no display was set: neither DISPLAY nor WAYLAND_DISPLAY is in the environment",
     {"to put the window on a display, one of the X servers running here (:0, :1, :2, :3, :4, :5, :6, :7 and 2 more): "
      "DISPLAY=:N scripts/run",
      "or leave DISPLAY unset: scripts/run then uses a private virtual display"},
     {wayland_line}},
    {"no_display_beside_own_server", "no-display.log", failed,
     [](ReportInput &input, FakeProbe &) {
         input.display.clear();
         input.running_displays = {":0", ":3"};
         // One of the two running servers is the user's own, so the remedy names :3 outright
         // instead of offering the list with DISPLAY=:N.
         input.session_display = ":3";
     },
     not_confirmed, "no-display", "no display was set: neither DISPLAY nor WAYLAND_DISPLAY is in the environment",
     {"to put the window on a display: DISPLAY=:3 scripts/run (:3 is your own display)",
      "or leave DISPLAY unset: scripts/run then uses a private virtual display"},
     {wayland_line}},
    {"wayland_only", "wayland.log", failed, wayland(SocketState::answers), not_confirmed, "wayland-only", wayland_cause,
     {start_xwayland, virtual_remedy}, {wayland_line}},
    // No compositor at all, and only Xvfb servers here: none of them is the session's Xwayland.
    {"wayland_without_socket_beside_xvfb", "wayland.log", failed, wayland(SocketState::missing, {":93", ":100"}),
     not_confirmed, "wayland-only",
     wayland_cause + "; nor does that display run: there is no such socket /run/user/1234/wayland-tolvane",
     {"to put the window on a display, one of the X servers running here (:93, :100): DISPLAY=:N scripts/run",
      virtual_remedy},
     {wayland_line}},
    {"wayland_silent_beside_xwayland", "wayland.log", failed, wayland(SocketState::silent, {":0", ":93"}, {":0"}),
     not_confirmed, "wayland-only",
     wayland_cause +
         "; nor does that display answer: its socket /run/user/1234/wayland-tolvane is there but nothing answers on it",
     {"put the window on the session's Xwayland: DISPLAY=:0 scripts/run", virtual_remedy}, {wayland_line}},
    {"wayland_beside_own_xwayland", "wayland.log", failed, wayland(SocketState::answers, {":0", ":1"}, {":0", ":1"}, ":1"),
     not_confirmed, "wayland-only", wayland_cause,
     {"put the window on the session's Xwayland: DISPLAY=:1 scripts/run (:1 is your own display)", virtual_remedy},
     {wayland_line}},
    {"wayland_beside_two_xwaylands", "wayland.log", failed,
     wayland(SocketState::answers, {":0", ":1", ":93"}, {":0", ":1"}), not_confirmed, "wayland-only", wayland_cause,
     {"put the window on the session's Xwayland, one of the Xwayland servers running here (:0, :1): DISPLAY=:N scripts/run",
      virtual_remedy},
     {wayland_line}},
    {"wayland_own_display_is_xvfb", "wayland.log", failed, wayland(SocketState::answers, {":93"}, {}, ":93"),
     not_confirmed, "wayland-only", wayland_cause,
     {"to put the window on a display: DISPLAY=:93 scripts/run (:93 is your own display)", virtual_remedy},
     {wayland_line}},
    {"wayland_socket_by_path", "wayland.log", failed,
     [](ReportInput &input, FakeProbe &probe) {
         input.display.clear();
         // An absolute path is the socket itself: it is not put behind XDG_RUNTIME_DIR. That
         // variable is not set here, and the cause must still name the path rather than complain
         // about the folder.
         input.env["WAYLAND_DISPLAY"] = "/tmp/w/wayland-9";
         probe.socket = SocketState::missing;
     },
     not_confirmed, "wayland-only",
     "only a Wayland display is set (WAYLAND_DISPLAY=/tmp/w/wayland-9, no DISPLAY), and this build draws through X11 "
     "alone: its GLFW is built without Wayland; nor does that display run: there is no such socket /tmp/w/wayland-9",
     {start_xwayland, virtual_remedy}, {wayland_line}},
    {"wayland_without_runtime_dir", "wayland.log", failed,
     [](ReportInput &input, FakeProbe &) {
         input.display.clear();
         // A bare name with no XDG_RUNTIME_DIR gives no path to ask about. The fake's socket would
         // answer, yet the cause says the display cannot be reached, so that answer must not be
         // used here.
         input.env["WAYLAND_DISPLAY"] = "wayland-tolvane";
     },
     not_confirmed, "wayland-only",
     wayland_cause + "; nor can that display be reached: XDG_RUNTIME_DIR, the folder of its socket, is not set",
     {start_xwayland, virtual_remedy}, {wayland_line}},
    {"display_lost", "lost.log", failed, nothing, not_confirmed, "display-lost",
     "the connection to the display :5 was lost while the window was open: its X server ended, or the connection to it broke",
     {"check that the X server on :5 still runs (a closed session, a restarted server, a dropped ssh -X connection), "
      "then run again",
      virtual_remedy},
     {"X connection to :181 broken (explicit kill or server shutdown)."}},
    // No --display: the environment's DISPLAY is the display the causes name.
    {"display_lost_from_environment", "lost.log", failed,
     [](ReportInput &input, FakeProbe &) {
         input.display.clear();
         // Neither :5 nor the log's :181 may appear in the words about the display: with no
         // display given, the one in the program's environment counts.
         input.env["DISPLAY"] = ":7";
     },
     not_confirmed, "display-lost",
     "the connection to the display :7 was lost while the window was open: its X server ended, or the connection to it broke",
     {"check that the X server on :7 still runs (a closed session, a restarted server, a dropped ssh -X connection), "
      "then run again",
      virtual_remedy},
     {"X connection to :181 broken (explicit kill or server shutdown)."}},
    {"display_refused", "refused.log", failed, nothing, not_confirmed, "display-refused",
     "the X server on :5 refused the connection: this user is not authorised there",
     {"point XAUTHORITY at the session's cookie file (often ~/.Xauthority, or under /run/user/1234); over ssh, ssh -X "
      "sets it up",
      "or, from inside that session, let this user in: xhost +SI:localuser:tester", virtual_remedy},
     {"Authorization required, but no authorization protocol specified"}},
    {"display_unavailable", "no-server.log", failed, nothing, not_confirmed, "display-unavailable",
     "the display :5 cannot be opened: no X server answers there",
     {"check that an X server runs on :5 and that DISPLAY names it (a typo, a closed session, an ssh login without -X)",
      virtual_remedy},
     {"WARNING: GLFW: Error: 65550 Description: X11: Failed to open display :187"}},
    // The log says nothing of the display; glxinfo finds none there.
    {"display_unavailable_to_glxinfo", "crash.log", failed,
     [](ReportInput &, FakeProbe &probe) { probe.glx = "name of display: :5\nError: unable to open display :5\n"; },
     not_confirmed, "display-unavailable", "the display :5 cannot be opened: no X server answers there",
     {"check that an X server runs on :5 and that DISPLAY names it (a typo, a closed session, an ssh login without -X)",
      virtual_remedy},
     {}},
    {"display_depth", "depth8.log", failed, [](ReportInput &, FakeProbe &probe) { probe.depth = 8; }, not_confirmed,
     "display-depth",
     "the display :5 has 8-bit colour (its root window's depth, from xdpyinfo), for which its X server offers no OpenGL",
     {"give the X server 24-bit colour (Xvfb: -screen 0 1280x1024x24; Xorg: DefaultDepth 24)",
      "or run on a private virtual display, which has 24-bit colour: scripts/run --virtual-display"},
     {glx_line}},
    {"no_glx", "noglx.log", failed, nothing, not_confirmed, "no-glx",
     "the display :5 offers no OpenGL: its X server has no GLX extension",
     {"enable GLX in the X server (Xorg: the glx module; Xvfb: leave out '-extension GLX') and install the OpenGL "
      "driver (Debian: libgl1-mesa-dri)",
      "or run on a private virtual display, which has GLX: scripts/run --virtual-display"},
     {glx_line}},
    {"no_glx_depth_unknown", "noglx.log", failed, [](ReportInput &, FakeProbe &probe) { probe.depth.reset(); },
     not_confirmed, "no-glx", "the display :5 offers no OpenGL: its X server has no GLX extension",
     {"enable GLX in the X server (Xorg: the glx module; Xvfb: leave out '-extension GLX') with 24-bit colour, and "
      "install the OpenGL driver (Debian: libgl1-mesa-dri); its colour depth could not be learned: xdpyinfo, from "
      "x11-utils, is not installed",
      "or run on a private virtual display, which has GLX: scripts/run --virtual-display"},
     {glx_line}},
    {"indirect_glx", "indirect.log", failed, env("LIBGL_ALWAYS_INDIRECT", "1"), not_confirmed, "indirect-glx",
     "LIBGL_ALWAYS_INDIRECT=1 is set in the environment: it sends OpenGL through indirect GLX, which offers no OpenGL "
     "3.3 context",
     {"unset it, then run again: env -u LIBGL_ALWAYS_INDIRECT scripts/run"}, {context_line}},
    // Mesa reads "No" as false: not indirect, and glxinfo cannot tell the version.
    {"indirect_glx_off", "indirect.log", failed, env("LIBGL_ALWAYS_INDIRECT", "No"), not_confirmed, "opengl-too-old",
     "OpenGL 3.3 is not offered on :5 (which version is could not be learned: glxinfo is not to be had here)",
     {vm_remedy, software_remedy}, {context_line}},
    {"opengl_capped", "gl30.log", failed,
     [](ReportInput &input, FakeProbe &probe) {
         // The override explains the low version by itself, so the single remedy is to unset it,
         // and the ones about drivers and virtual machines are left out. Without the variable the
         // same glxinfo text gives the virtual machine remedy, as the next case shows.
         input.env["MESA_GL_VERSION_OVERRIDE"] = "3.0";
         probe.glx = glx_30;
     },
     not_confirmed, "opengl-too-old", "OpenGL 3.3 is not offered on :5: it offers OpenGL 3.0 (from glxinfo -B)",
     {"MESA_GL_VERSION_OVERRIDE=3.0 is set in the environment and caps the version: unset it"}, {context_line}},
    // Mesa's software renderer already: telling it to use software changes nothing.
    {"opengl_too_old_in_software", "gl30.log", failed, [](ReportInput &, FakeProbe &probe) { probe.glx = glx_30; },
     not_confirmed, "opengl-too-old", "OpenGL 3.3 is not offered on :5: it offers OpenGL 3.0 (from glxinfo -B)",
     {vm_remedy}, {context_line}},
    {"opengl_version_untold", "gl30.log", failed,
     [](ReportInput &input, FakeProbe &probe) {
         // Software rendering is already on, so the report must not advise it again.
         input.env["LIBGL_ALWAYS_SOFTWARE"] = "true";
         // A version of 0.0 is no version: glxinfo ran and answered, but the report says it could
         // not tell, instead of printing "it offers OpenGL 0.0".
         probe.glx = "name of display: :5\nOpenGL vendor string: Mesa\n    Max core profile version: 0.0\n";
     },
     not_confirmed, "opengl-too-old", "OpenGL 3.3 is not offered on :5 (glxinfo -B could not tell which version is)",
     {vm_remedy}, {context_line}},
    // Windows: WGL's words, a log with CR LF line ends, no display name, no glxinfo.
    // A Windows program: GLFW's words are WGL's, and the remedies are Windows'.
    {"opengl_too_old_on_wgl", "wgl30.log", failed, [](ReportInput &input, FakeProbe &) { input.display.clear(); },
     not_confirmed, "opengl-too-old",
     "OpenGL 3.3 is not offered here: the graphics driver refused an OpenGL 3.3 context through WGL",
     {"install or update the GPU vendor's graphics driver; in a virtual machine, turn on its 3D acceleration",
      windows_mesa_remedy},
     {"WARNING: GLFW: Error: 65543 Description: WGL: Failed to create OpenGL context"}},
    {"no_pixel_format_on_wgl", "wgl-no-pixel-format.log", failed, nothing, not_confirmed, "no-opengl",
     "Windows offers no usable OpenGL here: WGL found no OpenGL pixel format for the window, as where the graphics "
     "driver brings no OpenGL (Windows' own display driver, most virtual machines and remote desktop sessions)",
     {"install the GPU vendor's graphics driver (NVIDIA, AMD, Intel), which brings OpenGL",
      "in a virtual machine, turn on its 3D acceleration; over Remote Desktop, run it on the machine's own desktop",
      windows_mesa_remedy},
     {"WARNING: GLFW: Error: 65544 Description: WGL: Failed to set pixel format for dummy context: Invalid window "
      "handle. "}},
    // A session without an interactive desktop (a service, a task run whether
    // the user is logged on or not): GLFW's words when it cannot make its
    // hidden helper window, as win32_init.c of raylib 6.0's GLFW writes them.
    {"no_desktop_on_windows", "no-desktop.log", failed, [](ReportInput &input, FakeProbe &) { input.display.clear(); },
     not_confirmed, "no-desktop",
     "no window could be created: this session has no interactive desktop (a service, a scheduled task run whether the "
     "user is logged on or not, or a session without a desktop)",
     {"run it from a desktop session of the user who is logged on"},
     {"WARNING: GLFW: Error: 65544 Description: Win32: Failed to create helper window: Access is denied. "}},
    // A crash once the window was open (the log got past it): NTSTATUS words.
    // The status as the Windows driver reads it, into a 32-bit long.
    {"access_violation_on_windows", "crash.log", Exit{false, -1073741819L}, nothing,
     "tolvane: NOT CONFIRMED; exit status 0xC0000005", "crashed",
     "tolvane ended with status 0xC0000005 (an access violation: it crashed)",
     {"a crash: the last lines of the log show how far it got; start build\\<preset>\\tolvane.exe under the "
      "debugger (Visual Studio: F5) for the place"},
     {}},
    // Before the library's first line: a DLL the loader did not find.
    {"dll_not_found_on_windows", "empty.log", Exit{false, 0xC0000135L}, nothing,
     "tolvane: NOT CONFIRMED; exit status 0xC0000135", "crashed",
     "tolvane ended with status 0xC0000135 (a DLL it needs was not found) before its window opened",
     {"put the DLLs the program was linked with (a shared raylib: libraylib.dll, glfw3.dll) beside tolvane.exe or on "
      "PATH, or build against a static raylib"},
     {}},
    // raylib.h of 6.0 (the cache's) with a 5.5 library, which logs its own release.
    {"raylib_mixed", "raylib-5.5.log", Exit{false, 0}, nothing, "tolvane: NOT CONFIRMED; exit status 0", "raylib-mixed",
     "tolvane was compiled with raylib.h of raylib 6.0.0 (its path not known) and linked with the library of raylib "
     "5.5, which logged \"Initializing raylib 5.5\": two releases mixed",
     {"use the raylib.h and the library of one release, from one folder: point raylib_ROOT at it "
               "(-Draylib_ROOT=<folder>), configure again and rebuild"},
     {"INFO: Initializing raylib 5.5"}},
    // A shared raylib the loader does not know: exit 127 before main.
    {"shared_library_not_found", "loader.log", Exit{false, 127}, nothing, "tolvane: NOT CONFIRMED; exit status 127",
     "shared-library-not-found",
     "tolvane did not start (exit status 127): the loader found no libraylib.so.600, a shared library it was linked "
     "with (raylib)",
     {"add <its folder> to a file in /etc/ld.so.conf.d and run sudo ldconfig, or start it with "
      "LD_LIBRARY_PATH=<its folder>, or build against the static libraylib.a"},
     {"/home/user/tolvane/build/linux/tolvane: error while loading shared libraries: libraylib.so.600: cannot open "
      "shared object file: No such file or directory"}},
    {"crash", "crash.log", Exit{true, SIGSEGV}, nothing, "tolvane: NOT CONFIRMED; exit status 139 (SIGSEGV)", "signal",
     "tolvane died of the signal SIGSEGV (exit status 139)",
     {"a crash: the last lines of the log show how far it got; run build/linux/tolvane under gdb for a backtrace"}, {}},
    {"crash_on_bus_error", "crash.log", Exit{true, SIGBUS}, nothing,
     "tolvane: NOT CONFIRMED; exit status " + std::to_string(128 + SIGBUS) + " (SIGBUS)", "signal",
     "tolvane died of the signal SIGBUS (exit status " + std::to_string(128 + SIGBUS) + ")",
     {"a crash: the last lines of the log show how far it got; run build/linux/tolvane under gdb for a backtrace"}, {}},
    {"killed", "crash.log", Exit{true, SIGKILL}, nothing, "tolvane: NOT CONFIRMED; exit status 137 (SIGKILL)", "signal",
     "tolvane died of the signal SIGKILL (exit status 137)",
     {"something outside the program ended it (a kill, the session closing): run again"}, {}},
    {"interrupted", "crash.log", Exit{true, SIGTERM},
     [](ReportInput &input, FakeProbe &) {
         // Two signals that must not be mixed up: SIGINT reached the run, SIGTERM is what the run
         // then sent to the program. The status 143 is 128 + 15, the second one, while the cause
         // begins with the first.
         input.interrupted = "SIGINT";
         input.stopped = "SIGTERM";
     },
     "tolvane: NOT CONFIRMED; exit status 143 (SIGTERM, sent by scripts/run to stop it)", "interrupted",
     "the run was interrupted by SIGINT (Ctrl-C) before tolvane ended: scripts/run stopped it with SIGTERM",
     {"run again, and close the window with ESC or its close control"}, {}},
    {"interrupted_by_hangup", "crash.log", Exit{true, SIGHUP},
     [](ReportInput &input, FakeProbe &) { input.interrupted = "SIGHUP"; },
     "tolvane: NOT CONFIRMED; exit status 129 (SIGHUP)", "interrupted",
     "the run was interrupted by SIGHUP (its terminal closed) before tolvane ended",
     {"run again, and close the window with ESC or its close control"}, {}},
    // Interrupted after the build, before the driver started the program.
    {"interrupted_before_start", "crash.log", Exit{false, 0},
     [](ReportInput &input, FakeProbe &) {
         // Takes back the exit the row gives, since the field has to be filled with something. No
         // exit at all means the program was never started, and the status line says so instead of
         // giving a status.
         input.exit.reset();
         input.interrupted = "SIGTERM";
     },
     "tolvane: NOT CONFIRMED; the program was not started", "interrupted",
     "the run was interrupted by SIGTERM before tolvane started",
     {"run again, and close the window with ESC or its close control"}, {}},
    {"screen_differs", "crash.log", Exit{true, SIGTERM},
     [](ReportInput &input, FakeProbe &) {
         // The cause drops the tool's name in front and the line end, while the quoted line keeps
         // the name: "52 pixels differ from the reference" in the one, "tolvane-xdrive: 52 pixels
         // differ from the reference" in the other.
         input.screen_error = "tolvane-xdrive: 52 pixels differ from the reference\n";
         input.stopped = "SIGTERM";
     },
     "tolvane: NOT CONFIRMED; exit status 143 (SIGTERM, sent by scripts/run to stop it)", "screen-not-shown",
     "the confirmation screen was not seen: 52 pixels differ from the reference; scripts/run then stopped tolvane with SIGTERM",
     {look_remedy}, {"tolvane-xdrive: 52 pixels differ from the reference"}},
    // The driver saves the picture once it has seen the screen: a full disk
    // then is not a screen unseen.
    {"picture_not_saved", "crash.log", Exit{true, SIGTERM},
     [](ReportInput &input, FakeProbe &) {
         // This text comes through the same field as a screen that was not seen, so the report has
         // to tell the two apart by its words. The cause then says that the screen was seen and
         // that only its picture is lacking.
         input.screen_error = "tolvane-drive: cannot write /r/confirmation.png: the disk that holds it is full (No space "
                              "left on device; 0 KiB free)";
         input.stopped = "SIGTERM";
         input.json = "/r/report.json";
     },
     "tolvane: NOT CONFIRMED; exit status 143 (SIGTERM, sent by scripts/run to stop it)", "picture-not-saved",
     "the confirmation screen was seen, but its picture could not be saved: cannot write /r/confirmation.png: the disk "
     "that holds it is full (No space left on device; 0 KiB free); scripts/run then stopped tolvane with SIGTERM",
     {"free some space on the disk that holds /r, then run again"},
     {"tolvane-drive: cannot write /r/confirmation.png: the disk that holds it is full (No space left on device; 0 KiB free)"}},
    // The renderer is not known from this log: Mesa's software one is worth a try.
    {"screen_never_shown", "warnings.log", Exit{true, SIGTERM},
     [](ReportInput &input, FakeProbe &) {
         // Of the two lines only the last is the reason: the cause and the quoted line both leave
         // "waiting" out.
         input.screen_error = "tolvane-drive: waiting\ntolvane-drive: no window titled \"Quenwick Build Confirmation\" within 30 s";
         input.stopped = "SIGTERM";
     },
     "tolvane: NOT CONFIRMED; exit status 143 (SIGTERM, sent by scripts/run to stop it)", "screen-not-shown",
     "the confirmation screen was not seen: no window titled \"Quenwick Build Confirmation\" within 30 s; scripts/run "
     "then stopped tolvane with SIGTERM",
     {look_remedy, "try Mesa's software renderer: LIBGL_ALWAYS_SOFTWARE=1 scripts/run"},
     {"tolvane-drive: no window titled \"Quenwick Build Confirmation\" within 30 s"}},
    // On Windows, where the log need not name WGL: Mesa's opengl32.dll, not
    // a Linux remedy.
    {"screen_never_shown_on_windows", "warnings.log", Exit{false, 1},
     [](ReportInput &input, FakeProbe &probe) {
         input.screen_error = "tolvane-drive: no window titled \"Quenwick Build Confirmation\" within 30 s";
         // Not a signal's name, and the expected words leave it out: neither the status line nor
         // the cause says how the program was stopped, unlike the SIGTERM cases.
         input.stopped = "TerminateJobObject";
         // What turns the advice to Windows here: the log is the one of the Linux case above and
         // does not name WGL, so the report must ask the probe.
         probe.windows = true;
     },
     "tolvane: NOT CONFIRMED; exit status 1", "screen-not-shown",
     "the confirmation screen was not seen: no window titled \"Quenwick Build Confirmation\" within 30 s",
     {look_remedy, "or use Mesa's software OpenGL: put its opengl32.dll beside tolvane.exe (cmake -DDEST=build/<preset> "
                   "-P tests/windows-exe/fetch-mesa.cmake fetches it)"},
     {"tolvane-drive: no window titled \"Quenwick Build Confirmation\" within 30 s"}},
    {"ended_before_screen", "crash.log", Exit{false, 0},
     [](ReportInput &input, FakeProbe &) {
         // With no stop set and status 0, the program left by itself. The remedy therefore speaks
         // of its early end instead of sending the reader to look for shader warnings.
         input.screen_error = "the program ended before a window titled \"Quenwick Build Confirmation\" appeared";
     },
     "tolvane: NOT CONFIRMED; exit status 0", "screen-not-shown",
     "the confirmation screen was not seen: the program ended before a window titled \"Quenwick Build Confirmation\" appeared",
     {"tolvane ended by itself with status 0 before its screen was seen, though it runs until its window is closed: the "
      "end of the log shows how far it got"},
     {"the program ended before a window titled \"Quenwick Build Confirmation\" appeared"}},
    {"watcher_said_nothing", "crash.log", Exit{false, 0}, [](ReportInput &input, FakeProbe &) { input.screen_error = ""; },
     "tolvane: NOT CONFIRMED; exit status 0", "screen-not-shown",
     "the confirmation screen was not seen: the driver ended without saying why",
     {"tolvane ended by itself with status 0 before its screen was seen, though it runs until its window is closed: the "
      "end of the log shows how far it got"},
     {}},
    {"display_silent", "crash.log", Exit{}, [](ReportInput &input, FakeProbe &) {
         // The program is never started against a server that does not answer, because it would
         // wait for ever. So there is no exit status, and display_silent alone decides the cause:
         // the screen_error below is only quoted.
         input.exit.reset();
         input.display_silent = true;
         input.screen_error = "the X display :5 accepted the connection but did not answer within 10 s";
     },
     "tolvane: NOT CONFIRMED; the program was not started", "display-silent",
     "the X server on :5 accepts connections but never answers: tolvane was not started, as it would wait for that "
     "server for ever",
     {"check the X server on :5 (a stopped or hung server takes connections and never answers): restart it, then run again",
      virtual_remedy},
     {"the X display :5 accepted the connection but did not answer within 10 s"}},
    // The checks of a confirm that saw the screen, each failure told by what was seen.
    {"other_title", "empty.log", Exit{true, SIGTERM},
     check_failed("window", "one window, its title, size and place",
                  "the program's window is titled \"Quenwick Build Confirmation \", not \"Quenwick Build Confirmation\" (for 3 s)",
                  "other-title", "SIGTERM"),
     "tolvane: NOT CONFIRMED; exit status 143 (SIGTERM, sent by scripts/run to stop it)", "other-title",
     "the program's window is titled \"Quenwick Build Confirmation \", not \"Quenwick Build Confirmation\" (for 3 s); "
     "scripts/run then stopped it with SIGTERM",
     {"give InitWindow the title \"Quenwick Build Confirmation\" exactly (letters, case and blanks)"}, {}},
    {"hang_after_escape", "empty.log", Exit{true, SIGTERM},
     check_failed("escape", "ESC closing the window", "the program still ran 10 s after ESC and was stopped with SIGTERM",
                  "hang-after-escape", "SIGTERM"),
     "tolvane: NOT CONFIRMED; exit status 143 (SIGTERM, sent by scripts/run to stop it)", "hang-after-escape",
     "tolvane showed its screen, then hung after ESC: the program still ran 10 s after ESC and was stopped with SIGTERM",
     {"the last lines of the log show how far closing got; the program's loop must end when WindowShouldClose() says so "
      "(ESC or the close control), then call CloseWindow() and return 0 from main"},
     {}},
    {"escape_ignored", "empty.log", Exit{false, 0},
     check_failed("escape", "ESC closing the window",
                  "ESC did not close the window: the program ended by itself 2.1 s after it (status 0), not within 1 s",
                  "escape-ignored"),
     "tolvane: NOT CONFIRMED; exit status 0", "escape-ignored",
     "tolvane showed its screen, but ESC did not close the window: the program ended by itself 2.1 s after it (status 0), "
     "not within 1 s",
     {"the program's loop must end when WindowShouldClose() says so (ESC or the close control), then call CloseWindow() "
      "and return 0 from main"},
     {}},
    {"close_ignored", "empty.log", Exit{false, 0},
     check_failed("close", "the close control (its own start)",
                  "the program still ran 10 s after the close control and was stopped with SIGTERM", "close-ignored"),
     "tolvane: NOT CONFIRMED; exit status 0", "close-ignored",
     "tolvane showed its screen and closed on ESC, but on a start of its own the program still ran 10 s after the close "
     "control and was stopped with SIGTERM",
     {"the program's loop must end when WindowShouldClose() says so (ESC or the close control), then call CloseWindow() "
      "and return 0 from main"},
     {}},
    {"status_after_escape", "empty.log", Exit{false, 3},
     check_failed("exit", "the exit status and closing log sequence", "status 3 after ESC, not 0", "status-after-close"),
     "tolvane: NOT CONFIRMED; exit status 3", "status-after-close",
     "tolvane showed its screen and closed, then ended with status 3 after ESC, not 0",
     {"return 0 from main after CloseWindow(): a closed window is a normal end"}, {}},
    {"ended_by_itself", "empty.log", Exit{false, 0},
     check_failed("window", "one window, its title, size and place",
                  "the program ended by itself (status 0) while its screen was shown", "ended-by-itself"),
     "tolvane: NOT CONFIRMED; exit status 0", "ended-by-itself",
     "tolvane showed its screen, then ended by itself (status 0) while its screen was shown",
     {"tolvane runs until its window is closed: the program's loop must end when WindowShouldClose() says so (ESC or the "
      "close control), then call CloseWindow() and return 0 from main"},
     {}},
    {"left_running", "empty.log", Exit{false, 0},
     check_failed("left-running", "nothing of the program's left running",
                  "sleep (pid 4242) still ran after the program ended (started by it); stopped", "left-running"),
     "tolvane: NOT CONFIRMED; exit status 0", "left-running",
     "tolvane left behind what it started: sleep (pid 4242) still ran after the program ended (started by it); stopped by "
     "scripts/run",
     {"end what the program starts before it returns from main"}, {}},
    {"frame_rate_low", "empty.log", Exit{false, 0},
     check_failed("frame-rate", "the frame rate", "30.0 frames a second over 1 s, outside the bounds 50 to 70", "check-failed"),
     "tolvane: NOT CONFIRMED; exit status 0", "check-failed",
     "tolvane showed its screen, but a check failed: the frame rate: 30.0 frames a second over 1 s, outside the bounds 50 to 70",
     {"the program must draw its screen at 60 frames a second in one window it does not move, log nothing of its own and "
      "set no flag (vsync, multisampling): compare it with src/main.cpp; the log: " + (fixtures / "logs/empty.log").string()},
     {}},
    {"check_not_made", "empty.log", Exit{false, 0},
     [](ReportInput &input, FakeProbe &) {
         // Status 0 and no failed check, and still not confirmed: a check that was not made gives
         // the cause check-not-made, with its name and figure in the words.
         input.checks = {{"screen", "the screen (compared whole)", Check::Result::not_made,
                          "the user's desktop is not watched", ""}};
     },
     "tolvane: NOT CONFIRMED; exit status 0", "check-not-made",
     "tolvane ended with status 0, but not every check could be made: the screen (compared whole): the user's "
     "desktop is not watched",
     {"run where the window can be watched: on an X display (DISPLAY=:N scripts/run), or on a private virtual display: "
      "scripts/run --virtual-display"},
     {}},
    {"check_not_made_on_macos", "empty.log", Exit{false, 0},
     [](ReportInput &input, FakeProbe &probe) {
         // Changes the remedies and not the cause. Where no window can be watched, advice to use
         // an X display would lead nowhere, so the reader is told to look at the window and to
         // confirm on another system.
         probe.watchable = false;
         input.checks = {{"screen", "the screen (compared whole)", Check::Result::not_made,
                          "the window cannot be watched on macOS (there is no window backend for it)", ""}};
     },
     "tolvane: NOT CONFIRMED; exit status 0", "check-not-made",
     "tolvane ended with status 0, but not every check could be made: the screen (compared whole): the window "
     "cannot be watched on macOS (there is no window backend for it)",
     {"this desktop lets no other program see the window, so look at it yourself: it must show the screen of "
      "docs/confirmation.png, and ESC and the close control must each close it",
      "for every check, confirm the same sources on Linux (scripts/run) or Windows (the confirm target)"},
     {}},
    {"unknown", "warnings.log", Exit{false, 3}, nothing, "tolvane: NOT CONFIRMED; exit status 3", "unknown",
     "the cause is not known (exit status 3)", {"read the library's full log: " + (fixtures / "logs/warnings.log").string()},
     {"WARNING: SHADER: [ID 3] Failed to compile fragment shader code", "ERROR: SHADER: compile log follows",
      "WARNING: SHADER: Failed to load default shader"}},
    // A private display where no picture was taken is not confirmed, whatever the status.
    {"virtual_without_picture", "crash.log", Exit{false, 0},
     [](ReportInput &input, FakeProbe &) { input.virtual_display = true; }, "tolvane: NOT CONFIRMED; exit status 0",
     "unknown", "the cause is not known (exit status 0)",
     {"read the library's full log: " + (fixtures / "logs/crash.log").string()}, {}},
};

// Takes the folder and helpers from ReportTest and the row from GoogleTest. Each row gets a new
// object, so nothing a case sets reaches the next.
class RunReport : public ReportTest, public testing::WithParamInterface<RunCase> {};

TEST_P(RunReport, TellsTheCauseAndWhatToDo)
{
    const RunCase &c = GetParam();
    ReportInput input = run_of(c.log, c.exit);
    FakeProbe probe;
    // After run_of() and before report(): the case changes the defaults, and the probe must have
    // its answers before the report asks.
    c.given(input, probe);
    const Written written = report(input, probe);

    EXPECT_EQ(written.status, 1);
    EXPECT_EQ(first_line(written.text), c.status_line);
    // Compared with a list of one, so the report must print exactly one cause, even where several
    // would fit the log.
    EXPECT_EQ(labelled(written.text, "  cause:    "), std::vector<std::string>{c.cause}) << written.text;
    EXPECT_EQ(labelled(written.text, "  remedy:   "), c.remedies) << written.text;
    EXPECT_EQ(labelled(written.text, "  logged:   "), c.logged) << written.text;
    // Turns the expected values into JSON the way the driver does, so that quotes in a window
    // title or a log line are escaped alike on both sides.
    json::Writer w;
    EXPECT_NE(written.json.find("  \"verdict\": \"not confirmed\",\n"), std::string::npos) << written.json;
    // The two blanks in front and the comma with the line end pin a field of the outermost object
    // with its whole value. The "cause" inside an entry of "checks" stands in the middle of its
    // line and does not match.
    EXPECT_NE(written.json.find("  \"cause\": " + w.string(c.cause_id) + ",\n"), std::string::npos) << written.json;
    EXPECT_NE(written.json.find("  \"cause_text\": " + w.string(c.cause) + ",\n"), std::string::npos) << written.json;
    EXPECT_NE(written.json.find("  \"remedies\": " + w.array(c.remedies) + ",\n"), std::string::npos) << written.json;
    EXPECT_NE(written.json.find("  \"logged\": " + w.array(c.logged) + ",\n"), std::string::npos) << written.json;
}

// The names come from the rows, so one case can be run by itself, for example with the filter
// Causes/RunReport.TellsTheCauseAndWhatToDo/no_glx. GoogleTest calls this before main() has
// started the tests, when run_cases above must be complete.
INSTANTIATE_TEST_SUITE_P(Causes, RunReport, testing::ValuesIn(run_cases),
                         [](const testing::TestParamInfo<RunCase> &row) { return std::string(row.param.name); });

// The display is the environment's when none is given, DISPLAY before
// WAYLAND_DISPLAY, in the JSON and in what the probe is asked: the driver's
// own environment as the program's changes left it.
TEST_F(ReportTest, TakesTheDisplayFromTheEnvironment)
{
    // Two layers make up the environment: env is what the driver itself has, changes is what the
    // program was given on top, where nullopt removes a variable. In the third row DISPLAY is :7
    // in the first layer and removed in the second, so wayland-1 is the display.
    const struct {
        std::map<std::string, std::string> env;
        Environment changes;
        std::string name_json;
    } rows[] = {
        {{{"DISPLAY", ":7"}, {"WAYLAND_DISPLAY", "wayland-0"}}, {}, "\":7\""},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, {}, "\"wayland-0\""},
        {{{"DISPLAY", ":7"}}, {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", "wayland-1"}}, "\"wayland-1\""},
        {{}, {}, "null"},
    };
    for (const auto &row : rows) {
        ReportInput input = run_of("crash.log", Exit{false, 2});
        // A display given outright goes before the environment, so the :5 of run_of() has to go.
        input.display.clear();
        input.env = row.changes;
        FakeProbe probe;
        probe.own_env = row.env;
        const Written written = report(input, probe);
        EXPECT_NE(written.json.find("  \"display\": {\"name\": " + row.name_json + ", \"kind\": \"user\"},\n"),
                  std::string::npos)
            << written.json;
        // Checked for the X display only: the first question must already name :7, which shows
        // that the display was worked out before the probe was asked.
        if (row.name_json == "\":7\"") {
            EXPECT_EQ(probe.asked.front(), "glx :7");
        }
    }
}

// The probe is given the program's environment: glxinfo must see the
// variables the program ran with.
TEST_F(ReportTest, AsksTheDisplayWithTheProgramsEnvironment)
{
    ReportInput input = run_of("gl30.log", failed);
    input.env["MESA_GL_VERSION_OVERRIDE"] = "3.0";
    FakeProbe probe;
    report(input, probe);
    // ASSERT, because at() on the next line throws if the variable was not passed on.
    ASSERT_TRUE(probe.glx_env.count("MESA_GL_VERSION_OVERRIDE"));
    EXPECT_EQ(probe.glx_env.at("MESA_GL_VERSION_OVERRIDE"), "3.0");
}

// --- a program that was not built ----------------------------------------------------

struct BuildCase {
    const char *name;
    // The step the scripts were in, which is not always the one the report names: for "build" the
    // log decides between compile, link and plain build, and failed_at holds the outcome.
    const char *step;
    const char *build_log, *classify_log;  // under fixtures/builds; classify_log may be empty
    std::function<void(ReportInput &)> given;
    // Handed to write_cache(), so the keys need their types. An empty map gives the default cache,
    // whose raylib and GLFW lie in the clone's .deps/linux, and that is why many remedies speak of
    // that folder.
    std::map<std::string, std::string> cache;  // changes to the build's cache
    // The heading names the step too, except for an interrupted run, where it names the signal and
    // failed_at keeps the step as it was given.
    std::string heading, cause_id, failed_at, cause;
    std::vector<std::string> remedies;
    std::string error;  // empty: none
};

std::string heading_of(const std::string &step) { return "tolvane: NOT BUILT: the " + step + " step failed, so there is no program to start"; }
const auto as_given = [](ReportInput &) {};
// Removing the build folder is part of the remedy because a variable such as CXXFLAGS is read at
// the first configure and then kept in the cache: unsetting it alone would change nothing.
const char *const settings_remedy =
    "fix or unset those settings (env -u NAME scripts/run runs without one) and remove build/linux, where CMake keeps what "
    "its first configure took from them, then run scripts/run again";
// Where a cause names the free space of the disk the test runs on: any number.
const char *const free_mib = "<free MiB>";
// What to do with a MinGW-w64 raylib that Visual Studio's linker was given.
const std::vector<std::string> mingw_in_msvc_remedies = {
    "use raylib's MSVC release archive (its lib/raylib.lib) with the msvc preset: cmake --preset msvc "
    "-Draylib_ROOT=<its folder>, then build again",
    "or keep the MinGW-w64 library and build with MinGW-w64's g++: the mingw preset"};
// Ends in a blank and in mid-sentence: a row adds "raylib there afresh" or "GLFW there afresh".
// The rows wrap the ending in a std::string because two char pointers cannot be added.
const char *const deps_linux_remedy =
    "remove the damaged install .deps/linux (rm -rf .deps/linux), then run scripts/run again: scripts/bootstrap builds ";

// The logs are recorded output, so no compiler or linker is run. The rows come partly in pairs
// that differ in one thing: the same missing header with raylib in .deps/linux and in /usr/lib,
// the same static link with LDFLAGS set and without. The pair shows that this one thing, and not
// the log, decides the cause or the remedy.
const BuildCase build_cases[] = {
    {"compile_error", "build", "compile-error.log", "", as_given, {}, heading_of("compile"), "compile-error", "compile",
     "src/main.cpp does not compile: line 86: expected ‘;’ before ‘}’ token",
     {"fix line 86 of src/main.cpp (its first error, below), then run scripts/run again"},
     clone + "/src/main.cpp:86:21: error: expected ‘;’ before ‘}’ token"},
    // The user's locale translated the build's words: the cause is told from
    // the same step in the C locale, the error shown is the user's.
    {"compile_error_translated", "build", "compile-error.de.log", "compile-error.log", as_given, {},
     heading_of("compile"), "compile-error", "compile",
     "src/main.cpp does not compile: line 86: expected ‘;’ before ‘}’ token",
     {"fix line 86 of src/main.cpp (its first error, below), then run scripts/run again"},
     "FAILED: CMakeFiles/tolvane.dir/src/main.cpp.o "},
    {"missing_header", "build", "missing-header.log", "", as_given, {}, heading_of("compile"), "missing-header", "compile",
     "the header raylib.h, which src/main.cpp includes, was not found: it belongs to raylib",
     {deps_linux_remedy + std::string("raylib there afresh")},
     clone + "/src/main.cpp:3:10: fatal error: raylib.h: No such file or directory"},
    {"missing_header_of_installed_raylib", "build", "missing-header.log", "", as_given,
     {{"raylib_DIR:PATH", "/usr/lib/cmake/raylib"}}, heading_of("compile"), "missing-header", "compile",
     "the header raylib.h, which src/main.cpp includes, was not found: it belongs to raylib",
     {"reinstall raylib (it was looked for as /usr/lib/cmake/raylib), or remove it so that scripts/bootstrap builds its "
      "own into .deps/linux, then run scripts/run again"},
     clone + "/src/main.cpp:3:10: fatal error: raylib.h: No such file or directory"},
    {"missing_imported_library", "configure", "missing-imported.log", "", as_given, {}, heading_of("configure"),
     "missing-library", "configure",
     "the library .deps/linux/lib/libglfw3.a is missing, which CMake's target glfw of GLFW names",
     {deps_linux_remedy + std::string("GLFW there afresh")},
     "The imported target \"glfw\" references the file \"" + clone + "/.deps/linux/lib/libglfw3.a\""},
    {"missing_linked_library", "build", "missing-lib.log", "", as_given, {}, heading_of("link"), "missing-library", "link",
     "the linker cannot find the library glfw (-lglfw): it belongs to GLFW", {deps_linux_remedy + std::string("GLFW there afresh")},
     "/usr/bin/ld: cannot find -lglfw: No such file or directory"},
    {"link_error_without_glfw", "build", "link-error.log", "", as_given, {}, heading_of("link"), "link-error", "link",
     "the program does not link: 9 symbols are unresolved (glfwGetJoystickName, glfwGetMonitors, glfwGetWindowAttrib, "
     "glfwGetWindowContentScale, glfwGetX11Window, ...), from GLFW",
     {"the raylib found is a static library that needs GLFW beside it, and no GLFW was found: install GLFW where raylib "
      "is (scripts/bootstrap builds both into .deps/linux), then run scripts/run again"},
     "rcore.c:(.text+0x5777): undefined reference to `glfwGetJoystickName'"},
    // raylib's own functions are known from the raylib.h the build found.
    {"link_error_of_other_libraries", "build", "link-other.log", "", as_given,
     {{"raylib_DIR:PATH", (deps / "lib/cmake/raylib").string()}}, heading_of("link"), "link-error", "link",
     "the program does not link: 6 symbols are unresolved (DrawText, InitWindow, XCloseDisplay, XOpenDisplay, dlopen, "
     "...), from raylib, libX11, libdl, OpenGL (libGL)",
     {"link the library that defines them (raylib, libX11, libdl, OpenGL (libGL)): install it, or a raylib built with "
      "it, then run scripts/run again"},
     "main.cpp:(.text.startup+0x2a): undefined reference to `InitWindow'"},
    // Visual Studio's linker, from its documented messages (LNK2038,
    // LNK2019, LNK1107) as Ninja and CMake's vs_link_exe print them: no
    // machine here has it.
    {"msvc_runtime_mismatch", "build", "msvc-runtime-mismatch.log", "", as_given, {}, heading_of("link"),
     "msvc-runtime-mismatch", "link",
     "the program does not link: raylib.lib was built with another C runtime than main.cpp.obj, /MT (MT_StaticRelease) "
     "against /MD (MD_DynamicRelease) (LNK2038): a program takes one runtime",
     {"build raylib with the program's runtime, /MD: raylib's CMake build with -DCMAKE_MSVC_RUNTIME_LIBRARY=MultiThreadedDLL "
      "(CMake's default) and GLFW's USE_MSVC_RUNTIME_LIBRARY_DLL left ON, then build again",
      "or build tolvane with raylib's runtime: -DCMAKE_MSVC_RUNTIME_LIBRARY=MultiThreaded (/MT)"},
     "raylib.lib(rcore.obj) : error LNK2038: mismatch detected for 'RuntimeLibrary': value 'MT_StaticRelease' doesn't "
     "match value 'MD_DynamicRelease' in main.cpp.obj"},
    {"mingw_library_in_msvc", "build", "mingw-library-in-msvc.log", "", as_given, {}, heading_of("link"),
     "mingw-library-in-msvc", "link",
     "the program does not link: libraylib.a is a MinGW-w64 library, which Visual Studio's linker cannot link "
     "(__mingw_vsnprintf, of MinGW-w64's runtime, is unresolved)",
     mingw_in_msvc_remedies,
     "libraylib.a(rcore.c.obj) : error LNK2019: unresolved external symbol __mingw_vsnprintf referenced in function TraceLog"},
    {"mingw_library_unreadable_in_msvc", "build", "mingw-library-unreadable.log", "", as_given, {}, heading_of("link"),
     "mingw-library-in-msvc", "link",
     "the program does not link: C:\\raylib-mingw\\lib\\libraylib.a is a MinGW-w64 library, which Visual Studio's linker "
     "cannot link (it cannot read the file)",
     mingw_in_msvc_remedies,
     "C:\\raylib-mingw\\lib\\libraylib.a : fatal error LNK1107: invalid or corrupt file: cannot read at 0x1F4C6"},
    {"package_not_found", "configure", "could-not-find.log", "", as_given, {}, heading_of("configure"), "missing-library",
     "configure", "CMake could not find X11, which the build needs: it belongs to libX11 (Debian: libx11-dev)",
     {"install it (sudo apt-get install libx11-dev), then run scripts/run again"},
     "  Could NOT find X11 (missing: X11_X11_INCLUDE_PATH X11_X11_LIB)"},
    // CMake writes two blanks after the sentence's full stop.
    {"raylib_not_found", "configure", "raylib-not-found.log", "",
     [](ReportInput &input) { input.source_dir = fixtures / "clone"; }, {}, heading_of("configure"), "raylib-not-found",
     "configure", "no raylib 4.0 or newer was found, and none could be fetched (the log says what was tried)",
     {"run scripts/bootstrap, which builds raylib into .deps/linux, or install raylib yourself, then run scripts/run again"},
     "  raylib 4.0 or newer was not found.  Tried:"},
    {"dependencies", "dependencies", "custom-step.log", "",
     [](ReportInput &input) { input.bootstrap_errors = fixtures / "builds/bootstrap.err"; }, {},
     heading_of("dependencies"), "dependencies", "dependencies",
     "scripts/bootstrap could not put the build's dependencies in place: apt-get update failed: check the machine's apt "
     "sources and network",
     {"do what scripts/bootstrap says above, then run scripts/run again"},
     "bootstrap: error: apt-get update failed: check the machine's apt sources and network"},
    {"dependencies_unexplained", "dependencies", "custom-step.log", "", as_given, {}, heading_of("dependencies"),
     "dependencies", "dependencies",
     "scripts/bootstrap could not put the build's dependencies in place: it ended without saying why",
     {"do what scripts/bootstrap says above, then run scripts/run again"}, ""},
    {"unplaced_failure", "build", "custom-step.log", "", as_given, {}, heading_of("build"), "build-failed", "build",
     "the build step failed: FAILED: notices.stamp ", {"read the build's whole output: " + (fixtures / "builds/custom-step.log").string()},
     "FAILED: notices.stamp "},
    // The user's compiler settings in the environment, which the window
    // driver's build leaves out: the compiler's check at configure, the
    // linker's own words at the link.
    {"settings_compiler_check", "configure", "settings-compiler-check.log", "",
     [](ReportInput &input) { input.env["CXXFLAGS"] = "-fno-such-option"; }, {}, heading_of("configure"), "build-settings",
     "configure", "the compiler cannot build a program with the compiler settings in the environment (CXXFLAGS='-fno-such-option')",
     {settings_remedy}, "c++: error: unrecognized command-line option ‘-fno-such-option’"},
    {"settings_static_link", "build", "settings-static-link.log", "",
     [](ReportInput &input) { input.env["LDFLAGS"] = "-static"; }, {}, heading_of("link"), "build-settings", "link",
     "the program does not link with the compiler settings in the environment (LDFLAGS='-static')", {settings_remedy},
     "/usr/bin/ld: attempted static link of dynamic object `/usr/lib/x86_64-linux-gnu/libSM.so'"},
    // The same link without those settings is no fault of the environment's.
    {"static_link_without_settings", "build", "settings-static-link.log", "", as_given, {}, heading_of("build"), "build-failed",
     "build", "the build step failed: /usr/bin/ld: attempted static link of dynamic object `/usr/lib/x86_64-linux-gnu/libSM.so'",
     {"read the build's whole output: " + (fixtures / "builds/settings-static-link.log").string()},
     "/usr/bin/ld: attempted static link of dynamic object `/usr/lib/x86_64-linux-gnu/libSM.so'"},
    // tolvane-drive confirm, given a program that is not there.
    {"program_missing", "build", "program-missing.log", "", as_given, {}, heading_of("build"), "program-missing", "build",
     "/work/build/tolvane is not there: the program was not built",
     {"build it first (cmake --build --preset <the preset it was configured with>), then confirm it again"}, ""},
    {"interrupted_while_compiling", "build", "compile-error.log", "",
     [](ReportInput &input) { input.interrupted = "SIGTERM"; }, {},
     "tolvane: NOT BUILT: the run was interrupted (SIGTERM), so there is no program to start", "interrupted", "build",
     "the run was interrupted by SIGTERM while it built the program; scripts/run stopped what it had started",
     {"run again: the build goes on where it stopped"}, ""},
    {"interrupted_naming_the_step", "build", "compile-error.log", "",
     [](ReportInput &input) {
         input.interrupted = "SIGHUP";
         // With the step's command known, the cause names it with its pid "and all it started";
         // the interrupted rows that leave this unset get "what it had started" instead.
         input.stopped_step = "cmake --build --preset linux --target tolvane (pid 4242)";
     },
     {}, "tolvane: NOT BUILT: the run was interrupted (SIGHUP), so there is no program to start", "interrupted", "build",
     "the run was interrupted by SIGHUP (its terminal closed) while it built the program; scripts/run stopped cmake "
     "--build --preset linux --target tolvane (pid 4242) and all it started",
     {"run again: the build goes on where it stopped"}, ""},
    {"interrupted_waiting_for_lock", "lock", "custom-step.log", "",
     [](ReportInput &input) { input.interrupted = "SIGINT"; }, {},
     "tolvane: NOT BUILT: the run was interrupted (SIGINT), so there is no program to start", "interrupted", "lock",
     "the run was interrupted by SIGINT (Ctrl-C) while it waited for another run's build; scripts/run stopped what it "
     "had started",
     {"run again: the build goes on where it stopped"}, ""},
    // From the build's words; how much is free there is the disk's own.
    {"disk_full", "build", "disk-full.log", "", [](ReportInput &input) { input.source_dir = input.build_dir.parent_path(); },
     {}, heading_of("build"), "disk-full", "build",
     "the disk that holds build is full (No space left on device): " + std::string(free_mib) +
         " MiB are free there, and the step needs about 3 MiB",
     {"free at least 3 MiB on that disk (df -h build shows what is free), then run scripts/run again"},
     "/usr/bin/ld: final link failed: No space left on device"},
};

// The cause the report gave where its words hold FREE_MIB and it gave a
// number there; else the words expected.
std::string with_free_mib(const std::string &expected, const std::vector<std::string> &given)
{
    // Rows without the mark are handed back unchanged, so the test can call this for all of them.
    const auto mark = expected.find(free_mib);
    if (mark == std::string::npos || given.size() != 1) return expected;
    // The size of the mark is taken through string_view, which counts its characters; sizeof would
    // give the size of the pointer.
    const std::string before = expected.substr(0, mark), after = expected.substr(mark + std::string_view(free_mib).size());
    const std::string &cause = given[0];
    // The length test comes first and asks for at least one character between the two parts.
    // Without it a short cause in which they overlap could pass, and the subtraction in the next
    // statement would wrap around.
    if (cause.size() <= before.size() + after.size() || cause.rfind(before, 0) != 0 || !cause.ends_with(after)) return expected;
    const std::string number = cause.substr(before.size(), cause.size() - before.size() - after.size());
    // For "...: 512 MiB are free there, and the step needs about 3 MiB" the middle is "512", all
    // digits, and the cause as given becomes the expected one. Anything else there returns the
    // words with the mark still in them, so the comparison fails and prints both.
    return number.find_first_not_of("0123456789") == std::string::npos ? cause : expected;
}

class BuildReport : public ReportTest, public testing::WithParamInterface<BuildCase> {};

TEST_P(BuildReport, TellsWhereTheBuildStopped)
{
    const BuildCase &c = GetParam();
    // Replaces the default cache SetUp() wrote, and must come before the report, which reads it
    // from the disk.
    write_cache(c.cache);
    // Starts from an empty input and not from run_of(): a program that was not built has no log,
    // no exit and no display, and the report must manage without them.
    ReportInput input;
    input.build_dir = work_ / "build";
    input.json = work_ / "report.json";
    input.build_step = c.step;
    input.build_log = fixtures / "builds" / c.build_log;
    // Looks at the first character, which is the closing zero for an empty string. Then
    // classify_log stays unset and the build's own log serves for both the cause and the quoted
    // error.
    if (*c.classify_log) input.classify_log = fixtures / "builds" / c.classify_log;
    c.given(input);
    FakeProbe probe;
    const Written written = report(input, probe);
    // Worked out after the report, since the number of free MiB can only be taken from what it
    // printed. The same value is then expected in the JSON, so text and file must agree on it.
    const std::string cause = with_free_mib(c.cause, labelled(written.text, "  cause:    "));

    EXPECT_EQ(written.status, 1);
    EXPECT_EQ(first_line(written.text), c.heading);
    EXPECT_EQ(labelled(written.text, "  cause:    "), std::vector<std::string>{cause}) << written.text;
    EXPECT_EQ(labelled(written.text, "  remedy:   "), c.remedies) << written.text;
    // A row without an error expects no such line at all, not an empty one. The two vectors need
    // the same type for the conditional, hence the full type on the empty one.
    EXPECT_EQ(labelled(written.text, "  error:    "), c.error.empty() ? std::vector<std::string>{} : std::vector{c.error});
    // The path is the default cache's and the version is FakeProbe's answer, so this line is the
    // same for each row. It shows that a failed build still tells which compiler was used.
    EXPECT_EQ(labelled(written.text, "  compiler: "), std::vector<std::string>{"/usr/bin/c++ (c++ (Fixture) 12.2.0)"});
    EXPECT_EQ(labelled(written.text, "  log:      "), std::vector{input.build_log.string()});
    json::Writer w;
    // The two fields are searched as one text, which also fixes their order: a build that failed
    // has no exit status, and null says so.
    EXPECT_NE(written.json.find("  \"verdict\": \"not built\",\n  \"exit_status\": null,\n"), std::string::npos);
    EXPECT_NE(written.json.find("  \"cause\": " + w.string(c.cause_id) + ",\n"), std::string::npos) << written.json;
    EXPECT_NE(written.json.find("  \"cause_text\": " + w.string(cause) + ",\n"), std::string::npos) << written.json;
    EXPECT_NE(written.json.find("  \"remedies\": " + w.array(c.remedies) + ",\n"), std::string::npos) << written.json;
    // string_or_null() writes null for a row whose error is empty, so a reader of the JSON can
    // tell "no error line known" from a line that is empty.
    EXPECT_NE(written.json.find("  \"build\": {\"step\": " + w.string(c.failed_at) + ", \"error\": " +
                                w.string_or_null(c.error) + ", \"log\": " + w.string(input.build_log.string()) + "},\n"),
              std::string::npos)
        << written.json;
}

INSTANTIATE_TEST_SUITE_P(Causes, BuildReport, testing::ValuesIn(build_cases),
                         [](const testing::TestParamInfo<BuildCase> &row) { return std::string(row.param.name); });

// --- the table of causes ------------------------------------------------------------

// Every row of the driver's table of causes is told by a case above, from a
// fixture, and has its entry in docs/setup-report.md, headed by its id; and
// every case and heading names a row.
TEST(CauseTable, EveryCauseHasACaseAndADocEntry)
{
    // Three sets of ids, compared pairwise with the table as the middle: rows against cases and
    // headings, then each of those back against rows. Sets drop the repeats, as several cases may
    // tell one cause.
    std::set<std::string> rows, cased, headed;
    for (const report::Cause &cause : report::causes()) rows.insert(cause.id);
    for (const RunCase &c : run_cases) cased.insert(c.cause_id);
    for (const BuildCase &c : build_cases) cased.insert(c.cause_id);
    std::istringstream doc(read_all(setup_report_doc));
    for (std::string line; std::getline(doc, line);) {
        // Five characters stand before the id and one after it, so "### `signal`", 12 long, gives
        // substr(5, 6), which is "signal". The size test rules out an empty id, and other headings
        // fail the test for the backquotes.
        if (line.rfind("### `", 0) == 0 && line.size() > 6 && line.back() == '`') headed.insert(line.substr(5, line.size() - 6));
    }
    // A wrong path to the document reads as empty text. Stopping here gives that one message
    // instead of a failure for each cause.
    ASSERT_FALSE(headed.empty()) << "no headings read from " << setup_report_doc;
    for (const std::string &id : rows) {
        EXPECT_TRUE(cased.count(id)) << "no case of run_cases or build_cases tells the cause " << id;
        EXPECT_TRUE(headed.count(id)) << setup_report_doc.string() << " has no entry headed ### `" << id << "`";
    }
    // The other direction: catches an id misspelt in a case or left over after a cause was
    // renamed.
    for (const std::string &id : cased) EXPECT_TRUE(rows.count(id)) << "a case tells " << id << ", which is no cause of the table";
    for (const std::string &id : headed) EXPECT_TRUE(rows.count(id)) << "the heading ### `" << id << "` names no cause of the table";
}

// --- a confirmed screen --------------------------------------------------------------

// What the build used, from the cache, the prefix's files and the log, and
// the JSON's fields in their order, as scripts/run's readers parse them.
TEST_F(ReportTest, ConfirmedGivesWhatTheBuildUsed)
{
    const std::string raylib_dir = (deps / "lib/cmake/raylib").string(), glfw_dir = (deps / "lib/cmake/glfw3").string();
    // Points the cache at the fixture prefix, whose files are really there. The GLFW version 3.4.0
    // and the note about Debian's source package are expected from it; the source entry names the
    // same folder, as a real configure would have written it.
    write_cache({{"raylib_DIR:PATH", raylib_dir},
                 {"glfw3_DIR:PATH", glfw_dir},
                 {"TOLVANE_RAYLIB_SOURCE:INTERNAL", "CMake package in " + raylib_dir}});
    ReportInput input = run_of("crash.log", Exit{false, 0});
    // A private display asks for more than a good status: the case virtual_without_picture has
    // status 0 as well and is not confirmed. So the picture named and written below is part of
    // what makes this run pass.
    input.virtual_display = true;
    input.picture = work_ / "confirmation.png";
    input.running_displays = {":0", ":5"};
    input.checks = {{"screen", "the screen (compared whole)", Check::Result::passed, "every pixel", ""},
                    {"frame-rate", "the frame rate", Check::Result::passed, "60.0 frames a second", ""}};
    // Any bytes will do: the report names the picture and does not draw on its content.
    write_all(input.picture, "a picture");
    FakeProbe probe;
    const Written written = report(input, probe);

    const std::string log = (fixtures / "logs/crash.log").string();
    EXPECT_EQ(written.status, 0);
    // The whole text is compared, so a line that is new, lost or moved fails here, even when the
    // tests that look at one label still pass.
    EXPECT_EQ(written.text,
              "tolvane: CONFIRMED: the window opened and showed its screen; exit status 0\n"
              "  compiler: /usr/bin/c++ (c++ (Fixture) 12.2.0)\n"
              "  CMake:    3.25.1\n"
              "  raylib:   6.0.0, CMake package in " + raylib_dir + "\n"
              "  GLFW:     3.4.0, CMake package in " + glfw_dir +
              ", built by scripts/bootstrap from Debian's source package glfw3 3.4-3 trixie\n"
              "  OpenGL:   4.5 (Core Profile) Mesa 22.3.6; GLSL 4.50; llvmpipe (LLVM 15.0.6, 256 bits) by Mesa/X.org\n"
              "  display:  :5, a private virtual X display (Xvfb) of this run\n"
              "  check:    the screen (compared whole): passed (every pixel)\n"
              "  check:    the frame rate: passed (60.0 frames a second)\n"
              "  picture:  " + input.picture.string() + "\n"
              "  log:      " + log + "\n");
    // The file byte for byte, with the fields in order and each on its line. Fields that do not
    // apply are there as null or an empty list rather than left out, so a reader can count on
    // finding them.
    EXPECT_EQ(written.json,
              "{\n"
              "  \"verdict\": \"confirmed\",\n"
              "  \"exit_status\": 0,\n"
              "  \"signal\": null,\n"
              "  \"stopped_by_run\": null,\n"
              "  \"interrupted_by\": null,\n"
              "  \"compiler\": {\"path\": \"/usr/bin/c++\", \"version\": \"c++ (Fixture) 12.2.0\"},\n"
              "  \"cmake_version\": \"3.25.1\",\n"
              "  \"raylib\": {\"version\": \"6.0.0\", \"source\": \"CMake package in " + raylib_dir + "\"},\n"
              "  \"glfw\": {\"version\": \"3.4.0\", \"source\": \"CMake package in " + glfw_dir +
              ", built by scripts/bootstrap from Debian's source package glfw3 3.4-3 trixie\"},\n"
              "  \"opengl\": {\"vendor\": \"Mesa/X.org\", \"renderer\": \"llvmpipe (LLVM 15.0.6, 256 bits)\", "
              "\"version\": \"4.5 (Core Profile) Mesa 22.3.6\", \"glsl\": \"4.50\"},\n"
              "  \"display\": {\"name\": \":5\", \"kind\": \"virtual\"},\n"
              "  \"x_servers\": [\":0\", \":5\"],\n"
              "  \"picture\": \"" + input.picture.string() + "\",\n"
              "  \"log\": \"" + log + "\",\n"
              "  \"cause\": null,\n"
              "  \"cause_text\": null,\n"
              "  \"remedies\": [],\n"
              "  \"build\": null,\n"
              "  \"logged\": [],\n"
              "  \"checks\": [\n"
              "    {\"id\": \"screen\", \"name\": \"the screen (compared whole)\", \"result\": \"passed\", "
              "\"figure\": \"every pixel\", \"cause\": null},\n"
              "    {\"id\": \"frame-rate\", \"name\": \"the frame rate\", \"result\": \"passed\", "
              "\"figure\": \"60.0 frames a second\", \"cause\": null}\n"
              "  ],\n"
              "  \"warnings\": []\n"
              "}\n");
}

// CONFIRMED needs every check passed: one not made (its figure says why)
// is no pass, whatever else held.
TEST_F(ReportTest, ACheckNotMadeIsNeverConfirmed)
{
    // Both results have to spoil a run in which everything else is good: status 0, the screen
    // passed, no error set. The cause is left empty in both rounds, so the verdict rests on the
    // result alone.
    for (const Check::Result result : {Check::Result::not_made, Check::Result::failed}) {
        ReportInput input = run_of("crash.log", Exit{false, 0});
        input.checks = {{"screen", "the screen (compared whole)", Check::Result::passed, "every pixel", ""},
                        {"frame-rate", "the frame rate", result, "it cannot count frames", ""}};
        FakeProbe probe;
        const Written written = report(input, probe);
        EXPECT_EQ(written.status, 1) << result_word(result);
        EXPECT_NE(written.text.find("  check:    the frame rate: " + std::string(result_word(result)) +
                                    " (it cannot count frames)\n"),
                  std::string::npos)
            << written.text;
        // The colon matters: the heading of a confirmed run is "CONFIRMED: the window...", while
        // the other reads "NOT CONFIRMED; exit status", with a semicolon, and does not match.
        EXPECT_EQ(written.text.find("CONFIRMED:"), std::string::npos) << written.text;
    }
}

// GLFW from its CMake package (above), else the shared library the program
// loads, else the copy in a raylib release the build fetched.
TEST_F(ReportTest, TellsWhereGlfwCameFrom)
{
    // An empty package folder takes away the first source of the answer. With the default entry
    // the other two would not be reached.
    write_cache({{"glfw3_DIR:PATH", ""}});
    // Where CMake's FetchContent would put the sources of a raylib it fetched, under the build
    // folder.
    const fs::path header = work_ / "build/_deps/raylib-src/src/external/glfw/include/GLFW/glfw3.h";
    // Ordered by rank: the first row offers both a shared library and a fetched copy and expects
    // the library, the second only the copy, the third neither. The library's version is 3.4, as
    // in its file name, and the copy's 3.4.0, as its header has it.
    const struct {
        std::optional<fs::path> shared;
        bool fetched;
        std::string glfw;
    } rows[] = {
        {fs::path("/usr/lib/x86_64-linux-gnu/libglfw.so.3.4"), true, "3.4, shared library /usr/lib/x86_64-linux-gnu/libglfw.so.3.4"},
        {std::nullopt, true, "3.4.0, the copy inside raylib's release archive"},
        {std::nullopt, false, "unknown"},
    };
    for (const auto &row : rows) {
        // Clears what the row before left. Without it the last row would still find the copied
        // header and not say "unknown".
        fs::remove_all(work_ / "build/_deps");
        if (row.fetched) {
            // copy_file() makes no folders, so the header's have to be there first.
            fs::create_directories(header.parent_path());
            fs::copy_file(fixtures / "fetched/glfw3.h", header);
        }
        FakeProbe probe;
        probe.shared_glfw = row.shared;
        const Written written = report(run_of("crash.log", Exit{false, 0}), probe);
        EXPECT_EQ(labelled(written.text, "  GLFW:     "), std::vector{row.glfw});
    }
}

// The window is 800 × 450: on a smaller screen part of it lies beyond the
// screen's edge, which the report warns of whatever the verdict.
TEST_F(ReportTest, WarnsOfAScreenSmallerThanTheWindow)
{
    // The overhang is counted for each direction by itself. A screen of 320 × 240 lacks 800 - 320
    // = 480 pixels of width and 450 - 240 = 210 of height; 640 × 480 lacks 160 of width and none
    // of height, which the words then leave out. A screen of exactly 800 × 450 is large enough,
    // and an unknown size gives no warning.
    const struct {
        std::optional<ScreenSize> screen;
        std::string warning;  // empty: none
    } rows[] = {
        {ScreenSize{640, 480}, "the window (800 × 450) is larger than the screen of :5 (640 × 480): 160 pixels of its "
                               "width lie beyond the screen, so part of the confirmation screen cannot be seen"},
        {ScreenSize{800, 400}, "the window (800 × 450) is larger than the screen of :5 (800 × 400): 50 pixels of its "
                               "height lie beyond the screen, so part of the confirmation screen cannot be seen"},
        {ScreenSize{320, 240}, "the window (800 × 450) is larger than the screen of :5 (320 × 240): 480 pixels of its "
                               "width and 210 of its height lie beyond the screen, so part of the confirmation screen "
                               "cannot be seen"},
        {ScreenSize{800, 450}, ""},
        {ScreenSize{1280, 1024}, ""},
        {std::nullopt, ""},
    };
    for (const auto &row : rows) {
        FakeProbe probe;
        probe.screen = row.screen;
        const Written written = report(run_of("crash.log", Exit{false, 0}), probe);
        const std::vector<std::string> warnings = row.warning.empty() ? std::vector<std::string>{} : std::vector{row.warning};
        EXPECT_EQ(written.status, 0) << "the verdict stays";
        EXPECT_EQ(labelled(written.text, "  warning:  "), warnings) << written.text;
        // The closing brace in the searched text also states that the warnings are the last field
        // here. A note, where there is one, comes after them, as KeepsEveryByteOfItsValues shows.
        EXPECT_NE(written.json.find("  \"warnings\": " + json::Writer().array(warnings) + "\n}\n"), std::string::npos)
            << written.json;
    }
}

// F12 and Ctrl+F12 save into the start folder only while raylib's
// screenshot path holds it (TOLVANE_RAYLIB_CAPTURE_FOLDER_BYTES, from its
// MAX_FILEPATH_LENGTH): beyond it the report warns, whatever the verdict.
TEST_F(ReportTest, WarnsOfAStartFolderTooLongForTheCaptureKeys)
{
    const std::string short_folder = "/home/user/tolvane/build/run/20261225-101010-abcd";
    // Padded to exactly 250 bytes: short_folder has 49, the slash is one more, and 250 - 49 - 1 =
    // 200 letters fill the rest. The count in the warning relies on it.
    const std::string long_folder = short_folder + "/" + std::string(250 - short_folder.size() - 1, 'a');
    const std::string beyond_256 = ": raylib 6.0.0 (MAX_FILEPATH_LENGTH 256) saves F12's screenshots only in start folders of "
                                   "up to 237 bytes, so F12 and Ctrl+F12 save nothing here; start the program in a shorter "
                                   "folder, or build raylib with -DMAX_FILEPATH_LENGTH=4096";
    // The limit counts as still allowed: 237 bytes give no warning, 238 do. "(null)" is what the
    // log holds when the folder could not be read, so its length is unknown and the warning names
    // work_ instead, where this case's log and report lie. With 4096 the limit is 1005, and the
    // 250 bytes fit.
    const struct {
        std::string logged;         // the working directory the log names
        std::string length, bytes;  // the cache's MAX_FILEPATH_LENGTH and longest start folder
        std::string warning;        // empty: none
    } rows[] = {
        {long_folder, "256", "237", "the start folder " + long_folder + " is 250 bytes long" + beyond_256},
        {short_folder, "256", "237", ""},
        {long_folder.substr(0, 237), "256", "237", ""},
        {long_folder.substr(0, 238), "256", "237",
         "the start folder " + long_folder.substr(0, 238) + " is 238 bytes long" + beyond_256},
        {"(null)", "256", "237", "the start folder " + utf8_of(work_) + " is too long for raylib to read" + beyond_256},
        {long_folder, "4096", "1005", ""},
        {long_folder, "", "", ""},  // a build from before the figure was kept
    };
    for (const auto &row : rows) {
        std::string log = read_all(fixtures / "logs" / "crash.log");
        const std::string key = "Working Directory: " + short_folder;
        // The fixture must hold this folder: if the key were not found, replace() would throw at
        // position npos. Only the folder's name is changed, so the rest of the log still reads as
        // a normal run.
        log.replace(log.find(key), key.size(), "Working Directory: " + row.logged);
        write_all(work_ / "tolvane.log", log);
        // The limit and the figure it comes from are two entries, and the warning quotes both.
        // Empty ones stand for a build that knows neither, about which the report stays silent
        // even for the long folder.
        write_cache({{"TOLVANE_RAYLIB_MAX_FILEPATH_LENGTH:INTERNAL", row.length},
                     {"TOLVANE_RAYLIB_CAPTURE_FOLDER_BYTES:INTERNAL", row.bytes}});
        ReportInput input = run_of("crash.log", Exit{false, 0});
        input.log = work_ / "tolvane.log";
        FakeProbe probe;
        const Written written = report(input, probe);
        const std::vector<std::string> warnings = row.warning.empty() ? std::vector<std::string>{} : std::vector{row.warning};
        EXPECT_EQ(written.status, 0) << "the verdict stays";
        EXPECT_EQ(labelled(written.text, "  warning:  "), warnings) << written.text;
        EXPECT_NE(written.json.find("  \"warnings\": " + json::Writer().array(warnings) + "\n}\n"), std::string::npos)
            << written.json;
    }
}

// --- in any locale ---------------------------------------------------------------------

#ifdef __linux__
// tr_TR.UTF-8, made in a folder of the test's own, as the process's C and
// C++ locale; the previous ones again when it goes.
class TurkishLocale {
public:
    // Takes the C++ locale in force before anything is changed. Each early return leaves made_
    // false, and the caller asks made() before relying on the locale.
    explicit TurkishLocale(const fs::path &folder) : previous_(std::locale())
    {
        const std::string command = "localedef -i tr_TR -f UTF-8 '" + (folder / "tr_TR.UTF-8").string() + "' >/dev/null 2>&1";
        // localedef may end with a status other than 0 for mere warnings and still write the
        // locale. So the attempt is given up only if there is no LC_CTYPE either.
        if (std::system(command.c_str()) != 0 && !fs::exists(folder / "tr_TR.UTF-8" / "LC_CTYPE")) return;
        // Tells glibc where to look for locales, and must be set before setlocale() asks for this
        // one. That is why the folder has to outlast the object.
        setenv("LOCPATH", folder.c_str(), 1);
        // Asked first because it answers with null for a locale it cannot load, while the
        // std::locale constructor on the next line would throw.
        if (!std::setlocale(LC_ALL, "tr_TR.UTF-8")) return;
        // The C locale governs regular expressions and functions such as printf, the C++ one the
        // streams created from now on. The driver may use either, so both are switched.
        std::locale::global(std::locale("tr_TR.UTF-8"));
        made_ = true;
    }
    // Runs before TearDown() removes the folder, since the object is local to the test's body. It
    // also runs when no locale was made, and then sets back what had not changed.
    ~TurkishLocale()
    {
        std::locale::global(previous_);
        // Comes after the C++ locale is put back, because std::locale::global() may set the C
        // locale as well: the later call decides, and it leaves plain "C".
        std::setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
    }
    bool made() const { return made_; }

private:
    // Set in the initialiser list, before the constructor's body can change the global locale.
    std::locale previous_;
    bool made_ = false;
};

// Where [A-Z] does not match "I" and numbers are written 3.221.225.477, the
// report still reads the cache and writes JSON numbers.
TEST_F(ReportTest, ReadsTheBuildInAnyLocale)
{
    TurkishLocale turkish(work_);
    if (!turkish.made()) GTEST_SKIP() << "no tr_TR.UTF-8 locale can be made here (localedef, the locales' sources)";
    // The faults the case is about are there: else it shows nothing.
    regex_t upper;
    ASSERT_EQ(regcomp(&upper, "^[A-Z]$", REG_EXTENDED | REG_NOSUB), 0);
    const bool matches_i = regexec(&upper, "I", 0, nullptr, 0) == 0;
    regfree(&upper);
    std::ostringstream number;
    number << 3221225477L;
    // Skips only if neither effect is there. One of the two is enough to make the test worth
    // running.
    if (matches_i && number.str() == "3221225477") GTEST_SKIP() << "tr_TR.UTF-8 changes nothing here";

    FakeProbe probe;
    // The number is 0xC0000005, long enough to be grouped three times. The text shows it in
    // hexadecimal, the JSON as plain digits.
    const Written written = report(run_of("crash.log", Exit{false, 3221225477L}), probe);
    EXPECT_EQ(first_line(written.text), "tolvane: NOT CONFIRMED; exit status 0xC0000005");
    EXPECT_NE(written.json.find("  \"exit_status\": 3221225477,\n"), std::string::npos) << written.json;
    EXPECT_NE(written.json.find("  \"compiler\": {\"path\": \"/usr/bin/c++\", \"version\": \"c++ (Fixture) 12.2.0\"},\n"),
              std::string::npos)
        << written.json;
    EXPECT_NE(written.json.find("  \"cmake_version\": \"3.25.1\",\n"), std::string::npos) << written.json;
    EXPECT_NE(written.json.find("  \"raylib\": {\"version\": \"6.0.0\""), std::string::npos) << written.json;
}
#endif

// --- JSON -------------------------------------------------------------------------------

// Strings escaped as JSON needs them; a byte that is not part of valid
// UTF-8 as \udcXX, which Python's surrogateescape turns back into the byte.
TEST(Json, EscapesStrings)
{
    const struct {
        const char *name;
        std::string text, json;
        bool escaped_bytes;
    } rows[] = {
        {"quote and backslash", "a \"b\" \\ c", R"("a \"b\" \\ c")", false},
        {"control characters", "t\tn\nr\r\x01\x1f\x7f", "\"t\\tn\\nr\\r\\u0001\\u001f\x7f\"", false},
        {"a nul", std::string("a\0b", 3), "\"a\\u0000b\"", false},
        {"UTF-8 as it is", "800 × 450, é, 日本", "\"800 × 450, é, 日本\"", false},
        {"a lone byte", "4.5 \xff", "\"4.5 \\udcff\"", true},
        {"a sequence cut short", "clone-\xc3", "\"clone-\\udcc3\"", true},
        {"a lead byte before ASCII", "\xc3-x", "\"\\udcc3-x\"", true},
        {"an overlong slash", "\xc0\xaf", "\"\\udcc0\\udcaf\"", true},
        {"a surrogate", "\xed\xa0\x80", "\"\\udced\\udca0\\udc80\"", true},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\"\\udcf4\\udc90\\udc80\\udc80\"", true},
        {"the last code point", "\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\"", false},
    };
    for (const auto &row : rows) {
        // A new writer for each row, so that the flag read below can only come from this row's
        // text.
        json::Writer w;
        EXPECT_EQ(w.string(row.text), row.json) << row.name;
        EXPECT_EQ(w.escaped_bytes(), row.escaped_bytes) << row.name;
    }
}

// The report's values as they came, through JSON: quotes, a backslash, a tab
// and a control character in the renderer, a byte 0xff in the version and in
// the log's folder; the report says how such bytes are kept.
TEST_F(ReportTest, KeepsEveryByteOfItsValues)
{
    const fs::path folder = work_ / "clone-\xff-\xc3";
    fs::create_directories(folder);
    const fs::path log = folder / "tolvane.log";
    // Written out here because the fixture logs hold ordinary values. The four lines have the form
    // in which raylib logs the OpenGL device, which is where the report takes its "opengl" field
    // from.
    write_all(log, "INFO: GL: OpenGL device information:\nINFO:     > Vendor:   Quote \"Co\"\n"
                   "INFO:     > Renderer: llvmpipe \"fast\" \\ path\tend\x01\nINFO:     > Version:  4.5 \xff\n"
                   "INFO:     > GLSL:     4.50\n");
    ReportInput input = run_of("crash.log", Exit{false, 0});
    input.log = log;
    // Quotes in the display's name, to show that this field goes through the same escaping as
    // those read from the log.
    input.display = ":0 \"x\"";
    FakeProbe probe;
    const Written written = report(input, probe);
    EXPECT_EQ(written.status, 0);
    EXPECT_NE(written.json.find("\"vendor\": \"Quote \\\"Co\\\"\", \"renderer\": \"llvmpipe \\\"fast\\\" \\\\ path\\tend\\u0001\", "
                                "\"version\": \"4.5 \\udcff\""),
              std::string::npos)
        << written.json;
    EXPECT_NE(written.json.find("\"name\": \":0 \\\"x\\\"\""), std::string::npos) << written.json;
    EXPECT_NE(written.json.find("\"log\": \"" + work_.string() + "/clone-\\udcff-\\udcc3/tolvane.log\""), std::string::npos);
    const std::string note = "some values hold bytes that are not UTF-8 (a path in the clone, say): report.json writes "
                             "each such byte as \\udcXX, which Python's os.fsencode turns back into that byte";
    EXPECT_EQ(labelled(written.text, "  note:     "), std::vector{note});
    // The note follows the warnings as the last field. A report whose values are all UTF-8 has no
    // such field, as the whole file compared in ConfirmedGivesWhatTheBuildUsed shows.
    EXPECT_NE(written.json.find(",\n  \"note\": " + json::Writer().string(note) + "\n}\n"), std::string::npos);
}

// --- the JSON file, whole or not at all ---------------------------------------------------

std::vector<std::string> names_in(const fs::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // directory_iterator gives the entries in no particular order, and the callers compare whole
    // lists.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(ReportTest, ReplacesTheJsonFileWhole)
{
    // A folder with nothing else in it. In work_ itself the build folder would appear among the
    // names checked at the end.
    fs::create_directories(work_ / "run");
    ReportInput input = run_of("crash.log", Exit{false, 0});
    input.json = work_ / "run" / "report.json";
    // Something to replace: if the new text were added to the old or written over its start, the
    // check of the first bytes or of the folder would tell.
    write_all(input.json, "the last run's report");
    FakeProbe probe;
    const Written written = report(input, probe);
    EXPECT_EQ(written.status, 0);
    // The 27 characters run from the opening brace to the comma after the verdict, so the old text
    // is gone from the front of the file.
    EXPECT_EQ(written.json.substr(0, 27), "{\n  \"verdict\": \"confirmed\",");
    EXPECT_EQ(names_in(work_ / "run"), std::vector<std::string>{"report.json"}) << "a temporary file is left";
}

// A report that cannot be written says which file and why, and does not
// count as confirmed, though the screen was.
TEST_F(ReportTest, SaysWhenTheJsonFileCannotBeWritten)
{
    // A plain file where the path needs a folder. Opening anything below it fails with "Not a
    // directory" for any user, while a folder without write permission would not stop root.
    write_all(work_ / "a-file", "");
    ReportInput input = run_of("crash.log", Exit{false, 0});
    input.json = work_ / "a-file" / "report.json";
    FakeProbe probe;
    // Calls write_report() directly: report() would read back a file that cannot be there.
    std::ostringstream out;
    EXPECT_EQ(write_report(input, out, probe), 1);
    // Not CONFIRMED under status 1: a confirmation with no record of it is none.
    EXPECT_EQ(first_line(out.str()), "tolvane: NOT CONFIRMED; exit status 0");
    // The cause keeps the two facts apart: the screen was shown, the record of it was not written.
    // The system's reason stands at the end of both this line and the "report:" line, so the
    // reader learns what to change.
    EXPECT_EQ(labelled(out.str(), "  cause:    "),
              std::vector{"tolvane showed its screen, but this run's report could not be written: " + input.json.string() +
                          ": Not a directory"});
    EXPECT_EQ(labelled(out.str(), "  report:   "), std::vector{input.json.string() + " could not be written: Not a directory"});
}

#ifdef __linux__
// A write that fails halfway (here the file-size limit, as a full disk
// does): the last report stays as it was, and nothing is left beside it.
TEST_F(ReportTest, KeepsTheLastReportWhenAWriteFails)
{
    fs::create_directories(work_ / "run");
    ReportInput input = run_of("crash.log", Exit{false, 0});
    input.json = work_ / "run" / "report.json";
    // Written while the limit is still the old one. This is the content that must outlast the
    // failed write.
    write_all(input.json, "the last run's report");
    FakeProbe probe;
    std::ostringstream out;
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // A copy, so that the hard limit keeps its value. A process without privileges can raise the
    // soft limit again only up to the hard one, so lowering both could not be undone.
    rlimit small = previous;
    // Shorter than the JSON of a confirmed run, so the write starts and then breaks off, instead
    // of failing at the opening of the file.
    small.rlim_cur = 512;
    // The system sends SIGXFSZ when a write passes the limit, and its default action ends the
    // process. Ignored, the write fails with "File too large", an error the driver can report.
    const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int status = write_report(input, out, probe);
    // Lifted before the first check: the limit holds for all files of the process, so GoogleTest's
    // own output to a file would be cut off as well.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previous_handler);

    EXPECT_EQ(status, 1);
    EXPECT_EQ(labelled(out.str(), "  report:   "), std::vector{input.json.string() + " could not be written: File too large"});
    EXPECT_EQ(read_all(input.json), "the last run's report");
    // The half-written new text must be gone too: a file left beside the report would pile up with
    // each failure.
    EXPECT_EQ(names_in(work_ / "run"), std::vector<std::string>{"report.json"}) << "a temporary file is left";
}
#endif

// --- tolvane-drive report -----------------------------------------------------------------

// The report names the program's log only when there is one: a run stopped
// before the program started has none, and says so rather than name a path.
TEST_F(ReportTest, NamesTheLogOnlyWhenItExists)
{
    // The second path lies in a folder that is never made, as when a run is stopped before it gets
    // that far.
    const fs::path written = fixtures / "logs" / "crash.log", never = work_ / "confirm" / "tolvane.log";
    for (const auto &[log, printed, given] :
         {std::tuple{written, written.string(), "\"" + written.string() + "\""}, std::tuple{never, std::string("none"), std::string("null")}}) {
        ReportInput input = run_of("crash.log", Exit{false, 0});
        // The program was not started, in both rounds. So the existence of the file, and not the
        // exit status, decides whether the log is named.
        input.exit.reset();
        input.interrupted = "SIGTERM";
        input.log = log;
        FakeProbe probe;
        const Written got = report(input, probe);
        EXPECT_NE(got.text.find("\n  log:      " + printed + "\n"), std::string::npos) << got.text;
        // null and not the word "none" that the text prints, so a program reading the JSON cannot
        // take it for a file's name.
        EXPECT_NE(got.json.find("  \"log\": " + given + ",\n"), std::string::npos) << got.json;
    }
}

// A step before the build failed, and the raylib the last configure found is
// gone since (bootstrap removed its prefix to make it anew): the report names
// what is there, not that raylib as this run's; while it is there, it names it.
TEST_F(ReportTest, NamesTheLastConfiguresRaylibOnlyWhileItIsThere)
{
    const fs::path header = work_ / "prefix" / "include" / "raylib.h";
    // The path of the header the last configure found is the only link to that raylib, and the
    // report has to look on the disk whether it is still there. The version in the cache stays
    // 6.0.0 all the time.
    write_cache({{"TOLVANE_RAYLIB_HEADER:INTERNAL", header.string()}});
    ReportInput input = run_of("crash.log", Exit{false, 0});
    input.exit.reset();
    input.build_step = "dependencies";
    input.build_log = fixtures / "logs" / "crash.log";
    // Without the header first, then with it: the second round creates the file, and nothing
    // removes it again before the test ends.
    for (const bool there : {false, true}) {
        if (there) {
            fs::create_directories(header.parent_path());
            write_all(header, "#define RAYLIB_VERSION \"6.0\"\n");
        }
        FakeProbe probe;
        const Written got = report(input, probe);
        const std::string line = there ? "\n  raylib:   6.0.0, CMake package in " + clone + "/.deps/linux/lib/cmake/raylib\n"
                                       : "\n  raylib:   unknown, the last configure's raylib.h, " + header.string() +
                                             ", is no longer there\n";
        EXPECT_NE(got.text.find(line), std::string::npos) << got.text;
        // Compares two truth values, so it checks both directions: the version must be in the JSON
        // while the header exists, and must not be there when it does not.
        EXPECT_EQ(got.json.find("\"version\": \"6.0.0\"") != std::string::npos, there) << got.json;
    }
}

// scripts/report's options in --name=value form: wrong ones are status 2,
// and --status is the shell's, 128 + N for signal N.
TEST_F(ReportTest, TheVerbTakesTheScriptsOptions)
{
    const std::string log = "--log=" + (fixtures / "logs/no-display.log").string();
    const std::string build = "--build-dir=" + (work_ / "build").string(), json = "--json=" + (work_ / "report.json").string();
    // Status 1 stands for a report that was written and did not confirm, 2 for arguments that were
    // refused. The status 139 is 128 + 11, so it is told as SIGSEGV. Empty values as in --display=
    // are accepted, and for an unknown option the message leaves out its value.
    const struct {
        Args args;
        int status;
        std::string said;  // on standard output (0, 1) or error (2)
    } rows[] = {
        {{build, log, json, "--status=139"}, 1, "tolvane: NOT CONFIRMED; exit status 139 (SIGSEGV)\n"},
        {{build, log, json, "--status=1", "--display=", "--screen-error="}, 1, "tolvane: NOT CONFIRMED; exit status 1\n"},
        {{build, log, json}, 2, "--status= (a number)"},
        {{build, log, json, "--status=-1"}, 2, "--status= (a number)"},
        {{build, log, json, "--status=1", "--colour=red"}, 2, "unknown option '--colour='"},
        {{build, log, json, "--status=1", "extra"}, 2, "unexpected argument 'extra'"},
        {{build, log, json, "--status=1", "--display-kind=remote"}, 2, "--display-kind= is user or virtual"},
        {{build, json, "--build-step=make", "--build-log=" + (fixtures / "builds/custom-step.log").string()}, 2,
         "--build-step= is lock, dependencies, configure or build"},
        {{build, "--build-step=build"}, 2, "--build-step= needs --build-dir=, --build-log= and --json="},
    };
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    // Copied into a string before the variable is removed: the pointer from getenv() need not stay
    // valid after that.
    const std::optional<std::string> saved = wayland ? std::optional<std::string>(wayland) : std::nullopt;
    // cmd_report() is called without a fake probe, so the session's own variable could otherwise
    // turn the log's display error into the Wayland cause.
    unsetenv("WAYLAND_DISPLAY");
    for (const auto &row : rows) {
        // Both streams are captured before the call and fetched after it, so that the message can
        // be looked for where it belongs: refusals on the error stream, reports on the output.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = cmd_report(row.args);
        const std::string out = testing::internal::GetCapturedStdout(), err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, row.status) << out << err;
        EXPECT_NE((row.status == 2 ? err : out).find(row.said), std::string::npos) << out << err;
    }
    // Put back for the tests that follow in the same process. If it was not set before, it stays
    // unset.
    if (saved) setenv("WAYLAND_DISPLAY", saved->c_str(), 1);
    // The second row is the last one accepted, and its plain status 1 has no signal. The file must
    // still be of that kind after the refused calls; had the first row's report stayed, a signal
    // would stand here.
    EXPECT_NE(read_all(work_ / "report.json").find("  \"signal\": null,"), std::string::npos)
        << "a call with wrong arguments wrote a report";
}

// --- the probe of an X display ---------------------------------------------------------------

#ifdef __linux__
// An Xvfb of the test's own, started as PROGRAM (a link named Xwayland
// makes its process one); its display once it listens.
class Xvfb {
public:
    // Waits until the server is ready, or has ended, before it returns, so a test can connect at
    // once. On any failure display() is empty, and each test asserts that it is not.
    Xvfb(const std::vector<std::string> &options, const std::string &program = "Xvfb")
    {
        int fds[2];
        if (pipe(fds) != 0) return;
        // With -displayfd the server chooses a free display number itself and writes it to the
        // given descriptor once it takes connections. So servers that run at the same time do not
        // collide, and no waiting by the clock is needed. The pipe's ends are inherited, as pipe()
        // does not mark them to be closed.
        std::vector<std::string> args = {program, "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp"};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char *> argv;
        // Points into the strings of args, which therefore must not change or go before the server
        // is started. The closing null pointer marks the end of the list.
        for (auto &arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Sends the server's messages away, which would otherwise mix with the test's output.
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // Looks the program up in PATH if its name has no slash. A path, such as that of the
        // Xwayland link, is taken as it is.
        const int started = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // This process must give up its copy of the writing end. While one is open, the loop below
        // would wait for ever if the server ended without writing a number, as no end of file
        // would come.
        close(fds[1]);
        if (started != 0) {
            // After a failed start the value of pid_ is not defined, and the destructor must not
            // act on it.
            pid_ = -1;
            close(fds[0]);
            return;
        }
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        // Without a number the server ended before it was ready, and display_ stays empty rather
        // than ":".
        if (!number.empty()) display_ = ":" + number;
    }
    ~Xvfb()
    {
        // The test comes before kill() for a reason: kill(-1, ...) would send the signal to all
        // processes this user may signal.
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        // Waits for the server's end, so that it leaves no zombie behind and its display number is
        // free again before the test goes on.
        waitpid(pid_, nullptr, 0);
    }
    const std::string &display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

std::string path_of_program(const std::string &name)
{
    // getenv() gives null where PATH is not set, and a string cannot be made from that, so an
    // empty one takes its place and nothing is found.
    std::istringstream path(std::getenv("PATH") ? std::getenv("PATH") : "");
    for (std::string folder; std::getline(path, folder, ':');) {
        // The first folder that has the name with leave to execute it wins, as in the shell's own
        // search. An empty result tells the caller to skip the test.
        if (access((fs::path(folder) / name).c_str(), X_OK) == 0) return (fs::path(folder) / name).string();
    }
    return {};
}

// A display number no X server listens on.
std::string free_display()
{
    // Starts high, far from the numbers that servers usually take, and goes up past those whose
    // socket exists. Nothing reserves the number found, so it is meant for use at once.
    int number = 900;
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(number))) ++number;
    return ":" + std::to_string(number);
}

class X11Probe : public ReportTest {
protected:
    void SetUp() override
    {
        // Needed even if the test is skipped on the next line, since TearDown() runs all the same
        // and removes work_.
        ReportTest::SetUp();
        // Leaves only this function, but GoogleTest then does not run the test's body.
        if (path_of_program("Xvfb").empty()) GTEST_SKIP() << "no Xvfb here";
    }
    // The real probe of this platform and not the fake: these tests check what FakeProbe only
    // imitates. A new one comes with each test.
    std::unique_ptr<Probe> probe_ = platform_probe();
};

TEST_F(X11Probe, TellsTheScreensSizeAndDepth)
{
    if (path_of_program("xdpyinfo").empty()) GTEST_SKIP() << "no xdpyinfo here";
    // The second row differs in depth as well as in size, so a probe that answers with a fixed 24,
    // or swaps width and height, is caught.
    const struct {
        const char *screen;
        int width, height, depth;
    } rows[] = {{"640x480x24", 640, 480, 24}, {"1280x1024x8", 1280, 1024, 8}};
    for (const auto &row : rows) {
        // A probe of its own: the next server may get this one's number.
        const auto probe = platform_probe();
        // Lives for one round of the loop. Its destructor ends the server and waits for it before
        // the next row starts one.
        Xvfb server({"-screen", "0", row.screen});
        ASSERT_FALSE(server.display().empty());
        const auto size = probe->screen_size(server.display(), {});
        // ASSERT, as the next lines reach into the optional.
        ASSERT_TRUE(size) << row.screen;
        EXPECT_EQ(size->width, row.width);
        EXPECT_EQ(size->height, row.height);
        EXPECT_EQ(probe->root_depth(server.display(), {}), row.depth);
    }
    EXPECT_FALSE(probe_->screen_size(free_display(), {})) << "no server there";
}

// Xwayland by its process, not by its being an X server.
TEST_F(X11Probe, TellsXwaylandFromOtherServers)
{
    // The same program under another name: whatever differs between the two servers below comes
    // from the name of the process and not from how they behave.
    fs::create_symlink(path_of_program("Xvfb"), work_ / "Xwayland");
    // Both run at once, each with a display of its own, so the probe has to find the right process
    // for each number. The link is given with its whole path, as it does not lie in PATH.
    Xvfb plain({}), xwayland({}, (work_ / "Xwayland").string());
    ASSERT_FALSE(plain.display().empty());
    ASSERT_FALSE(xwayland.display().empty());
    // Compares an optional with a bool: an unset answer is not equal to false. So this also states
    // that the probe found the server and did not just fail to learn anything.
    EXPECT_EQ(probe_->is_xwayland(plain.display()), false);
    EXPECT_EQ(probe_->is_xwayland(xwayland.display()), true);
    EXPECT_EQ(probe_->is_xwayland(free_display()), std::nullopt) << "no server there";
    // A display on another host has no process here to look at, and the answer stays unset rather
    // than no.
    EXPECT_EQ(probe_->is_xwayland("remote:0"), std::nullopt);
}

TEST_F(X11Probe, RunsGlxinfoAsTheProgramRan)
{
    if (path_of_program("glxinfo").empty()) GTEST_SKIP() << "no glxinfo here";
    Xvfb server({});
    ASSERT_FALSE(server.display().empty());
    // The variable is passed as a change to the environment and not set in this process. That Mesa
    // then reports 3.0 shows that it reached glxinfo.
    const auto capped = probe_->glx_info(server.display(), {{"MESA_GL_VERSION_OVERRIDE", "3.0"}});
    ASSERT_TRUE(capped);
    EXPECT_NE(capped->find("OpenGL version string: 3.0"), std::string::npos) << *capped;
    // With no server glxinfo still runs and says why it fails. The probe must hand this text on
    // rather than answer with nothing, because the report tells display-unavailable by it.
    const auto nowhere = probe_->glx_info(free_display(), {});
    ASSERT_TRUE(nowhere);
    EXPECT_NE(nowhere->find("unable to open display"), std::string::npos) << *nowhere;
}

// A Wayland compositor's socket: one that listens, one left behind by a
// compositor that ended (bound, nobody listening), and none at all.
TEST_F(X11Probe, TellsWhetherASocketAnswers)
{
    // Makes a socket file and gives back its descriptor, which the caller closes. It uses EXPECT
    // and not ASSERT, because an ASSERT may only stand in a function that returns nothing.
    const auto bound = [&](const std::string &name, bool listening) {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (work_ / name).string();
        // Cuts a path that is too long and still ends it with a zero. The bind below would then
        // make the file under another name, and the checks would fail.
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        if (listening) {
            EXPECT_EQ(listen(fd, 1), 0);
        }
        return fd;
    };
    // The second is bound and never listens, so a connection to it is refused, just as with the
    // file of a compositor that has ended.
    const int listening = bound("wayland-1", true), left = bound("wayland-2", false);
    EXPECT_EQ(probe_->socket_state(work_ / "wayland-1"), SocketState::answers);
    EXPECT_EQ(probe_->socket_state(work_ / "wayland-2"), SocketState::silent);
    EXPECT_EQ(probe_->socket_state(work_ / "wayland-3"), SocketState::missing);
    // 200 characters do not fit into the address of a Unix socket, which holds 108 bytes on Linux.
    // The probe cannot ask, and must say so instead of calling the socket missing.
    EXPECT_EQ(probe_->socket_state(fs::path(std::string(200, 'x'))), SocketState::unknown);
    // Closing does not remove the socket files; they go with the folder in TearDown().
    close(listening);
    close(left);
}

TEST_F(X11Probe, RunsCommandsWithoutAShell)
{
    // A shell runs here only because it is the program named. The script arrives as one argument,
    // quotes and semicolon included, and of its two lines only the first comes back, without the
    // line end.
    EXPECT_EQ(probe_->first_line_of({"sh", "-c", "echo 'one; two'; echo three"}), "one; two");
    // A shell in between would put in the home folder, end the command at the semicolon and turn
    // the star into file names. The words come back as they were given, joined by echo.
    EXPECT_EQ(probe_->first_line_of({"echo", "$HOME;", "*"}), "$HOME; *");
    // A program that cannot be started gives no line, which is not the same as an empty one.
    EXPECT_EQ(probe_->first_line_of({(work_ / "no-such-tool").string()}), std::nullopt);
    // The name is the beginning of the library's file name, as with "libglfw" in the report. The
    // shell serves as a program that is sure to be there and is commonly linked with the C
    // library.
    const auto libc = probe_->loaded_library("/bin/sh", "libc.so");
    ASSERT_TRUE(libc);
    EXPECT_TRUE(libc->is_absolute()) << *libc;
}
#endif

}  // namespace
}  // namespace drive
