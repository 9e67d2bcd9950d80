#include "cases.h"

#include "log.h"

#include <algorithm>
#include <cstdio>
#include <thread>

namespace drive {

namespace fs = std::filesystem;

Image wait_for_picture(Program &program, const fs::path &path)
{
    const auto deadline = Clock::now() + 10s;
    std::string error;
    while (Clock::now() < deadline) {
        std::error_code ec;
        if (fs::file_size(path, ec) > 0 && !ec) {
            if (auto image = read_picture(path, &error)) return *image;  // readable only once whole
        }
        std::this_thread::sleep_for(50ms);
    }
    fail("no readable " + utf8_of(path.filename()) + " in " + utf8_of(path.parent_path()) + " within 10 s" +
         (error.empty() ? "" : " (it " + error + ")") + "; the log ended:\n" + tail_of(program.stdout_text(), 6));
}

SeenScreen see_screen(Desktop &desktop, Program &program, WindowHandle window, const Image &reference, Millis limit,
                      const fs::path &start_dir)
{
    if (auto screen = wait_for_screen(desktop, program, window, reference, limit)) {
        return {std::move(*screen), false,
                "the window shows the confirmation screen (read with " + desktop.capture_method() + ")"};
    }
    const std::string how = (desktop.wholly_on_screen(window) ? "the desktop gave none of the window's pixels (" +
                                                                     desktop.capture_method() + ")"
                                                               : std::string("the window lies partly beyond the screen")) +
                            ": the screen is read from an F12 screenshot";
    desktop.press(window, {Key::f12});
    Image shot;
    try {
        shot = wait_for_picture(program, start_dir / "screenshot000.png");
    } catch (const Interrupted &) {
        throw;
    } catch (const Failure &failure) {
        fail(how + ", and " + failure.what());
    }
    if (const auto diff = compare_with_reference(shot, reference); !diff.empty()) {
        fail("the screen (read from its F12 screenshot) is not the confirmation screen: " + diff);
    }
    return {std::move(shot), true, how};
}

Image load_reference(const fs::path &path)
{
    std::string error;
    auto reference = read_picture(path, &error);
    if (!reference) fail("cannot read the reference screen " + utf8_of(path) + ": " + error);
    if (reference->width != screen_width || reference->height != screen_height) {
        fail("the reference screen " + utf8_of(path) + " is not " + std::to_string(screen_width) + " x " +
             std::to_string(screen_height));
    }
    return *reference;
}

// One case's run: its folders, the program, its window and what it showed.
class CaseRun {
public:
    CaseRun(Desktop &desktop, const CaseOptions &options, std::ostream &out)
        : desktop_(desktop), options_(options), out_(out)
    {
        const fs::path base = options.work_dir.empty() ? fs::current_path() : options.work_dir;
        // A folder no earlier run left (Wine reuses process ids).
        for (int n = 0; !fs::create_directories(folder_ = fs::absolute(base / ("drive-" + options.name + "-" +
                                                                                 std::to_string(n))));
             ++n) {
        }
        std::string name = options.folder.empty() ? "start" : options.folder;
        if (options.path_bytes > 0) {
            // CJK letters (3 bytes each in UTF-8), then ASCII, to the length asked for.
            const std::size_t base_bytes = utf8_of(folder_ / path_of_utf8(name)).size();
            if (base_bytes >= options.path_bytes) fail("the start folder's path is longer than --path-bytes already");
            std::size_t missing = options.path_bytes - base_bytes;
            for (; missing >= 3; missing -= 3) name += "\xe7\xa1\xae";  // 确
            name.append(missing, 'a');
        }
        start_dir_ = folder_ / path_of_utf8(name);
        fs::create_directories(start_dir_);
    }

    const fs::path &folder() const { return folder_; }
    const fs::path &start_dir() const { return start_dir_; }
    const CaseOptions &options() const { return options_; }
    Desktop &desktop() { return desktop_; }
    WindowHandle window() const { return window_; }
    const Image &screen() const { return screen_; }
    Program &program() { return *program_; }
    void say(const std::string &line) { out_ << "drive: " << line << '\n' << std::flush; }

    void start()
    {
        Launch launch;
        launch.program = options_.program;
        launch.args = options_.args;
        launch.cwd = start_dir_;
        launch.stdout_path = folder_ / "stdout.txt";
        launch.stderr_path = folder_ / "stderr.txt";
        launch.env = options_.env;
        program_ = start_program(launch);
    }

    // Starts the program and waits until its window shows the reference
    // screen. Where the desktop gives none of the window's pixels, the
    // program's own F12 screenshot stands for the screen; the F12 cases
    // count that file in.
    void start_and_see_screen()
    {
        const Image reference = load_reference(options_.reference);
        start();
        window_ = wait_for_window(desktop_, *program_, options_.window_wait);
        SeenScreen seen = see_screen(desktop_, *program_, window_, reference, options_.window_wait, start_dir_);
        screen_ = std::move(seen.image);
        fallback_shot_ = seen.from_screenshot;
        say(seen.how);
    }

    std::optional<Image> capture_now() { return fallback_shot_ ? std::nullopt : desktop_.capture(window_); }

    // Ends as a normal close ends: status 0 within the limit, the window
    // gone, and the log's whole closing sequence.
    void expect_closed_by(const std::string &how)
    {
        const auto exit = program_->wait_for_exit(options_.exit_limit);
        if (!exit) fail("still running " + std::to_string(options_.exit_limit.count()) + " ms after " + how);
        if (exit->signalled || exit->code != 0) fail("ended with " + describe(*exit) + " after " + how + ", not status 0");
        if (desktop_.is_open(window_)) fail("the window is still there after the program ended");
        if (const auto fault = check_closing(program_->stdout_text()); !fault.empty()) {
            fail("after " + how + ", " + fault);
        }
        say(how + " ended the program with status 0; the window closed and the log ends with the closing");
    }

    Image wait_for_picture(const std::string &name) { return drive::wait_for_picture(*program_, start_dir_ / name); }

    // The number of the next screenshot, counting the fallback's.
    std::string screenshot_name(int n) const
    {
        char name[32];
        std::snprintf(name, sizeof name, "screenshot%03d.png", n + (fallback_shot_ ? 1 : 0));
        return name;
    }

    void expect_screenshot(const std::string &name)
    {
        const Image shot = wait_for_picture(name);
        if (shot.width != screen_width || shot.height != screen_height) {
            fail(name + " is " + std::to_string(shot.width) + " x " + std::to_string(shot.height));
        }
        if (const auto diff = compare_with_reference(shot, screen_); !diff.empty()) {
            fail(name + " differs from the screen: " + diff);
        }
        say(name + " equals the screen");
        await_frames_after_capture();
    }

    // The frame that wrote a capture takes long, and key events that come
    // during it reach the program together: a press and its release seen in
    // one frame go unseen. So the next key waits until the program presents
    // frames again (a few; where the desktop cannot count them, a quarter
    // of a second, some 15 frames).
    void await_frames_after_capture()
    {
        const auto start = desktop_.frames_presented(window_);
        if (!start) {
            std::this_thread::sleep_for(250ms);
            return;
        }
        const auto deadline = Clock::now() + 5s;
        while (Clock::now() < deadline) {
            if (const auto now = desktop_.frames_presented(window_); now && *now >= *start + 3) return;
            std::this_thread::sleep_for(10ms);
        }
    }

    // The start folder holds exactly these (and the fallback's screenshot).
    void expect_files(std::vector<std::string> names) const
    {
        if (fallback_shot_) names.push_back("screenshot000.png");
        std::vector<std::string> found;
        for (const auto &entry : fs::directory_iterator(start_dir_)) found.push_back(utf8_of(entry.path().filename()));
        std::sort(found.begin(), found.end());
        std::sort(names.begin(), names.end());
        if (found == names) return;
        std::string have, want;
        for (const auto &n : found) have += " " + n;
        for (const auto &n : names) want += " " + n;
        fail("the start folder holds" + (have.empty() ? std::string(" nothing") : have) + ", not" + want);
    }

    void expect_logged_folder()
    {
        const std::string out = program_->stdout_text();
        const auto logged = logged_value(out, "INFO: SYSTEM: Working Directory: ");
        if (!logged) {
            // raylib 4.0 does not log it: the screenshots' folder, checked
            // above, is then the only word on it.
            say("the library does not log its working directory; the screenshots are in the start folder");
            return;
        }
        const std::string expected = desktop_.logged_path(start_dir_);
        if (*logged != expected) fail("the log names the folder " + *logged + ", not " + expected);
        say("the log names the start folder " + *logged);
    }

private:
    Desktop &desktop_;
    const CaseOptions &options_;
    std::ostream &out_;
    fs::path folder_, start_dir_;
    std::unique_ptr<Program> program_;
    WindowHandle window_ = 0;
    Image screen_;
    bool fallback_shot_ = false;
};

namespace {

void check_shape(CaseRun &run)
{
    Desktop &desktop = run.desktop();
    if (const auto title = desktop.title_of(run.window()); title != window_title) fail("the title is \"" + title + "\"");
    const WindowShape shape = desktop.shape_of(run.window());
    if (shape.client_width != screen_width || shape.client_height != screen_height) {
        fail("the client area is " + std::to_string(shape.client_width) + " x " + std::to_string(shape.client_height) +
             ", not " + std::to_string(screen_width) + " x " + std::to_string(screen_height));
    }
    if (!shape.resizable.empty()) fail("the window can be resized: " + shape.resizable);
    const auto windows = desktop.windows_of(run.program());
    if (windows.size() != 1) fail("the program shows " + std::to_string(windows.size()) + " windows, not one");
    run.say("the window is titled " + std::string(window_title) + ", 800 x 450 and of fixed size");
}

void check_output(CaseRun &run)
{
    if (const auto fault = check_log_lines(run.program().stdout_text(), false); !fault.empty()) fail(fault);
    if (const auto err = run.program().stderr_text(); !err.empty()) fail("the program wrote to standard error: " + err);
    run.say("standard output holds the library's log lines alone, standard error nothing");
}

void run_screen(CaseRun &run)
{
    run.start_and_see_screen();
    check_shape(run);
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(300ms);
        if (const auto later = run.capture_now()) {
            if (const auto diff = compare_with_reference(*later, run.screen()); !diff.empty()) {
                fail("a later frame differs from the first: " + diff);
            }
        }
    }
    if (const auto exit = run.program().exit()) fail("the program ended by itself (" + describe(*exit) + ") while its screen was shown");
    run.desktop().press(run.window(), {Key::escape});
    run.expect_closed_by("ESC");
    check_output(run);
}

void run_escape(CaseRun &run)
{
    run.start_and_see_screen();
    // Not closed before it is asked to.
    if (run.program().stdout_text().find("Window closed") != std::string::npos) fail("the window closed before ESC");
    run.desktop().press(run.window(), {Key::escape});
    run.expect_closed_by("ESC");
}

void run_close(CaseRun &run)
{
    run.start_and_see_screen();
    run.desktop().close(run.window());
    run.expect_closed_by("the close control");
}

void run_arguments(CaseRun &run)
{
    if (run.options().args.empty()) fail("the arguments case needs arguments after --");
    run.start_and_see_screen();
    if (const auto title = run.desktop().title_of(run.window()); title != window_title) fail("the title is \"" + title + "\"");
    run.desktop().press(run.window(), {Key::escape});
    run.expect_closed_by("ESC");
}

// raylib (5.0 and later) logs this when its screenshot is not in the file
// it named.
constexpr const char *unsaved_shot = "] Screenshot could not be saved";

// The screenshots' paths raylib logged as not saved.
std::vector<std::string> unsaved_shots(const std::string &out)
{
    std::vector<std::string> paths;
    const std::string head = "WARNING: SYSTEM: [";
    for (const std::string &line : lines_of(out)) {
        if (line.rfind(head, 0) == 0 && line.size() > head.size() + std::string(unsaved_shot).size() &&
            line.compare(line.size() - std::string(unsaved_shot).size(), std::string::npos, unsaved_shot) == 0) {
            paths.push_back(line.substr(head.size(), line.size() - head.size() - std::string(unsaved_shot).size()));
        }
    }
    return paths;
}

// F12 twice where the start folder is too long for raylib's screenshot
// path (MAX_FILEPATH_LENGTH): each press logs its path cut short as not
// saved, and no file appears.
void expect_cut_screenshots(CaseRun &run)
{
    const auto folder = logged_value(run.program().stdout_text(), "INFO: SYSTEM: Working Directory: ");
    if (!folder) fail("the library does not log its working directory, so the cut of its screenshot path cannot be told");
    for (std::size_t n = 0; n < 2; ++n) {
        run.desktop().press(run.window(), {Key::f12});
        const auto deadline = Clock::now() + 10s;
        while (unsaved_shots(run.program().stdout_text()).size() <= n) {
            if (Clock::now() > deadline) {
                fail("F12 logged no \"Screenshot could not be saved\" within 10 s (the raylib in use has room for "
                     "this start folder?); the log ended:\n" + tail_of(run.program().stdout_text(), 6));
            }
            std::this_thread::sleep_for(50ms);
        }
        const std::string path = unsaved_shots(run.program().stdout_text())[n];
        const std::string whole = *folder + "/" + run.screenshot_name(static_cast<int>(n));
        if (path.size() >= whole.size() || whole.compare(0, path.size(), path) != 0) {
            fail("the screenshot not saved is " + path + ", not " + whole + " cut short");
        }
        run.say("F12 saved nothing: raylib cut its path to " + path);
        run.await_frames_after_capture();
    }
    run.desktop().press(run.window(), {Key::escape});
    run.expect_closed_by("ESC");
    run.expect_files({});
}

// F12 twice: two numbered screenshots of the screen in the start folder,
// which the log names.
void run_f12(CaseRun &run)
{
    run.start_and_see_screen();
    if (run.options().screenshots_cut) return expect_cut_screenshots(run);
    for (int n = 0; n < 2; ++n) {
        run.desktop().press(run.window(), {Key::f12});
        run.expect_screenshot(run.screenshot_name(n));
    }
    run.desktop().press(run.window(), {Key::escape});
    run.expect_closed_by("ESC");
    run.expect_files({run.screenshot_name(0), run.screenshot_name(1)});
    run.expect_logged_folder();
}

// Ctrl+F12 twice, as the release does it: one animated GIF, or (releases
// whose Ctrl+F12 is a screenshot) two screenshots.
void run_ctrl_f12(CaseRun &run)
{
    const std::string &does = run.options().ctrl_f12;
    if (does != "gif" && does != "screenshot") fail("--ctrl-f12= must say what the release does: gif or screenshot");
    run.start_and_see_screen();
    run.desktop().press(run.window(), {Key::control, Key::f12});
    std::this_thread::sleep_for(1500ms);  // some frames into the recording
    run.desktop().press(run.window(), {Key::control, Key::f12});
    if (does == "screenshot") {
        for (int n = 0; n < 2; ++n) run.expect_screenshot(run.screenshot_name(n));
        run.desktop().press(run.window(), {Key::escape});
        run.expect_closed_by("ESC");
        run.expect_files({run.screenshot_name(0), run.screenshot_name(1)});
        return;
    }
    const std::string name = "screenrec001.gif";
    const auto deadline = Clock::now() + 15s;
    std::optional<GifInfo> info;
    const fs::path gif = run.start_dir() / name;
    while (!(info = read_gif_info(read_bytes(gif))) && Clock::now() < deadline) std::this_thread::sleep_for(100ms);
    if (!info) fail("no whole " + name + " within 15 s; the log ended:\n" + tail_of(run.program().stdout_text(), 6));
    if (info->width != screen_width || info->height != screen_height) {
        fail(name + " is " + std::to_string(info->width) + " x " + std::to_string(info->height));
    }
    if (info->frames < 2) fail(name + " holds " + std::to_string(info->frames) + " frame: it is not animated");
    run.say(name + " is 800 x 450 with " + std::to_string(info->frames) + " frames");
    run.desktop().press(run.window(), {Key::escape});
    run.expect_closed_by("ESC");
    run.expect_files({name});
}

// No window can open: status 1 and the fatal line, with the library's own
// lines before it and, given --cause=, the line that says why.
void run_fails(CaseRun &run)
{
    run.start();
    const auto deadline = Clock::now() + run.options().window_wait;
    std::optional<Exit> exit;
    while (!(exit = run.program().exit())) {
        for (WindowHandle window : run.desktop().windows_of(run.program())) {
            if (run.desktop().title_of(window) == window_title) fail("its window opened, where it should have failed");
        }
        if (Clock::now() > deadline) {
            fail("still running " + std::to_string(run.options().window_wait.count()) +
                 " s after start, with no window of its own (a hang, or a crash dialog); its log ended:\n" +
                 tail_of(run.program().stdout_text(), 6));
        }
        std::this_thread::sleep_for(50ms);
    }
    const std::string out = run.program().stdout_text();
    if (exit->signalled || exit->code != fatal_status) {
        fail("ended with " + describe(*exit) + ", not status 1; its log ended:\n" + tail_of(out, 6));
    }
    if (!has_fatal_line(out)) fail(std::string("no line \"") + fatal_line + "\" on standard output:\n" + tail_of(out, 6));
    if (const auto fault = check_log_lines(out, true); !fault.empty()) fail(fault);
    if (lines_of(out).size() < 2) fail("only the fatal line: the library's own log lines are missing");
    if (opened_window(out)) fail("it went on past opening the window (the frame timer was set)");
    const std::string &cause = run.options().cause;
    if (!cause.empty() && out.find(cause) == std::string::npos) {
        fail("no line saying " + cause + " (the case's own cause, not another failure):\n" + tail_of(out, 8));
    }
    run.say("status 1 with the fatal line; the log ended:\n" + tail_of(out, 3));
}

}  // namespace

const std::vector<CaseInfo> &case_table()
{
#define DRIVE_CASE(name, checks, run) {name, checks, run},
#define DRIVE_RUN(...)
    static const std::vector<CaseInfo> table = {
#include "cases.def"
    };
#undef DRIVE_CASE
#undef DRIVE_RUN
    return table;
}

const CaseInfo *find_case(const std::string &name)
{
    const auto &table = case_table();
    const auto found = std::find_if(table.begin(), table.end(), [&](const CaseInfo &c) { return name == c.name; });
    return found == table.end() ? nullptr : &*found;
}

const std::vector<RunInfo> &run_table()
{
#if defined(_WIN32)
    const std::string desktop = "win32";
#elif defined(__APPLE__)
    const std::string desktop = "macos";
#else
    const std::string desktop = "x11";
#endif
    struct Row {
        const char *name, *desktop;
        std::vector<std::string> args;
    };
#define DRIVE_CASE(...)
#define DRIVE_RUN(name, desktop, ...) {name, #desktop, {__VA_ARGS__}},
    static const std::vector<Row> rows = {
#include "cases.def"
    };
#undef DRIVE_CASE
#undef DRIVE_RUN
    static const std::vector<RunInfo> table = [&] {
        std::vector<RunInfo> runs;
        for (const Row &row : rows) {
            if (row.desktop == std::string("all") || row.desktop == desktop) {
                runs.push_back({row.name, row.args[0], std::vector<std::string>(row.args.begin() + 1, row.args.end())});
            }
        }
        return runs;
    }();
    return table;
}

const RunInfo *find_run(const std::string &name)
{
    const auto &table = run_table();
    const auto found = std::find_if(table.begin(), table.end(), [&](const RunInfo &r) { return name == r.name; });
    return found == table.end() ? nullptr : &*found;
}

int run_case(Desktop &desktop, const CaseOptions &options, std::ostream &out, std::ostream &err)
{
    const CaseInfo *found = find_case(options.name);
    if (!found) {
        err << "tolvane-drive: no case named '" << options.name << "'\n";
        return 2;
    }
    std::optional<CaseRun> run;
    try {
        run.emplace(desktop, options, out);
        found->run(*run);
    } catch (const std::exception &failure) {
        err << "tolvane-drive: " << options.name << ": FAILED: " << failure.what() << '\n';
        if (run) err << "kept for inspection: " << utf8_of(run->folder()) << '\n';
        return 1;
    }
    const fs::path folder = run->folder();
    run.reset();  // the program goes before its folder
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    out << "drive: " << options.name << " passed\n";
    return 0;
}

}  // namespace drive
