/*
 * Names the one cause of a run that was not confirmed, with words, remedies and the log lines that
 * show it. tell() walks the table from the top and stops at the first row that fits the phase and
 * platform and whose test holds, so the row order is logic: a narrow cause must stand above a
 * broader one that would hold too. A test may leave what it learned in a Found, which the row's
 * words, remedies and quoted() then read. The predicates and finders above the table read the log.
 */
#include "causes.h"

#include "screen.h"

#include <set>

namespace drive::report {

namespace fs = std::filesystem;

namespace {

// --- the lines a cause is told by ---------------------------------------------------

bool x11_missing(std::string_view line) { return contains(line, "DISPLAY environment variable is missing"); }

// Serves the row display-refused both as its test and as the filter for the lines it quotes, so a
// wording added here changes both.
bool refused(std::string_view line)
{
    // One of these wordings is enough: which one appears depends on how the server turned the
    // client away.
    return contains(line, "Authorization required") || contains(line, "No protocol specified") ||
           contains(line, "Invalid MIT-MAGIC-COOKIE") || contains(line, "is not authorized");
}

// "XIO:  fatal IO error 11" or "X connection to :1 broken (explicit kill or server shutdown)."
bool lost(std::string_view line)
{
    // Goes on to the next "XIO:" when the words after one do not fit, so an earlier mention in the
    // same line does not hide the real message.
    for (auto at = line.find("XIO:"); at != std::string_view::npos; at = line.find("XIO:", at + 1)) {
        // The 4 skips "XIO:" itself. In "XIO:  fatal IO error 11" at is 0 and blanks is 2, so the
        // comparison starts at 6, on "fatal". The number of blanks is left open, but at least one
        // is required.
        const std::size_t blanks = run_of(line, at + 4, [](char c) { return c == ' '; });
        if (blanks > 0 && starts_with(line.substr(at + 4 + blanks), "fatal IO error")) return true;
    }
    // The first "X connection to " is enough: a " broken" that follows a later one follows this
    // one too. The search for it starts behind the phrase, so a " broken" earlier in the line does
    // not count.
    const auto connection = line.find("X connection to ");
    return connection != std::string_view::npos &&
           line.find(" broken", connection + std::string_view("X connection to ").size()) != std::string_view::npos;
}

// The context GLFW asked for was refused: GLX's and WGL's words, and GLFW's
// own when it got an older version than it asked for.
bool context_refused(std::string_view line)
{
    // Narrower than no_context, which calls it first. The row opengl-too-old tests with no_context
    // but quotes with this one, so the report shows the refusal itself and not each line that
    // mentions OpenGL 3.3.
    return contains(line, "GLXBadFBConfig") || contains(line, "Failed to create context") ||
           contains(line, "Requested OpenGL version") || contains(line, "WGL: Driver does not support OpenGL version") ||
           contains(line, "WGL: Failed to create OpenGL context") ||
           contains(line, "WGL: OpenGL profile requested but WGL_ARB_create_context_profile is unavailable");
}

// Any line that says OpenGL 3.3 was not to be had.
bool no_context(std::string_view line)
{
    if (context_refused(line) || contains(line, "OpenGL 3.3")) return true;
    // Both words must come in this order. In "version 3.3 unavailable" the search for the second
    // starts at 8, behind "version ", and finds it at 11.
    const auto version = line.find("version ");
    return version != std::string_view::npos && line.find(" unavailable", version + 8) != std::string_view::npos;
}

// GLFW logs this whenever the connection to the display could not be made, whatever the reason.
// That is why display-refused stands above display-unavailable in the table: a refused connection
// brings this line as well.
bool failed_to_open(std::string_view line) { return contains(line, "Failed to open display"); }

// No OpenGL at all for a window: no pixel format (the driver has no OpenGL,
// or only Windows' own 1.1), or no window at all (no interactive desktop).
bool wgl_unusable(std::string_view line)
{
    // A line with one of these makes the row no-opengl, which stands above opengl-too-old: having
    // no usable OpenGL is told apart from having one that is too old.
    return contains(line, "WGL: Failed to set pixel format") || contains(line, "WGL: Failed to find a suitable pixel format") ||
           contains(line, "WGL: The driver does not appear to support OpenGL") ||
           contains(line, "WGL: Failed to load opengl32.dll");
}
// GLFW creates its helper window while it initialises, so this failure comes before the program
// could open a window of its own.
bool no_desktop(std::string_view line) { return contains(line, "Win32: Failed to create helper window"); }
// One of the two signs glx_absent accepts; the other is glxinfo's own message. The rows
// display-depth and no-glx quote their lines with this one, so they quote nothing from the log
// when glxinfo alone told.
bool glx_missing(std::string_view line) { return contains(line, "GLX extension not found"); }
// Two linker wordings. find_unresolved takes the symbol's name out of the line by the same two, so
// a wording added here needs its branch there.
bool unresolved(std::string_view line) { return contains(line, "undefined reference to") || contains(line, "undefined symbol: "); }

// cmake/TolvaneRaylib.cmake's words, which CMake writes with two blanks after
// the full stop: "raylib 4.0 or newer was not found.  Tried:".
bool raylib_not_found(std::string_view line)
{
    // The phrase is 23 characters long with its full stop, so rest begins right behind it, at the
    // blanks before "Tried:".
    const auto found = line.find("or newer was not found.");
    if (found == std::string_view::npos) return false;
    const auto rest = line.substr(found + 23);
    const std::size_t blanks = run_of(rest, 0, [](char c) { return c == ' '; });
    // One blank or more is accepted, so the match does not hang on CMake writing exactly two.
    return blanks > 0 && starts_with(rest.substr(blanks), "Tried:");
}

// The log or glxinfo says the display has no GLX.
bool glx_absent(const Facts &f) { return f.any_line(glx_missing) || f.glx_says("couldn't find RGB GLX visual"); }

// --- the words of a few facts ------------------------------------------------------

const char *const virtual_remedy = "or run on a private virtual display: scripts/run --virtual-display";
// Mesa's software OpenGL, as the hosted Windows jobs use it.
const char *const windows_mesa_remedy =
    "or use Mesa's software OpenGL: put its opengl32.dll beside tolvane.exe "
    "(cmake -DDEST=build/<preset> -P tests/windows-exe/fetch-mesa.cmake fetches it)";
// What build/linux takes once the program is built (the driver builds in a
// folder of its own): 2012 KiB, measured on 2026-12-25 (Debian 12, GCC 12).
constexpr int build_space_mib = 3;

// Adds what the user would know the signal by. A signal without such words keeps its bare name, so
// the sentence in the row interrupted stays complete for it.
std::string signal_words(const std::string &signal)
{
    if (signal == "SIGINT") return "SIGINT (Ctrl-C)";
    if (signal == "SIGHUP") return "SIGHUP (its terminal closed)";
    return signal;
}

// The middle of the sentence "the run was interrupted by SIGINT (Ctrl-C) while it built the
// program". The keys are the values of f.in.build_step; a step not listed gives an empty string,
// so a new step needs its words here.
std::string build_step_words(const std::string &step)
{
    if (step == "lock") return "while it waited for another run's build";
    if (step == "dependencies") return "while it checked the build's dependencies (scripts/bootstrap)";
    if (step == "configure") return "while it configured the build";
    if (step == "build") return "while it built the program";
    return {};
}

// ":0, :1, ..., :7 and 13 more", for one line.
std::string short_display_list(const Strings &displays)
{
    // At most eight are spelled out. Ten displays give the first eight and "and 2 more"; eight or
    // fewer are listed whole, without that tail, and an empty list gives an empty string.
    const std::size_t shown = std::min<std::size_t>(displays.size(), 8);
    // The cast makes the offset signed, as iterator arithmetic expects.
    std::string out = joined(Strings(displays.begin(), displays.begin() + static_cast<long>(shown)), ", ");
    if (displays.size() > shown) out += " and " + std::to_string(displays.size() - shown) + " more";
    return out;
}

// How to reach one of the X servers running here: the session's own, if known.
std::string use_x_server(const Facts &f, const std::string &what)
{
    // The callers make sure that an X server runs here before they ask; with no session display
    // and no running one, the list in the parentheses would be empty.
    const std::string &own = f.in.session_display;
    if (!own.empty()) return what + ": DISPLAY=" + own + " scripts/run (" + own + " is your own display)";
    // Without a session display the choice is left to the user, so the command keeps the
    // placeholder :N beside the list of displays to choose from.
    return what + ", one of the X servers running here (" + short_display_list(f.in.running_displays) + "): DISPLAY=:N scripts/run";
}

// The watcher's words, without its name.
std::string watcher_said(const Facts &f)
{
    // The prefix has to go before the text is compared as well as shown: the row picture-not-saved
    // asks whether it starts with "cannot write ".
    std::string said = f.last_said;
    for (const char *watcher : {"tolvane-xdrive: ", "tolvane-drive: "}) {
        // Removes the name from the front alone. A message that starts with neither name is
        // returned as it came.
        if (starts_with(said, watcher)) said.erase(0, std::string_view(watcher).size());
    }
    return said;
}

// What glxinfo -B says after START ("OpenGL renderer string:").
std::string glxinfo_said(const Facts &f, std::string_view start)
{
    // When glxinfo gave nothing, the empty text has no matching line and the result is empty,
    // which callers take as "not known".
    for (const std::string &line : lines_of(f.glx_info().value_or(""))) {
        const std::string text = trim_left(line);
        // The first matching line wins. With START "OpenGL renderer string:", the line "    OpenGL
        // renderer string: llvmpipe" gives "llvmpipe": the indent goes before the comparison and
        // the blank behind the colon after it.
        if (starts_with(text, start)) return trim_left(std::string_view(text).substr(start.size()));
    }
    return {};
}

// Meant for a variable that is set: opengl_remedies checks that before it calls, as the sentence
// quotes the value.
std::string override_remedy(const Facts &f)
{
    return "MESA_GL_VERSION_OVERRIDE=" + f.env("MESA_GL_VERSION_OVERRIDE") +
           " is set in the environment and caps the version: unset it";
}

// The Wayland socket the session's compositor would listen on, as libwayland
// finds it, and what it is.
std::string wayland_words(const Facts &f)
{
    // The first sentence is complete by itself. What the probe learns about the socket is added as
    // a further clause, so each return gives a whole statement.
    const std::string wayland = f.env("WAYLAND_DISPLAY");
    std::string words = "only a Wayland display is set (WAYLAND_DISPLAY=" + wayland +
                        ", no DISPLAY), and this build draws through X11 alone: its GLFW is built without Wayland";
    // An absolute WAYLAND_DISPLAY is the socket's path itself; a plain name is looked up in
    // XDG_RUNTIME_DIR. With wayland-0 and /run/user/1000 the socket is /run/user/1000/wayland-0.
    // With a plain name and no XDG_RUNTIME_DIR the path is left empty, which the next step
    // reports.
    fs::path socket = path_of_utf8(wayland);
    if (!socket.is_absolute()) socket = f.env("XDG_RUNTIME_DIR").empty() ? fs::path() : path_of_utf8(f.env("XDG_RUNTIME_DIR")) / socket;
    // Must come before the probe: there is no path to ask about here.
    if (socket.empty()) return words + "; nor can that display be reached: XDG_RUNTIME_DIR, the folder of its socket, is not set";
    // A socket that exists but does not answer and one that does not exist get words of their own.
    // In another state the first sentence stands alone, as nothing is known against the Wayland
    // display.
    const SocketState state = f.probe.socket_state(socket);
    if (state == SocketState::silent) {
        return words + "; nor does that display answer: its socket " + utf8_of(socket) + " is there but nothing answers on it";
    }
    if (state == SocketState::missing) return words + "; nor does that display run: there is no such socket " + utf8_of(socket);
    return words;
}

// Only a server that is Xwayland is the session's; any other X server is one
// to put the window on, not the session's.
Strings wayland_remedies(const Facts &f)
{
    // The displays running here that the probe says are Xwayland. An answer other than true leaves
    // a display out, so one that could not be told is not passed off as the session's.
    Strings xwaylands;
    for (const std::string &display : f.in.running_displays) {
        if (f.probe.is_xwayland(display) == true) xwaylands.push_back(display);
    }
    const std::string &own = f.in.session_display;
    const std::string put = "put the window on the session's Xwayland";
    std::string remedy;
    // The choices go from the surest to the vaguest. With :0 and :1 both Xwayland and :1 the
    // session's own, the remedy names DISPLAY=:1; with no own display known it lists both and
    // leaves :N open; with :0 as the only Xwayland it names DISPLAY=:0.
    if (std::find(xwaylands.begin(), xwaylands.end(), own) != xwaylands.end()) {
        remedy = put + ": DISPLAY=" + own + " scripts/run (" + own + " is your own display)";
    } else if (xwaylands.size() == 1) {
        remedy = put + ": DISPLAY=" + xwaylands[0] + " scripts/run";
    } else if (!xwaylands.empty()) {
        remedy = put + ", one of the Xwayland servers running here (" + short_display_list(xwaylands) + "): DISPLAY=:N scripts/run";
    } else if (!f.in.running_displays.empty()) {
        // X servers run here but none is known to be Xwayland, so the words speak of "a display"
        // and do not claim it is the session's.
        remedy = use_x_server(f, "to put the window on a display");
    } else {
        remedy = "start the session with Xwayland (weston: --xwayland; GNOME and KDE start it themselves), which sets "
                 "DISPLAY, then run again there";
    }
    // The private virtual display is offered in each of these cases, as it needs nothing from the
    // session.
    return {remedy, virtual_remedy};
}

// Says as much about the offered version as could be learned. On Windows that is the refusal
// alone; elsewhere it is glxinfo's version, or that glxinfo could not tell, or why glxinfo gave no
// output.
std::string opengl_words(const Facts &f)
{
    if (f.windows) return "OpenGL 3.3 is not offered here: the graphics driver refused an OpenGL 3.3 context through WGL";
    // The core profile's version is asked first, as it is the one that decides whether 3.3 can be
    // had. A version of 0.0 means that there is no core profile, so it counts as no answer and the
    // general version string is used in its place.
    std::string offered = glxinfo_said(f, "Max core profile version:");
    if (offered.empty() || offered == "0.0") offered = glxinfo_said(f, "OpenGL version string:");
    // The display's name can be empty; "here" keeps the sentence whole then.
    const std::string where = f.display.empty() ? "here" : "on " + f.display;
    if (!offered.empty()) return "OpenGL 3.3 is not offered " + where + ": it offers OpenGL " + offered + " (from glxinfo -B)";
    // glxinfo gave output, but neither of the two lines was in it. The last return is for no
    // output at all, where the probe supplies the reason.
    if (f.glx_info()) return "OpenGL 3.3 is not offered " + where + " (glxinfo -B could not tell which version is)";
    return "OpenGL 3.3 is not offered " + where + " (which version is could not be learned: " + f.probe.glx_info_missing() + ")";
}

// What helps depends on what holds the version down: the environment, the driver, or a virtual
// machine without 3D acceleration.
Strings opengl_remedies(const Facts &f)
{
    // Comes first and stands alone: while the variable caps the version, a new driver or another
    // renderer would still show the capped one.
    if (!f.env("MESA_GL_VERSION_OVERRIDE").empty()) return {override_remedy(f)};
    if (f.windows) {
        return {"install or update the GPU vendor's graphics driver; in a virtual machine, turn on its 3D acceleration",
                windows_mesa_remedy};
    }
    Strings remedies = {"in a virtual machine, turn on its 3D acceleration; on real hardware, install the GPU vendor's OpenGL driver"};
    // Left out when glxinfo shows that a software renderer is in use already: switching to it
    // would change nothing.
    if (!f.software_renderer(glxinfo_said(f, "OpenGL renderer string:"))) {
        remedies.push_back("or use Mesa's software renderer, which offers OpenGL 4.5: LIBGL_ALWAYS_SOFTWARE=1 scripts/run");
    }
    return remedies;
}

// Two situations share this function: the program ended before its screen was seen, or it kept
// running without showing it and was stopped.
Strings screen_remedies(const Facts &f)
{
    // An empty f.in.stopped means that the run did not stop the program. It ended by itself, so
    // the status and the end of the log are the leads, and advice about the renderer would miss
    // the point.
    if (f.in.stopped.empty()) {
        return {"tolvane ended by itself with status " + f.status_text() +
                " before its screen was seen, though it runs until its window is closed: the end of the log shows how far it got"};
    }
    Strings remedies = {"look for WARNING and ERROR lines in the log (a shader or the font failing to load)"};
    // The renderer comes from the program's own log facts here, not from glxinfo. When it is a
    // software one already, the advice to try one is dropped.
    if (f.software_renderer(f.gl.renderer.value_or(""))) return remedies;
    remedies.push_back(f.windows ? windows_mesa_remedy : "try Mesa's software renderer: LIBGL_ALWAYS_SOFTWARE=1 scripts/run");
    return remedies;
}

// --- what a build missed ---------------------------------------------------------------

// The package a header or library the build missed belongs to, with how to
// get it where there is a Debian package; empty when this build does not know.
std::string package_of(const std::string &name)
{
    // NAME may be a header as it is included, a library's path, a name given to -l or a CMake
    // package, so each pattern list covers these forms. The "(Debian: ...)" at the end of a result
    // is read again by package_remedy, so its form must stay as it is. raylib and GLFW carry none,
    // as they have a remedy of their own.
    if (glob_match_any({"raylib.h", "*libraylib.*", "raylib"}, name)) return "raylib";
    if (glob_match_any({"GLFW/*", "*libglfw*", "glfw", "glfw3"}, name)) return "GLFW";
    if (glob_match_any({"X11/extensions/XTest.h", "*libXtst*", "Xtst"}, name)) return "libXtst (Debian: libxtst-dev)";
    if (glob_match_any({"X11/extensions/Xdamage.h", "*libXdamage*", "Xdamage"}, name)) {
        return "libXdamage (Debian: libxdamage-dev)";
    }
    if (glob_match_any({"png.h", "*libpng*", "png", "PNG"}, name)) return "libpng (Debian: libpng-dev)";
    if (glob_match_any({"X11/*", "*libX11*", "X11"}, name)) return "libX11 (Debian: libx11-dev)";
    // The dot in "*libGL.*" keeps out libraries whose names merely begin alike, such as libGLU.so.
    if (glob_match_any({"GL/*", "*libGL.*", "GL", "OpenGL"}, name)) return "OpenGL (Debian: libgl-dev)";
    // An empty result is a valid answer: belongs_words then adds nothing and package_remedy falls
    // back to its general advice.
    return {};
}

// ": it belongs to raylib", or nothing.
std::string belongs_words(const std::string &package) { return package.empty() ? "" : ": it belongs to " + package; }

// FILE is where the missing thing was looked for, and may be empty. It is taken by value because
// the function fills it from CMake's cache when the caller had none.
std::string package_remedy(const Facts &f, const std::string &package, std::string file)
{
    // These two are the packages scripts/bootstrap can build itself, so their remedy depends on
    // whether the copy in use is its own or the user's.
    if (package == "raylib" || package == "GLFW") {
        // Where the build found it, when not told.
        if (file.empty()) file = f.cache_value(package == "raylib" ? "raylib_DIR" : "glfw3_DIR");
        // The slash at the end matters: a folder beside it such as .deps-old does not count as the
        // build's own.
        const std::string deps = f.root() + "/.deps/";
        if (starts_with(file, deps)) {
            // For /clone/.deps/linux/lib/libglfw3.a with the root /clone, rest is
            // linux/lib/libglfw3.a and the prefix .deps/linux. The user is told to delete that
            // folder, so it must reach no further up than the first folder below .deps. Without a
            // slash in rest, the whole of it is taken.
            const std::string rest = file.substr(deps.size());
            const std::string prefix = ".deps/" + rest.substr(0, rest.find('/'));
            return "remove the damaged install " + prefix + " (rm -rf " + prefix +
                   "), then run scripts/run again: scripts/bootstrap builds " + package + " there afresh";
        }
        // The copy lies outside .deps, or its place is not known, so no folder is named for
        // deletion.
        return "reinstall " + package + (file.empty() ? "" : " (it was looked for as " + file + ")") +
               ", or remove it so that scripts/bootstrap builds its own into .deps/linux, then run scripts/run again";
    }
    // Takes the Debian name back out of package_of's words. "(Debian: " is 9 characters long, so
    // "libpng (Debian: libpng-dev)" gives "libpng-dev)", and dropping the closing parenthesis
    // leaves libpng-dev for the command.
    if (const auto debian = package.find("(Debian: "); debian != std::string::npos) {
        std::string name = package.substr(debian + 9);
        if (!name.empty() && name.back() == ')') name.pop_back();
        return "install it (sudo apt-get install " + name + "), then run scripts/run again";
    }
    // Reached for a package without a Debian name, the empty one included, so the sentence names
    // nothing.
    return "install what provides it, then run scripts/run again";
}

// Guesses the library from the symbol's prefix and turns to raylib.h last, as raylib's functions
// have no prefix in common. An empty result means that the symbol is not known.
std::string library_of_symbol(const Facts &f, const std::string &symbol)
{
    if (starts_with(symbol, "glfw")) return "GLFW";
    if (starts_with(symbol, "XTest")) return "libXtst";
    if (starts_with(symbol, "XDamage")) return "libXdamage";
    // Xlib's functions are an X and a capital, as in XOpenDisplay. XTest and XDamage names fit
    // that too, so their checks must stay above this one.
    if (symbol.size() > 1 && symbol[0] == 'X' && is_upper(symbol[1])) return "libX11";
    // The capital in third place tells glClear from an ordinary name that happens to begin with
    // "gl".
    if (starts_with(symbol, "glX") || (symbol.size() > 2 && starts_with(symbol, "gl") && is_upper(symbol[2]))) {
        return "OpenGL (libGL)";
    }
    if (starts_with(symbol, "png_")) return "libpng";
    if (starts_with(symbol, "pthread_")) return "the thread library";
    if (symbol == "dlopen" || symbol == "dlsym" || symbol == "dlclose" || symbol == "dlerror") return "libdl";
    // A function raylib.h declares: "RLAPI void InitWindow(...".
    for (const std::string &line : file_lines(path_of_utf8(f.raylib_header))) {
        // Lines that do not begin with "RLAPI " are passed over, so a comment or macro that
        // mentions the name proves nothing.
        if (!starts_with(line, "RLAPI ")) continue;
        // The search starts at 6, behind "RLAPI ". The parenthesis added to the symbol makes the
        // name end there, so InitWindow is not found in a longer name that begins with it.
        for (auto at = line.find(symbol + "(", 6); at != std::string::npos; at = line.find(symbol + "(", at + 1)) {
            // The character before must end the return type, a blank or the star of a pointer, so
            // that the name also begins here. For the symbol Window, "RLAPI void InitWindow(" has
            // a hit at 15, but a 't' stands before it and the search goes on.
            if (at > 6 && (line[at - 1] == ' ' || line[at - 1] == '*')) return "raylib";
        }
    }
    return {};
}

// The symbols the linker could not resolve, sorted and once each (it may
// name one many times): NAME their count, DETAIL the first five, PACKAGE the
// libraries they come from.
bool find_unresolved(const Facts &f, Found &found)
{
    // Leaves before any parsing when the log has no such line, so found stays untouched and the
    // next row gets its turn.
    if (!f.any_line(unresolved)) return false;
    // The set does both jobs: it drops the repeats and hands the symbols over in sorted order, so
    // the same failure gives the same words whatever order the linker used.
    std::set<std::string> symbols;
    for (const std::string &line : f.lines) {
        // The two branches match the two wordings in unresolved(). A line gives one symbol at
        // most, and the first wording is tried first.
        if (auto symbol = last_between(line, "undefined reference to `", "'(")) {
            symbols.insert(*symbol);
        } else if (auto name = last_between(line, "undefined symbol: ", " (")) {
            symbols.insert(*name);
        }
    }
    Strings shown;
    for (const std::string &symbol : symbols) {
        const std::string library = library_of_symbol(f, symbol);
        // Adds a library the first time one of its symbols comes up. The libraries are gathered
        // from all symbols, also from those beyond the five shown. The row link-error looks for
        // "GLFW" in this list to choose its remedy.
        if (!library.empty() && !contains(found.package, library)) found.package += (found.package.empty() ? "" : ", ") + library;
        if (shown.size() < 5) shown.push_back(symbol);
    }
    // With seven symbols the name is "7" and the detail holds the first five names followed by ",
    // ...". With five or fewer the dots are left out.
    found.name = std::to_string(symbols.size());
    found.detail = joined(shown, ", ") + (symbols.size() > 5 ? ", ..." : "");
    return true;
}

// "src/main.cpp:3:10: fatal error: raylib.h: No such file or directory"
bool find_missing_header(const Facts &f, Found &found)
{
    // Reads the first error alone: the ones after it are often consequences of it.
    const std::string &first = f.first_error;
    for (auto at = first.find("fatal error: "); at != std::string::npos; at = first.find("fatal error: ", at + 1)) {
        // "fatal error: " is 13 characters long, so the name starts here and runs to the next
        // colon. In the line above that gives raylib.h, for which package_of says raylib, and
        // src/main.cpp, the text before the first colon, as the file that includes it.
        const std::size_t from = at + 13;
        const auto colon = first.find(':', from);
        // Without a colon, or with nothing before it, there is no name to report; a later "fatal
        // error: " in the line may still have one.
        if (colon == std::string::npos || colon == from) continue;
        // Compilers use "fatal error" for other failures as well. Without this check those would
        // be told as a header that was not found.
        if (!starts_with(std::string_view(first).substr(colon), ": No such file or directory")) continue;
        found.name = first.substr(from, colon - from);
        found.package = package_of(found.name);
        found.file = f.relative(first.substr(0, first.find(':')));
        return true;
    }
    return false;
}

// "src/main.cpp:86:18: error: expected ';' before '}' token": the file, the
// line's number (NAME) and what is wrong (DETAIL).
bool find_compile_error(const Facts &f, Found &found)
{
    // Walks through the line piece by piece: file, line number, a column that may be absent, then
    // " error: ". In the line above the first colon is at 12, the two digits of 86 bring at to 15,
    // and the column 18 with its colon brings it to 19, where " error: " starts.
    const std::string &first = f.first_error;
    const auto colon = first.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    const std::size_t line_digits = run_of(first, colon + 1, is_digit);
    std::size_t at = colon + 1 + line_digits;
    // Needs digits and a colon behind them. The length is checked before first[at] is read, as the
    // digits may end the string.
    if (line_digits == 0 || at >= first.size() || first[at] != ':') return false;
    ++at;
    const std::size_t column = run_of(first, at, is_digit);
    // The column is skipped when digits and a colon are there. In "main.cpp:86: error: ..." the
    // run of digits is empty, at stays where it is and the next check still fits.
    if (column > 0 && at + column < first.size() && first[at + column] == ':') at += column + 1;
    // Turns down warnings and notes, which have the same start. "fatal error" does not fit here
    // either; the missing header has its own finder, higher in the table.
    if (!starts_with(std::string_view(first).substr(at), " error: ")) return false;
    found.file = f.relative(first.substr(0, colon));
    found.name = first.substr(colon + 1, line_digits);
    // The 8 is the length of " error: ", so the detail begins with the compiler's own words.
    found.detail = first.substr(at + 8);
    return true;
}

// "/usr/bin/ld: cannot find -lglfw: No such file or directory"
bool find_linker_library(const Facts &f, Found &found)
{
    const std::string &first = f.first_error;
    // "cannot find -l" is 14 characters long, and the name goes up to a blank, a colon or the end:
    // "-lglfw: No such file" gives glfw. An -l with nothing behind it is passed over.
    for (auto at = first.find("cannot find -l"); at != std::string::npos; at = first.find("cannot find -l", at + 1)) {
        const std::size_t length = run_of(first, at + 14, [](char c) { return c != ' ' && c != ':'; });
        if (length == 0) continue;
        // The form chooses the sentence in missing_library_words.
        found.form = "linker";
        found.name = first.substr(at + 14, length);
        found.package = package_of(found.name);
        // The line to quote is build_error, the same one that the rows with Quote::first_error
        // show; first_error served for the parsing.
        found.line = f.build_error;
        // Overrides the row's own step, "configure": this library was missed later, when the
        // program was linked.
        found.step = "link";
        return true;
    }
    return false;
}

// CMake's words, the file two lines on:
//   The imported target "glfw" references the file
//
//      "/clone/.deps/linux/lib/libglfw3.a"
bool find_imported_library(const Facts &f, Found &found)
{
    const Strings &lines = f.lines;
    // The message is spread over lines, so the first one finds the place and the next two are read
    // with it.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto quote = lines[i].find("The imported target \"");
        // The 21 is the length of the opening words with their quote, so the search for the end
        // begins at the target's name.
        if (quote == std::string::npos || lines[i].find("\" references the file", quote + 21) == std::string::npos) continue;
        std::string line;  // the three lines as one, runs of blanks as one
        // The bound matters when the log stops in the middle of the message: fewer than three
        // lines are joined then.
        for (std::size_t j = i; j < std::min(i + 3, lines.size()); ++j) {
            // The line break added here becomes a blank, so that the last word of one line and the
            // first of the next do not run together.
            for (char c : lines[j] + "\n") {
                const char blank = c == '\n' ? ' ' : c;
                // Drops a blank that follows another, also across lines, so the empty middle line
                // leaves no trace. What can remain is one blank at the front and one at the end,
                // which the next steps take off.
                if (blank != ' ' || line.empty() || line.back() != ' ') line += blank;
            }
        }
        if (starts_with(line, " ")) line.erase(0, 1);
        if (!line.empty() && line.back() == ' ') line.pop_back();
        found.form = "target";
        // From the lines above, the name is glfw and the file /clone/.deps/linux/lib/libglfw3.a.
        // When a part cannot be read it stays empty, but the row still holds.
        found.name = last_between(line, "The imported target \"", "\"", "\" references the file").value_or("");
        found.file = last_between(line, " references the file \"", "\"", "\"").value_or("");
        // The package comes from the file and not from the target's name, and package_remedy gets
        // the same file: a path below .deps leads to the advice to remove that install.
        found.package = package_of(found.file);
        found.line = line;
        return true;
    }
    return false;
}

// "Could NOT find X11 (missing: X11_X11_INCLUDE_PATH X11_X11_LIB)"
bool find_package_not_found(const Facts &f, Found &found)
{
    // The first line of the log that names a package decides. Within that line the last name wins,
    // as wanted is overwritten for each further hit.
    for (const std::string &line : f.lines) {
        std::optional<std::string> wanted;
        for (auto at = line.find("Could NOT find "); at != std::string::npos; at = line.find("Could NOT find ", at + 1)) {
            // "Could NOT find " is 15 characters long, and the name is the run of word characters
            // behind it: "X11 (missing: ..." gives X11. No step is set here, so the row's
            // "configure" stands.
            const std::size_t length = run_of(line, at + 15, is_word);
            if (length > 0) wanted = line.substr(at + 15, length);
        }
        if (!wanted) continue;
        found.form = "package";
        found.name = *wanted;
        found.package = package_of(*wanted);
        found.line = line;
        return true;
    }
    return false;
}

// One sentence for each of the three finders, chosen by the form they left. A library the linker
// missed reads "the linker cannot find the library glfw (-lglfw): it belongs to GLFW"; the last
// return is for a CMake package.
std::string missing_library_words(const Facts &f, const Found &x)
{
    if (x.form == "linker") return "the linker cannot find the library " + x.name + " (-l" + x.name + ")" + belongs_words(x.package);
    if (x.form == "target") {
        return "the library " + f.relative(x.file) + " is missing, which CMake's target " + x.name +
               (x.package.empty() ? "" : " of " + x.package) + " names";
    }
    return "CMake could not find " + x.name + ", which the build needs" + belongs_words(x.package);
}

// scripts/bootstrap's last "bootstrap: error: ..." line, and what it says.
bool find_bootstrap_error(const Facts &f, Found &found)
{
    // The file of bootstrap's errors is read when this step failed and not otherwise, so what it
    // holds cannot explain the failure of another step.
    if (f.in.build_step != "dependencies") return false;
    for (const std::string &line : file_lines(f.in.bootstrap_errors)) {
        // The program's name is matched as a run of small letters and not as one fixed word. In
        // "bootstrap: error: no network" the run is 9 long, ": error: " takes 9 more, and the
        // detail is "no network".
        const std::size_t name = run_of(line, 0, [](char c) { return c >= 'a' && c <= 'z'; });
        if (name > 0 && starts_with(std::string_view(line).substr(name), ": error: ")) {
            // There is no early exit: a later error line replaces an earlier one, so the last is
            // kept.
            found.line = line;
            found.detail = line.substr(name + 9);
        }
    }
    // Holds even when no error line was found: the failed step is cause enough. The detail is
    // empty then, and the row says that it ended without saying why.
    return true;
}

// The compiler settings of the environment (CC, CXX, their flags, LDFLAGS)
// that broke the build: the compiler's check at configure, or the linker's
// own words at the link. The settings set go into detail.
bool find_environment_settings(const Facts &f, Found &found)
{
    // Gathers those that are set, quoted so that a value with blanks can be read: CC='clang'
    // CXXFLAGS='-O3 -g'. An empty value counts as not set.
    for (const char *name : {"CC", "CXX", "CFLAGS", "CXXFLAGS", "LDFLAGS"}) {
        if (const std::string value = f.env(name); !value.empty()) {
            found.detail += (found.detail.empty() ? "" : " ") + std::string(name) + "='" + value + "'";
        }
    }
    // With none of them set, the environment cannot be to blame, whatever the compiler said.
    if (found.detail.empty()) return false;
    // CMake's own words about the compiler it was given place the failure at configure, before any
    // source of the program was compiled.
    if (f.any_line([](std::string_view line) {
            return contains(line, "is not able to compile a simple test program") ||
                   contains(line, "Could not find compiler set in environment variable");
        })) {
        found.step = "configure";
        return true;
    }
    // The step is written before it is known whether the row holds. That does no harm, as tell()
    // drops this Found when the test returns false.
    found.step = "link";
    return linker_said(f.first_error);
}

// A setting of cmake/TolvaneVersions.cmake.
std::string version_setting(const fs::path &source_dir, const std::string &name)
{
    // The first line that sets NAME gives the value. An empty result makes the row
    // raylib-not-found leave the version out of its sentence.
    for (const std::string &line : file_lines(source_dir / "cmake" / "TolvaneVersions.cmake")) {
        if (auto value = set_value(line, name)) return *value;
    }
    return {};
}

// Not a test but the filter for the lines quoted by raylib-mixed; the row's words repeat the
// release logged there.
bool raylib_initialized(std::string_view line) { return contains(line, "Initializing raylib "); }

// "./tolvane: error while loading shared libraries: libraylib.so.600: cannot
// open shared object file: No such file or directory", the loader's words.
bool find_loader_error(const Facts &f, Found &found)
{
    constexpr std::string_view said = "error while loading shared libraries: ";
    for (const std::string &line : f.lines) {
        const auto at = line.find(said);
        if (at == std::string::npos) continue;
        // The name goes up to the first colon behind the loader's words, here libraylib.so.600.
        // The first such line decides.
        const std::string rest = line.substr(at + said.size());
        found.line = line;
        found.name = rest.substr(0, rest.find(':'));
        // raylib is the one library given a package here; for another the sentence leaves the
        // parentheses out.
        if (contains(found.name, "raylib")) found.package = "raylib";
        return true;
    }
    return false;
}

// What Visual Studio's linker names before " : error LNKnnnn": the file, or
// the library of a member ("raylib.lib" of "raylib.lib(rcore.obj)").
std::string lnk_subject(const std::string &line)
{
    // The blanks around the colon keep the one of a drive letter, as in C:\lib\raylib.lib, from
    // ending the name. A line without " : " has no subject and gives an empty string.
    const auto colon = line.find(" : ");
    std::string subject = trim_left(colon == std::string::npos ? std::string() : line.substr(0, colon));
    // Cuts the member off when the text ends with ')': "raylib.lib(rcore.obj)" becomes
    // "raylib.lib". A folder such as "Program Files (x86)" in the middle of the path stays, as the
    // name does not end there.
    if (subject.ends_with(')') && subject.rfind('(') != std::string::npos) subject.erase(subject.rfind('('));
    return subject;
}

// "/MT" for "MT_StaticRelease", as cl's options name the runtimes.
std::string runtime_option(const std::string &value) { return "/" + value.substr(0, value.find('_')); }

// "raylib.lib(rcore.obj) : error LNK2038: mismatch detected for
// 'RuntimeLibrary': value 'MT_StaticRelease' doesn't match value
// 'MD_DynamicRelease' in main.cpp.obj": a library built with another C
// runtime. NAME: the library; FILE: the program's object; DETAIL: the two runtimes.
bool find_runtime_mismatch(const Facts &f, Found &found)
{
    for (const std::string &line : f.lines) {
        // LNK2038 reports other mismatches as well; this cause is about the runtime alone.
        if (!contains(line, "error LNK2038: mismatch detected for 'RuntimeLibrary'")) continue;
        // The linker names the value of the library's object first and that of the program's
        // object second, which is why the two are read by the different words around them. A line
        // that lacks one is passed over.
        const auto theirs = last_between(line, "value '", "'", "' doesn't match");
        const auto ours = last_between(line, "doesn't match value '", "'", "' in ");
        if (!theirs || !ours) continue;
        found.name = lnk_subject(line);
        // The 5 skips "' in ", so the rest is the program's object, main.cpp.obj above. The match
        // for ours ended on these same words, so they are there to be found.
        found.file = line.substr(line.rfind("' in ") + 5);
        // For the line above: "/MT (MT_StaticRelease) against /MD (MD_DynamicRelease)".
        found.detail = runtime_option(*theirs) + " (" + *theirs + ") against " + runtime_option(*ours) + " (" + *ours + ")";
        found.line = trim_left(line);
        return true;
    }
    return false;
}

// A MinGW-w64 library given to Visual Studio's linker: its runtime's symbols
// unresolved ("error LNK2019: unresolved external symbol __mingw_vsnprintf
// referenced in function TraceLog"), or an archive it cannot read at all
// ("libraylib.a : fatal error LNK1107: invalid or corrupt file: cannot read at 0x1F4").
bool find_mingw_library_in_msvc(const Facts &f, Found &found)
{
    for (const std::string &line : f.lines) {
        // LNK1107 can come from a damaged file of any kind. The ending .a, which MinGW-w64's
        // archives have and Visual Studio's usually do not, is what makes it this cause.
        if (contains(line, "error LNK1107: invalid or corrupt file") && lnk_subject(line).ends_with(".a")) {
            found.name = lnk_subject(line);
            found.detail = "it cannot read the file";
        } else if (auto symbol = last_between(line, "unresolved external symbol ", " ", " referenced in function ")) {
            // Other unresolved symbols are an ordinary link error and are left to the row
            // link-error. The second name is looked for anywhere in the symbol, as its leading
            // underscores vary.
            if (!starts_with(*symbol, "__mingw_") && !contains(*symbol, "chkstk_ms")) continue;
            found.name = lnk_subject(line);
            found.detail = *symbol + ", of MinGW-w64's runtime, is unresolved";
        } else {
            // A line of neither kind must not reach the common end below, which would report it as
            // the cause.
            continue;
        }
        found.line = trim_left(line);
        return true;
    }
    return false;
}

using F = const Facts &;
using X = const Found &;

// The first check that failed with CAUSE, its figure in FOUND's detail.
bool check_failed_with(const Facts &f, const char *cause, Found &found)
{
    // Compares the result as well as the cause, so a check that was not made does not count as
    // failed. The figure goes into the rows' sentences as it stands and is worded to fit them.
    for (const Check &check : f.in.checks) {
        if (check.result != Check::Result::failed || check.cause != cause) continue;
        found.name = check.name;
        found.detail = check.figure;
        return true;
    }
    return false;
}

// A clause to hang on a finished sentence, with its own semicolon. It is empty when the program
// was not stopped by the run, so callers can add it without asking.
std::string stopped_words(const Facts &f)
{
    return f.stopped_by_run() ? "; " + f.in.runner + " then stopped it with " + f.in.stopped : "";
}

// Shared by the rows about closing. Some put words of their own before it, so it begins in lower
// case and has no full stop.
const char *const close_remedy =
    "the program's loop must end when WindowShouldClose() says so (ESC or the close control), then call CloseWindow() "
    "and return 0 from main";

// --- the table -------------------------------------------------------------------------

const Cause table[] = {
    {.id = "interrupted", .phase = Phase::both, .platform = Platform::any,
     .test = [](F f, Found &) { return !f.in.interrupted.empty(); },
     .words = [](F f, X) {
         // The row stands first because an interrupted run leaves other signs behind, such as a
         // missing screen or a signal, that rows below would take for the cause.
         const std::string by = "the run was interrupted by " + signal_words(f.in.interrupted);
         if (f.not_built()) {
             return by + " " + build_step_words(f.in.build_step) + "; scripts/run stopped " +
                    (f.in.stopped_step.empty() ? "what it had started" : f.in.stopped_step + " and all it started");
         }
         // The order counts: an interrupted build has no exit status either, so it is dealt with
         // above. Here the program was built but had not been started.
         if (!f.in.exit) return by + " before tolvane started";
         return by + " before tolvane ended" + (f.stopped_by_run() ? ": " + f.in.runner + " stopped it with " + f.in.stopped : "");
     },
     .remedies = [](F f, X) -> Strings {
         return {f.not_built() ? "run again: the build goes on where it stopped"
                               : "run again, and close the window with ESC or its close control"};
     },
     .evidence = {Quote::nothing}},
    {.id = "raylib-mixed", .phase = Phase::run, .platform = Platform::any,
     .test = [](F f, Found &) { return f.raylib_mixed(); },
     .words = [](F f, X) {
         // Standing this high, the row names the mixed releases even when the program crashed or
         // was refused a context later: the remedies for those would not help while header and
         // library disagree.
         return "tolvane was compiled with raylib.h of raylib " + f.raylib_version + " (" + (f.raylib_header.empty() ? std::string("its path not known") : f.raylib_header) +
                ") and linked with the library of raylib " + f.logged_raylib +
                ", which logged \"Initializing raylib " + f.logged_raylib + "\": two releases mixed";
     },
     .remedies = [](F, X) -> Strings {
         return {"use the raylib.h and the library of one release, from one folder: point raylib_ROOT at it "
                 "(-Draylib_ROOT=<folder>), configure again and rebuild"};
     },
     .evidence = {Quote::lines, raylib_initialized}},
    {.id = "shared-library-not-found", .phase = Phase::run, .platform = Platform::x11,
     .test = find_loader_error,
     .words = [](F f, X x) {
         return "tolvane did not start (exit status " + f.status_text() + "): the loader found no " + x.name +
                ", a shared library it was linked with" + (x.package.empty() ? "" : " (" + x.package + ")");
     },
     .remedies = [](F f, X) -> Strings {
         // CMake's cache knows which library was linked, and its folder is what the loader has to
         // be told: /opt/raylib/lib/libraylib.so gives /opt/raylib/lib. Without that entry the
         // user gets a placeholder to fill in.
         const std::string library = f.cache_value("TOLVANE_RAYLIB_LIBRARY");
         const std::string dir = library.empty() ? "<its folder>" : utf8_of(path_of_utf8(library).parent_path());
         return {"add " + dir + " to a file in /etc/ld.so.conf.d and run sudo ldconfig, or start it with LD_LIBRARY_PATH=" +
                     dir + ", or build against the static libraylib.a"};
     },
     .evidence = {Quote::found}},
    {.id = "display-silent", .phase = Phase::run, .platform = Platform::x11,
     .test = [](F f, Found &) { return f.in.display_silent; },
     .words = [](F f, X) {
         // The program was not started, so there is no log of it to quote; the evidence is the
         // watcher's own line.
         return "the X server on " + f.display +
                " accepts connections but never answers: tolvane was not started, as it would wait for that server for ever";
     },
     .remedies = [](F f, X) -> Strings {
         return {"check the X server on " + f.display +
                     " (a stopped or hung server takes connections and never answers): restart it, then run again",
                 virtual_remedy};
     },
     .evidence = {Quote::watcher}, .display_unreached = true},
    // The driver saves the picture (its only "cannot write") once it has seen the screen.
    {.id = "picture-not-saved", .phase = Phase::run, .platform = Platform::any,
     .test = [](F f, Found &) { return f.in.screen_error && starts_with(watcher_said(f), "cannot write "); },
     .words = [](F f, X) {
         // Must stand above screen-not-shown, whose test holds for any screen_error: there the
         // user would read that the screen was not seen, though it was.
         return "the confirmation screen was seen, but its picture could not be saved: " + watcher_said(f) +
                (f.stopped_by_run() ? "; " + f.in.runner + " then stopped tolvane with " + f.in.stopped : "");
     },
     .remedies = [](F f, X) -> Strings {
         // The picture goes where the report's json goes, so that folder is named. A full disk and
         // a folder this user cannot write to need different help, and the system's message tells
         // them apart.
         const std::string folder = utf8_of(f.in.json.parent_path());
         if (contains(watcher_said(f), "No space left on device")) {
             return {"free some space on the disk that holds " + folder + ", then run again"};
         }
         return {"let this user write to " + folder + ", then run again"};
     },
     .evidence = {Quote::watcher}},
    {.id = "other-title", .phase = Phase::run, .platform = Platform::any,
     .test = [](F f, Found &x) { return check_failed_with(f, "other-title", x); },
     .words = [](F f, X x) { return x.detail + stopped_words(f); },
     .remedies = [](F, X) -> Strings {
         // The title is taken from window_title, the constant the driver goes by, so that the
         // advice and the check cannot drift apart.
         return {std::string("give InitWindow the title \"") + window_title + "\" exactly (letters, case and blanks)"};
     },
     .evidence = {Quote::nothing}},
    {.id = "hang-after-escape", .phase = Phase::run, .platform = Platform::any,
     .test = [](F f, Found &x) { return check_failed_with(f, "hang-after-escape", x); },
     .words = [](F, X x) { return "tolvane showed its screen, then hung after ESC: " + x.detail; },
     .remedies = [](F, X) -> Strings {
         return {"the last lines of the log show how far closing got; " + std::string(close_remedy)};
     },
     .evidence = {Quote::problems}},
    {.id = "escape-ignored", .phase = Phase::run, .platform = Platform::any,
     .test = [](F f, Found &x) { return check_failed_with(f, "escape-ignored", x); },
     .words = [](F, X x) { return "tolvane showed its screen, but " + x.detail; },
     .remedies = [](F, X) -> Strings { return {close_remedy}; },
     .evidence = {Quote::nothing}},
    {.id = "close-ignored", .phase = Phase::run, .platform = Platform::any,
     .test = [](F f, Found &x) { return check_failed_with(f, "close-ignored", x); },
     .words = [](F, X x) { return "tolvane showed its screen and closed on ESC, but on a start of its own " + x.detail; },
     .remedies = [](F, X) -> Strings { return {close_remedy}; },
     .evidence = {Quote::nothing}},
    {.id = "status-after-close", .phase = Phase::run, .platform = Platform::any,
     .test = [](F f, Found &x) { return check_failed_with(f, "status-after-close", x); },
     .words = [](F, X x) { return "tolvane showed its screen and closed, then ended with " + x.detail; },
     .remedies = [](F, X) -> Strings { return {"return 0 from main after CloseWindow(): a closed window is a normal end"}; },
     .evidence = {Quote::problems}},
    {.id = "ended-by-itself", .phase = Phase::run, .platform = Platform::any,
     .test = [](F f, Found &x) { return check_failed_with(f, "ended-by-itself", x); },
     .words = [](F, X x) { return "tolvane showed its screen, then " + x.detail.substr(std::string_view("the program ").size()); },
     .remedies = [](F, X) -> Strings { return {"tolvane runs until its window is closed: " + std::string(close_remedy)}; },
     .evidence = {Quote::nothing}},
    {.id = "left-running", .phase = Phase::run, .platform = Platform::any,
     .test = [](F f, Found &x) { return check_failed_with(f, "left-running", x); },
     .words = [](F f, X x) { return "tolvane left behind what it started: " + x.detail + " by " + f.in.runner; },
     .remedies = [](F, X) -> Strings { return {"end what the program starts before it returns from main"}; },
     .evidence = {Quote::nothing}},
    {.id = "check-failed", .phase = Phase::run, .platform = Platform::any,
     // A program that failed by itself is told by its log and status.
     .test = [](F f, Found &x) { return (f.status == 0 || f.stopped_by_run()) && check_failed_with(f, "check-failed", x); },
     .words = [](F, X x) { return "tolvane showed its screen, but a check failed: " + x.name + ": " + x.detail; },
     .remedies = [](F f, X) -> Strings {
         // Several checks share this row, so the remedy lists what they look at together; the
         // words above it name the one that failed and its figure.
         return {"the program must draw its screen at 60 frames a second in one window it does not move, log nothing "
                 "of its own and set no flag (vsync, multisampling): compare it with src/main.cpp; the log: " +
                 utf8_of(f.log)};
     },
     .evidence = {Quote::nothing}},
    {.id = "screen-not-shown", .phase = Phase::run, .platform = Platform::any,
     .test = [](F f, Found &) { return f.in.screen_error.has_value(); },
     .words = [](F f, X) {
         // The driver may end without a message. The sentence still needs an end then, so a fixed
         // one takes its place.
         const std::string said = watcher_said(f);
         return "the confirmation screen was not seen: " + (said.empty() ? "the driver ended without saying why" : said) +
                (f.stopped_by_run() ? "; " + f.in.runner + " then stopped tolvane with " + f.in.stopped : "");
     },
     .remedies = [](F f, X) { return screen_remedies(f); },
     .evidence = {Quote::watcher}},
    {.id = "no-desktop", .phase = Phase::run, .platform = Platform::windows,
     .test = [](F f, Found &) { return f.any_line(no_desktop); },
     .words = [](F, X) -> std::string {
         // Stands above no-opengl and opengl-too-old: without a desktop there is no window for
         // OpenGL to be asked about.
         return "no window could be created: this session has no interactive desktop (a service, a scheduled task "
                "run whether the user is logged on or not, or a session without a desktop)";
     },
     .remedies = [](F, X) -> Strings { return {"run it from a desktop session of the user who is logged on"}; },
     .evidence = {Quote::lines, no_desktop}},
    {.id = "no-opengl", .phase = Phase::run, .platform = Platform::windows,
     .test = [](F f, Found &) { return f.any_line(wgl_unusable); },
     .words = [](F, X) -> std::string {
         return "Windows offers no usable OpenGL here: WGL found no OpenGL pixel format for the window, as where the "
                "graphics driver brings no OpenGL (Windows' own display driver, most virtual machines and remote "
                "desktop sessions)";
     },
     .remedies = [](F, X) -> Strings {
         return {"install the GPU vendor's graphics driver (NVIDIA, AMD, Intel), which brings OpenGL",
                 "in a virtual machine, turn on its 3D acceleration; over Remote Desktop, run it on the machine's own desktop",
                 windows_mesa_remedy};
     },
     .evidence = {Quote::lines, wgl_unusable}},
    {.id = "wayland-only", .phase = Phase::run, .platform = Platform::x11,
     .test = [](F f, Found &) { return f.any_line(x11_missing) && !f.env("WAYLAND_DISPLAY").empty(); },
     .words = [](F f, X) { return wayland_words(f); },
     .remedies = [](F f, X) { return wayland_remedies(f); },
     .evidence = {Quote::lines, x11_missing}, .display_unreached = true},
    {.id = "no-display", .phase = Phase::run, .platform = Platform::x11,
     .test = [](F f, Found &) { return f.any_line(x11_missing); },
     .words = [](F, X) -> std::string { return "no display was set: neither DISPLAY nor WAYLAND_DISPLAY is in the environment"; },
     .remedies = [](F f, X) -> Strings {
         // When X servers run here the remedy names them; otherwise it can give no more than an
         // example.
         return {f.in.running_displays.empty() ? "set DISPLAY to the X display you want the window on, e.g. DISPLAY=:0 scripts/run"
                                               : use_x_server(f, "to put the window on a display"),
                 "or leave DISPLAY unset: scripts/run then uses a private virtual display"};
     },
     .evidence = {Quote::lines, x11_missing}, .display_unreached = true},
    {.id = "display-lost", .phase = Phase::run, .platform = Platform::x11,
     .test = [](F f, Found &) { return f.any_line(lost); },
     .words = [](F f, X) {
         // The private virtual display belongs to the run and not to the user, so both the words
         // and the remedies differ: there is no X server of the user's to look after, and running
         // again starts a new one.
         if (f.in.virtual_display) {
             return "the connection to the private virtual display " + f.display +
                    " was lost while the window was open: the run's own Xvfb ended, or the connection to it broke";
         }
         return "the connection to the display " + f.display +
                " was lost while the window was open: its X server ended, or the connection to it broke";
     },
     .remedies = [](F f, X) -> Strings {
         if (f.in.virtual_display) {
             return {"something outside the run ended its Xvfb (a kill, the machine out of memory: see dmesg): run again"};
         }
         return {"check that the X server on " + f.display +
                     " still runs (a closed session, a restarted server, a dropped ssh -X connection), then run again",
                 virtual_remedy};
     },
     .evidence = {Quote::lines, lost}, .display_unreached = true},
    {.id = "display-refused", .phase = Phase::run, .platform = Platform::x11,
     .test = [](F f, Found &) { return f.any_line(refused); },
     .words = [](F f, X) { return "the X server on " + f.display + " refused the connection: this user is not authorised there"; },
     .remedies = [](F f, X) -> Strings {
         // The user's id and name come from the probe, so the path and the xhost command can be
         // used as they are printed.
         return {"point XAUTHORITY at the session's cookie file (often ~/.Xauthority, or under /run/user/" +
                     f.probe.user_id() + "); over ssh, ssh -X sets it up",
                 "or, from inside that session, let this user in: xhost +SI:localuser:" + f.probe.user_name(), virtual_remedy};
     },
     .evidence = {Quote::lines, refused}, .display_unreached = true},
    {.id = "display-unavailable", .phase = Phase::run, .platform = Platform::x11,
     .test = [](F f, Found &) { return f.any_line(failed_to_open) || f.glx_says("unable to open display"); },
     .words = [](F f, X) { return "the display " + f.display + " cannot be opened: no X server answers there"; },
     .remedies = [](F f, X) -> Strings {
         return {"check that an X server runs on " + f.display +
                     " and that DISPLAY names it (a typo, a closed session, an ssh login without -X)",
                 virtual_remedy};
     },
     .evidence = {Quote::lines, failed_to_open}, .display_unreached = true},
    {.id = "display-depth", .phase = Phase::run, .platform = Platform::x11,
     .test = [](F f, Found &) { return glx_absent(f) && f.root_depth() && *f.root_depth() < 24; },
     .words = [](F f, X) {
         // The test has made sure that the depth is known before it is read here. A depth of 16
         // without GLX ends in this row; 24 or more, or an unknown depth, goes on to no-glx, whose
         // test is the same without the depth and which must therefore stay below.
         return "the display " + f.display + " has " + std::to_string(*f.root_depth()) +
                "-bit colour (its root window's depth, from xdpyinfo), for which its X server offers no OpenGL";
     },
     .remedies = [](F, X) -> Strings {
         return {"give the X server 24-bit colour (Xvfb: -screen 0 1280x1024x24; Xorg: DefaultDepth 24)",
                 "or run on a private virtual display, which has 24-bit colour: scripts/run --virtual-display"};
     },
     .evidence = {Quote::lines, glx_missing}},
    {.id = "no-glx", .phase = Phase::run, .platform = Platform::x11,
     .test = [](F f, Found &) { return glx_absent(f); },
     .words = [](F f, X) { return "the display " + f.display + " offers no OpenGL: its X server has no GLX extension"; },
     .remedies = [](F f, X) -> Strings {
         const std::string enable = "enable GLX in the X server (Xorg: the glx module; Xvfb: leave out '-extension GLX')";
         // A known depth is at least 24 here, since display-depth has taken the lower ones, so it
         // needs no mention. When it is not known, the advice adds 24-bit colour in case that is
         // the reason.
         return {f.root_depth() ? enable + " and install the OpenGL driver (Debian: libgl1-mesa-dri)"
                                : enable + " with 24-bit colour, and install the OpenGL driver (Debian: libgl1-mesa-dri); its "
                                           "colour depth could not be learned: xdpyinfo, from x11-utils, is not installed",
                 "or run on a private virtual display, which has GLX: scripts/run --virtual-display"};
     },
     .evidence = {Quote::lines, glx_missing}},
    {.id = "indirect-glx", .phase = Phase::run, .platform = Platform::x11,
     .test = [](F f, Found &) { return f.any_line(no_context) && env_true(f.env("LIBGL_ALWAYS_INDIRECT")); },
     .words = [](F f, X) {
         // The test is that of opengl-too-old with one more condition, so this row must stay above
         // it: the driver may well offer 3.3 once the variable is gone.
         return "LIBGL_ALWAYS_INDIRECT=" + f.env("LIBGL_ALWAYS_INDIRECT") +
                " is set in the environment: it sends OpenGL through indirect GLX, which offers no OpenGL 3.3 context";
     },
     .remedies = [](F, X) -> Strings { return {"unset it, then run again: env -u LIBGL_ALWAYS_INDIRECT scripts/run"}; },
     .evidence = {Quote::lines, no_context}},
    {.id = "opengl-too-old", .phase = Phase::run, .platform = Platform::any,
     .test = [](F f, Found &) { return f.any_line(no_context); },
     .words = [](F f, X) { return opengl_words(f); },
     .remedies = [](F f, X) { return opengl_remedies(f); },
     .evidence = {Quote::lines, context_refused}},
    {.id = "crashed", .phase = Phase::run, .platform = Platform::windows,
     .test = [](F f, Found &) { return f.windows_status; },
     .words = [](F f, X) {
         // Reads f.in.exit without asking, so windows_status must hold only where there is an
         // exit. Whether the window had opened is taken from the log.
         return "tolvane ended with " + describe(*f.in.exit) + (opened_window(f.log_text()) ? "" : " before its window opened");
     },
     .remedies = [](F f, X) -> Strings {
         // Cut to 32 bits so that the comparison works however the code is held: as a signed int,
         // 0xC0000135 is -1073741515, and where unsigned long has 64 bits the conversion would
         // fill the upper half with ones.
         const unsigned long ntstatus = static_cast<unsigned long>(f.in.exit->code) & 0xFFFFFFFFUL;
         if (ntstatus == 0xC0000135UL || ntstatus == 0xC0000139UL) {
             return {"put the DLLs the program was linked with (a shared raylib: libraylib.dll, glfw3.dll) beside "
                     "tolvane.exe or on PATH, or build against a static raylib"};
         }
         return {"a crash: the last lines of the log show how far it got; start build\\<preset>\\tolvane.exe "
                 "under the debugger (Visual Studio: F5) for the place"};
     },
     .evidence = {Quote::problems}},
    {.id = "signal", .phase = Phase::run, .platform = Platform::any,
     .test = [](F f, Found &) { return !f.signal.empty(); },
     .words = [](F f, X) { return "tolvane died of the signal " + f.signal + " (exit status " + f.status_text() + ")"; },
     .remedies = [](F f, X) -> Strings {
         // These four come from a fault in the program itself, so a debugger helps. Other signals
         // are taken to have been sent from outside, where running again is the remedy.
         if (f.signal == "SIGSEGV" || f.signal == "SIGABRT" || f.signal == "SIGBUS" || f.signal == "SIGILL") {
             return {"a crash: the last lines of the log show how far it got; run build/linux/tolvane under gdb for a backtrace"};
         }
         return {"something outside the program ended it (a kill, the session closing): run again"};
     },
     .evidence = {Quote::nothing}},
    {.id = "disk-full", .phase = Phase::build, .platform = Platform::any,
     .test = [](F f, Found &) { return f.any_line(disk_full_said) || (f.free_mib && *f.free_mib < 1); },
     .words = [](F f, X) {
         // The row also holds on the log's words alone, with no measure of the free space, hence
         // the "unknown". Standing first among the causes of a build alone, it keeps a full disk
         // from being told as the compile or link error it brings about.
         return "the disk that holds " + f.relative(utf8_of(f.in.build_dir)) + " is full (No space left on device): " +
                (f.free_mib ? std::to_string(*f.free_mib) : "unknown") + " MiB are free there, and the step needs about " +
                std::to_string(build_space_mib) + " MiB";
     },
     .remedies = [](F f, X) -> Strings {
         return {"free at least " + std::to_string(build_space_mib) + " MiB on that disk (df -h " +
                 f.relative(utf8_of(f.in.build_dir)) + " shows what is free), then run scripts/run again"};
     },
     .evidence = {Quote::first_error}},
    {.id = "dependencies", .phase = Phase::build, .platform = Platform::any,
     .test = find_bootstrap_error,
     .words = [](F, X x) {
         return "scripts/bootstrap could not put the build's dependencies in place: " +
                (x.detail.empty() ? std::string("it ended without saying why") : x.detail);
     },
     .remedies = [](F, X) -> Strings { return {"do what scripts/bootstrap says above, then run scripts/run again"}; },
     .evidence = {Quote::found}, .step = "dependencies"},
    {.id = "missing-header", .phase = Phase::build, .platform = Platform::any,
     .test = find_missing_header,
     .words = [](F, X x) {
         // Stands above compile-error and link-error, and x.name is the header here. In the next
         // row the same field holds a line number: what a field means is settled by the finder
         // that filled it.
         return "the header " + x.name + ", which " + x.file + " includes, was not found" + belongs_words(x.package);
     },
     .remedies = [](F f, X x) -> Strings { return {package_remedy(f, x.package, "")}; },
     .evidence = {Quote::first_error}, .step = "compile"},
    {.id = "compile-error", .phase = Phase::build, .platform = Platform::any,
     .test = find_compile_error,
     .words = [](F, X x) { return x.file + " does not compile: line " + x.name + ": " + x.detail; },
     .remedies = [](F, X x) -> Strings {
         return {"fix line " + x.name + " of " + x.file + " (its first error, below), then run scripts/run again"};
     },
     .evidence = {Quote::first_error}, .step = "compile"},
    // Visual Studio's linker on a raylib built for another C runtime or by
    // MinGW-w64: configure names a MinGW library by its name, so these are
    // links that got past it (a renamed library, the user's own flags).
    {.id = "msvc-runtime-mismatch", .phase = Phase::build, .platform = Platform::any,
     .test = find_runtime_mismatch,
     .words = [](F, X x) {
         // This row and the next must stay above missing-library and link-error, so that a library
         // of the wrong kind is not told as one that is absent.
         return "the program does not link: " + x.name + " was built with another C runtime than " + x.file + ", " +
                x.detail + " (LNK2038): a program takes one runtime";
     },
     .remedies = [](F, X) -> Strings {
         return {"build raylib with the program's runtime, /MD: raylib's CMake build with -DCMAKE_MSVC_RUNTIME_LIBRARY=MultiThreadedDLL "
                 "(CMake's default) and GLFW's USE_MSVC_RUNTIME_LIBRARY_DLL left ON, then build again",
                 "or build tolvane with raylib's runtime: -DCMAKE_MSVC_RUNTIME_LIBRARY=MultiThreaded (/MT)"};
     },
     .evidence = {Quote::found}, .step = "link"},
    {.id = "mingw-library-in-msvc", .phase = Phase::build, .platform = Platform::any,
     .test = find_mingw_library_in_msvc,
     .words = [](F, X x) {
         // The detail is either the symbol that stayed unresolved or that the file could not be
         // read, so the parentheses show which of the two signs was found.
         return "the program does not link: " + x.name + " is a MinGW-w64 library, which Visual Studio's linker cannot link (" +
                x.detail + ")";
     },
     .remedies = [](F, X) -> Strings {
         return {"use raylib's MSVC release archive (its lib/raylib.lib) with the msvc preset: cmake --preset msvc "
                 "-Draylib_ROOT=<its folder>, then build again",
                 "or keep the MinGW-w64 library and build with MinGW-w64's g++: the mingw preset"};
     },
     .evidence = {Quote::found}, .step = "link"},
    // The linker's words, CMake's of an imported target, or CMake's of a
    // package: each names its own step.
    {.id = "missing-library", .phase = Phase::build, .platform = Platform::any,
     .test = [](F f, Found &x) {
         // A finder that does not match leaves x untouched, so the first that does fills it alone.
         // The linker's comes first and sets the step to "link"; for the other two the row's
         // "configure" stands.
         return find_linker_library(f, x) || find_imported_library(f, x) || find_package_not_found(f, x);
     },
     .words = missing_library_words,
     .remedies = [](F f, X x) -> Strings { return {package_remedy(f, x.package, x.file)}; },
     .evidence = {Quote::found}, .step = "configure"},
    {.id = "link-error", .phase = Phase::build, .platform = Platform::any,
     .test = find_unresolved,
     .words = [](F, X x) {
         return "the program does not link: " + x.name + " symbols are unresolved (" + x.detail + ")" +
                (x.package.empty() ? "" : ", from " + x.package);
     },
     .remedies = [](F, X x) -> Strings {
         // Decided by the libraries gathered in x.package: when GLFW is among them it is the one
         // to see to first, even if others are missing as well.
         if (contains(x.package, "GLFW")) {
             return {"the raylib found is a static library that needs GLFW beside it, and no GLFW was found: install GLFW "
                     "where raylib is (scripts/bootstrap builds both into .deps/linux), then run scripts/run again"};
         }
         return {"link the library that defines them" + (x.package.empty() ? "" : " (" + x.package + ")") +
                 ": install it, or a raylib built with it, then run scripts/run again"};
     },
     .evidence = {Quote::first_error}, .step = "link"},
    {.id = "raylib-not-found", .phase = Phase::build, .platform = Platform::any,
     .test = [](F f, Found &x) {
         if (!f.any_line(raylib_not_found)) return false;
         // Looks for the line again to quote it. The words asked for are part of what
         // raylib_not_found requires, so a line that passed there is found here and the iterator
         // can be read without a check for the end.
         x.line = *std::find_if(f.lines.begin(), f.lines.end(), [](const std::string &l) { return contains(l, "or newer was not found"); });
         return true;
     },
     .words = [](F f, X) {
         // The oldest release that will do is read from the sources' own settings, so the sentence
         // follows them. When it cannot be read, it says "no raylib was found" and no more.
         const std::string oldest = version_setting(f.source_dir, "TOLVANE_RAYLIB_MIN_VERSION");
         return "no raylib " + (oldest.empty() ? "" : oldest + " or newer ") +
                "was found, and none could be fetched (the log says what was tried)";
     },
     .remedies = [](F, X) -> Strings {
         return {"run scripts/bootstrap, which builds raylib into .deps/linux, or install raylib yourself, then run scripts/run again"};
     },
     .evidence = {Quote::found}, .step = "configure"},
    // The driver was asked to confirm a program that no build made.
    {.id = "program-missing", .phase = Phase::build, .platform = Platform::any,
     .test = [](F f, Found &x) {
         const auto missing = std::find_if(f.lines.begin(), f.lines.end(), [](const std::string &line) {
             return std::string_view(line).ends_with(" is not there: the program was not built");
         });
         // Cuts the first word, the name of the program that spoke: "tolvane-drive: tolvane.exe is
         // not there: ..." keeps what comes after its first blank. There is a blank to find, as
         // the ending matched above begins with one.
         if (missing != f.lines.end()) x.detail = missing->substr(missing->find(' ') + 1);
         return missing != f.lines.end();
     },
     .words = [](F, X x) { return x.detail; },
     .remedies = [](F, X) -> Strings {
         return {"build it first (cmake --build --preset <the preset it was configured with>), then confirm it again"};
     },
     .evidence = {Quote::nothing}},
    {.id = "build-settings", .phase = Phase::build, .platform = Platform::any,
     .test = find_environment_settings,
     .words = [](F, X x) {
         // The step is a plain C string. Comparing it with a string_view compares the letters;
         // with a bare literal it would compare two addresses.
         return std::string(x.step == std::string_view("configure") ? "the compiler cannot build a program"
                                                                     : "the program does not link") +
                " with the compiler settings in the environment (" + x.detail + ")";
     },
     .remedies = [](F, X) -> Strings {
         // Changing the environment is not enough: CMake takes these variables at the first
         // configure and keeps them in its cache, so the old values would live on in build/linux.
         return {"fix or unset those settings (env -u NAME scripts/run runs without one) and remove build/linux, where CMake "
                 "keeps what its first configure took from them, then run scripts/run again"};
     },
     .evidence = {Quote::first_error}},
    {.id = "build-failed", .phase = Phase::build, .platform = Platform::any,
     .test = [](F, Found &) { return true; },
     .words = [](F f, X) { return "the " + f.in.build_step + " step failed" + (f.first_error.empty() ? "" : ": " + f.first_error); },
     .remedies = [](F f, X) -> Strings { return {"read the build's whole output: " + utf8_of(f.in.build_log)}; },
     .evidence = {Quote::first_error}},
    {.id = "check-not-made", .phase = Phase::run, .platform = Platform::any,
     .test = [](F f, Found &x) {
         const Check *check = f.first_unpassed();
         // Holds for a run with nothing wrong but a check that could not be made: the program
         // ended with status 0, and the first check that did not pass was not made. Without a
         // status, or with another one, the row unknown below takes over.
         if (!check || check->result != Check::Result::not_made || !f.status || *f.status != 0) return false;
         x.name = check->name;
         x.detail = check->figure;
         return true;
     },
     .words = [](F, X x) { return "tolvane ended with status 0, but not every check could be made: " + x.name + ": " + x.detail; },
     .remedies = [](F f, X) -> Strings {
         // Where no program can watch a window, running again on the same desktop would end the
         // same way, so the user is asked to look or to confirm on another system. Elsewhere a
         // display that can be watched is enough.
         if (!f.probe.watchable_desktop()) {
             return {"this desktop lets no other program see the window, so look at it yourself: it must show the "
                     "screen of docs/confirmation.png, and ESC and the close control must each close it",
                     "for every check, confirm the same sources on Linux (scripts/run) or Windows (the confirm target)"};
         }
         return {"run where the window can be watched: on an X display (DISPLAY=:N scripts/run), or on a private "
                 "virtual display: scripts/run --virtual-display"};
     },
     .evidence = {Quote::nothing}},
    {.id = "unknown", .phase = Phase::run, .platform = Platform::any,
     .test = [](F, Found &) { return true; },
     .words = [](F f, X) { return "the cause is not known (exit status " + f.status_text() + ")"; },
     .remedies = [](F f, X) -> Strings { return {"read the library's full log: " + utf8_of(f.log)}; },
     .evidence = {Quote::problems}},
};

// Decides before the test is run whether a row may be considered at all, so the tests need not ask
// which system they are on or whether there was a build.
bool applies(const Cause &cause, const Facts &f)
{
    // A row for both phases passes. Otherwise the row's phase must agree with what happened: a run
    // row on a failed build compares false with true and is turned down, and a build row on a
    // program that was built likewise.
    if (cause.phase != Phase::both && (cause.phase == Phase::build) != f.not_built()) return false;
    if (cause.platform == Platform::windows) return f.windows;
    if (cause.platform == Platform::x11) return !f.windows;
    return true;
}

// Chooses the lines shown as proof. When there is nothing to show the list is empty, not a list
// with one empty line.
Strings quoted(const Cause &cause, const Facts &f, const Found &found)
{
    switch (cause.evidence.quote) {
    // The filter belongs to the evidence and may be narrower than the row's test, so a row can
    // hold and still quote nothing.
    case Quote::lines: return f.first_lines(cause.evidence.test);
    case Quote::watcher: return f.last_said.empty() ? Strings{} : Strings{f.last_said};
    case Quote::problems: return f.last_problems();
    case Quote::first_error: return f.build_error.empty() ? Strings{} : Strings{f.build_error};
    case Quote::found: return found.line.empty() ? Strings{} : Strings{found.line};
    case Quote::nothing: break;
    }
    return {};
}

}  // namespace

// A view of the table itself, without a copy; it stays valid as long as the program runs.
std::span<const Cause> causes() { return table; }

// Finds the cause and has the row speak for it. Words, remedies and quotes must come after the
// test and use its Found, as they read what it stored there.
Told tell(const Facts &f)
{
    // A confirmed run has no cause. This must come before the loop, whose last row would otherwise
    // call it unknown.
    if (f.confirmed()) return {};
    for (const Cause &cause : table) {
        // New for each row: a test may write into it and then return false, as
        // find_environment_settings does, and those leftovers must not reach the next row's words.
        Found found;
        // Platform and phase are checked first, and the test is skipped when they do not fit.
        if (!applies(cause, f) || !cause.test(f, found)) continue;
        Told told;
        // Points into the table, which outlives the result.
        told.cause = &cause;
        told.words = cause.words(f, found);
        told.remedies = cause.remedies(f, found);
        told.logged = quoted(cause, f, found);
        // The most exact answer wins: the step the test found, then the row's own, then the one
        // the build reported. A library the linker missed gives "link" though its row says
        // "configure", and disk-full, which names none, gives the step that was running.
        told.step = found.step ? found.step : cause.step ? cause.step : f.in.build_step;
        return told;
    }
    fail("no cause of the setup report applies");  // the last rows always do
}

}  // namespace drive::report
