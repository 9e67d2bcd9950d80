// Drives the built program on the tests' X server: finds its window, reads its
// pixels back, presses keys and closes it, as a user's desktop would.
#include "program.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <regex>
#include <sstream>

#include <X11/keysym.h>
#include <gtest/gtest.h>

namespace {

using namespace xt;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Line {
    const char *name;
    Rgb colour;
    int x, y;
};
constexpr Line lines[] = {
    {"name and version", gray, 90, 50},
    {"confirmation", blue, 190, 200},
    {"how to quit", red, 190, 400},
};

class ConfirmationWindow : public ProgramTest {};

TEST_F(ConfirmationWindow, HasTheTitleAndAFixedClientSize)
{
    auto &run = start();
    EXPECT_EQ(x().title_of(run.window), window_title);
    EXPECT_EQ(x().size_of(run.window), std::make_pair(800, 450));

    const auto limits = x().size_limits(run.window);
    ASSERT_TRUE(limits) << "no minimum and maximum size in WM_NORMAL_HINTS: the window is resizable";
    EXPECT_EQ(limits->first, std::make_pair(800, 450)) << "minimum size";
    EXPECT_EQ(limits->second, std::make_pair(800, 450)) << "maximum size";

    EXPECT_EQ(x().windows_titled(window_title).size(), 1u) << "the program opened more than one window";
}

TEST_F(ConfirmationWindow, DrawsThreeLinesInTheirColoursOnTheBackground)
{
    auto &run = start();
    const Image screen = x().capture(run.window);
    keep_for_failure(screen, "screen");

    for (const auto &[colour, count] : screen.histogram()) {
        EXPECT_TRUE(colour == background || colour == gray || colour == blue || colour == red)
            << count << " pixels of colour " << to_string(colour) << ", which the screen does not use";
    }

    // A line's ink starts at its x and, as its first glyph may leave the top
    // rows of its 20 pixel cell blank, at or just below its y.
    std::vector<Box> boxes;
    for (const Line &line : lines) {
        SCOPED_TRACE(line.name);
        const Box box = screen.bounds_of(line.colour);
        ASSERT_FALSE(box.empty()) << "no pixel of colour " << to_string(line.colour);
        EXPECT_EQ(box.left, line.x);
        EXPECT_GE(box.top, line.y);
        EXPECT_LE(box.top, line.y + 2);
        EXPECT_LT(box.bottom, line.y + 20) << "taller than the font size";
        EXPECT_GT(box.right - box.left, 100) << "too short for its text";
        boxes.push_back(box);
    }
    EXPECT_NEAR(boxes[1].right, 752, 4) << "the confirmation line should end at about x = 752";
    EXPECT_LT(boxes[2].bottom, 420) << "the last line should end above y = 420";

    // Nothing but background around the lines.
    long stray = 0;
    for (int py = 0; py < screen.height; ++py) {
        for (int px = 0; px < screen.width; ++px) {
            const bool in_a_line = std::any_of(boxes.begin(), boxes.end(), [&](const Box &box) {
                return px >= box.left && px <= box.right && py >= box.top && py <= box.bottom;
            });
            if (!in_a_line && screen.at(px, py) != background) ++stray;
        }
    }
    EXPECT_EQ(stray, 0) << "pixels outside the three lines that are not background";
}

TEST_F(ConfirmationWindow, ShowsTheReferenceScreenPixelForPixel)
{
    std::string error;
    const auto reference = load_reference_screen(&error);
    ASSERT_TRUE(reference) << error;
    auto &run = start();
    const Image screen = x().capture(run.window);
    keep_for_failure(screen, "screen");
    EXPECT_EQ(compare_with_reference(screen, *reference), "") << "the reference is " << reference_screen_path();
}

// What the comparison says of a picture that differs from the reference in
// a known way: where, in which line's box, and the colours there.
struct DifferenceCase {
    const char *name;
    std::vector<std::pair<std::pair<int, int>, Rgb>> changed;  // pixels set to a colour
    int width = 800;                                           // the picture cut to this width
    std::vector<std::string> said;                             // parts of the description; none when equal
};
void PrintTo(const DifferenceCase &c, std::ostream *out) { *out << c.name; }

class ReferenceComparison : public ::testing::TestWithParam<DifferenceCase> {};

TEST_P(ReferenceComparison, SaysWhereTheScreenFirstDiffers)
{
    std::string error;
    const auto reference = load_reference_screen(&error);
    ASSERT_TRUE(reference) << error;
    Image screen = *reference;
    for (const auto &[at, colour] : GetParam().changed) {
        screen.pixels[static_cast<std::size_t>(at.second * screen.width + at.first)] = colour;
    }
    if (GetParam().width != screen.width) {
        Image cut{GetParam().width, screen.height, {}};
        for (int y = 0; y < screen.height; ++y) {
            for (int px = 0; px < cut.width; ++px) cut.pixels.push_back(screen.at(px, y));
        }
        screen = cut;
    }
    const std::string description = compare_with_reference(screen, *reference);
    EXPECT_EQ(description.empty(), GetParam().said.empty()) << "said: \"" << description << '"';
    for (const std::string &part : GetParam().said) {
        EXPECT_TRUE(description.find(part) != std::string::npos) << "no \"" << part << "\" in: " << description;
    }
}

constexpr Rgb dark_gray{80, 80, 80};
const std::string line_1 = "in line 1 \"Tolvane 0.0.1\", whose box is (90, 52)-(215, 65)";
const std::string line_2 =
    "in line 2 \"GREAT!! Your Native Windows raylib setup is confirmed!\", whose box is (190, 200)-(751, 219)";
const std::string line_3 = "in line 3 \"Press ESC to Quit\", whose box is (190, 402)-(377, 417)";
const std::string outside = "outside the boxes of the three lines";

INSTANTIATE_TEST_SUITE_P(
    Changed, ReferenceComparison,
    ::testing::Values(
        DifferenceCase{"nothing", {}, 800, {}},
        DifferenceCase{"ink_of_line_1",
                       {{{90, 52}, dark_gray}},
                       800,
                       {"1 pixel differs", "within (90, 52)-(90, 52)", "x = 90, y = 52, " + line_1,
                        "expected (130, 130, 130), got (80, 80, 80)"}},
        DifferenceCase{"ink_of_line_3_gone",
                       {{{190, 402}, background}},
                       800,
                       {"x = 190, y = 402, " + line_3, "expected (230, 41, 55), got (245, 245, 245)"}},
        // Box corners and the pixels just beside them.
        DifferenceCase{"background_at_top_left_of_line_2", {{{190, 200}, blue}}, 800, {"x = 190, y = 200, " + line_2}},
        DifferenceCase{"bottom_right_of_line_2", {{{751, 219}, red}}, 800, {"x = 751, y = 219, " + line_2}},
        DifferenceCase{"left_of_line_2", {{{189, 210}, blue}}, 800, {"x = 189, y = 210, " + outside}},
        DifferenceCase{"right_of_line_2", {{{752, 210}, blue}}, 800, {"x = 752, y = 210, " + outside}},
        DifferenceCase{"above_line_1", {{{100, 51}, gray}}, 800, {"x = 100, y = 51, " + outside}},
        DifferenceCase{"below_line_3", {{{200, 418}, red}}, 800, {"x = 200, y = 418, " + outside}},
        DifferenceCase{"last_pixel", {{{799, 449}, red}}, 800,
                       {"x = 799, y = 449, " + outside, "expected (245, 245, 245), got (230, 41, 55)"}},
        // The first in reading order is named, the box holds them all.
        DifferenceCase{"two_pixels",
                       {{{400, 300}, red}, {{100, 60}, dark_gray}},
                       800,
                       {"2 pixels differ", "within (100, 60)-(400, 300)", "x = 100, y = 60, " + line_1}},
        DifferenceCase{"narrower", {}, 799, {"the screen is 799 x 450 pixels, the reference 800 x 450"}}),
    [](const auto &test) { return std::string(test.param.name); });

TEST_F(ConfirmationWindow, ShowsTheSamePictureOnLaterFrames)
{
    auto &run = start();
    const Image first = x().capture(run.window);
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(200ms);
        const Image later = x().capture(run.window);
        keep_for_failure(later, "later-frame");
        ASSERT_TRUE(later == first) << "the picture changed after " << (i + 1) * 200 << " ms";
    }
    EXPECT_FALSE(run.process.wait_for_exit(0ms)) << "the program ended by itself";
}

// ------------------------------------------------------------------ pace

// The library's timer paces the frames at 60 a second. A frame that comes
// late under load is not made up for, so no stretch shows clearly more than
// 60; and the time between frames is slept, not spun. The bounds leave room
// for a machine whose every core is busy: there, 57 frames a second and 0.2
// CPU seconds a second were seen, against 98 frames a second for a target of
// 120 and 123 (or 2.4 CPU seconds a second when the machine is idle) for none.
TEST_F(ConfirmationWindow, PresentsAboutSixtyFramesASecondAndSleepsBetweenThem)
{
    auto &run = start();
    FrameCounter counter(x(), run.window);
    const double cpu_before = cpu_seconds(run.process.pid());
    const auto from = Clock::now();
    counter.watch(3000ms);
    const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
    const double fps = static_cast<double>(counter.frames().size()) / seconds;
    const double cpu = (cpu_seconds(run.process.pid()) - cpu_before) / seconds;
    std::cout << "frames per second: " << fps << ", CPU seconds per second: " << cpu << '\n';
    EXPECT_GE(fps, 50.0) << "fewer frames than the 60 a second the program asks for";
    EXPECT_LE(fps, 70.0) << "more frames than the 60 a second the program asks for";
    EXPECT_LT(cpu, 1.0) << "it works between frames instead of waiting for the next one";

    // Some releases write their log to a file only as they end.
    x().tap_key(run.window, XK_Escape);
    ASSERT_TRUE(run.process.wait_for_exit(program_command().exit_limit)) << "ESC did not end it";
    const std::string out = run.process.stdout_text();
    const std::regex target_line("(^|\n)INFO: TIMER: Target time per frame: 16\\.667 milliseconds\r?\n");
    EXPECT_TRUE(std::regex_search(out, target_line)) << "the log does not give the target of 60 a second:\n" << out;
}

// ------------------------------------------------------------------ closing

struct CloseCase {
    const char *name;
    void (*close)(const Connection &, WindowId);
};

void PrintTo(const CloseCase &c, std::ostream *out) { *out << c.name; }

class Closing : public ProgramTest, public ::testing::WithParamInterface<CloseCase> {};

// The number the library's log gives for what it loaded: the one group of
// the pattern, or empty when the log has no such line.
std::string logged_id(const std::string &out, const std::string &pattern)
{
    std::smatch found;
    return std::regex_search(out, found, std::regex(pattern)) ? found[1].str() : "";
}

std::vector<std::string> last_lines(const std::string &out, std::size_t count)
{
    std::vector<std::string> kept;
    std::istringstream text(out);
    for (std::string line; std::getline(text, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        kept.push_back(line);
    }
    kept.erase(kept.begin(), kept.end() - static_cast<std::ptrdiff_t>(std::min(count, kept.size())));
    return kept;
}

TEST_P(Closing, EndsTheProgramWithStatusZero)
{
    auto &run = start();
    // Not closed before it is asked to (a release that writes its log only
    // as it ends shows nothing here).
    EXPECT_EQ(run.process.stdout_text().find("Window closed"), std::string::npos) << "closed before it was asked";
    const auto asked = Clock::now();
    GetParam().close(x(), run.window);
    const Millis limit = program_command().exit_limit;
    const auto exit = run.process.wait_for_exit(limit);
    ASSERT_TRUE(exit) << "still running " << limit.count() << " ms after " << GetParam().name;
    EXPECT_FALSE(exit->signalled) << "killed by signal " << exit->code;
    EXPECT_EQ(exit->code, 0);
    EXPECT_LT(Clock::now() - asked, limit);
    EXPECT_TRUE(x().windows_titled(window_title).empty()) << "the window is still there";

    // A normal close releases what the library took at the start, each by
    // the number its log gave it then, and the log ends by saying so (raylib
    // 4.0 to 6.0 write these lines alike): the font's texture, the default
    // shader and texture, then the window.
    const std::string out = run.process.stdout_text();
    const std::string font = logged_id(
        out, R"(TEXTURE: \[ID ([0-9]+)\] Texture loaded successfully \([^)\n]*\)\r?\nINFO: FONT: Default font loaded)");
    const std::string shader = logged_id(out, R"(SHADER: \[ID ([0-9]+)\] Default shader loaded successfully)");
    const std::string texture = logged_id(out, R"(TEXTURE: \[ID ([0-9]+)\] Default texture loaded successfully)");
    ASSERT_FALSE(font.empty() || shader.empty() || texture.empty())
        << "the log does not say what the library loaded at the start:\n" << out;
    const std::vector<std::string> released = {
        "INFO: TEXTURE: [ID " + font + "] Unloaded texture data from VRAM (GPU)",
        "INFO: SHADER: [ID " + shader + "] Default shader unloaded successfully",
        "INFO: TEXTURE: [ID " + texture + "] Default texture unloaded successfully",
        "INFO: Window closed successfully",
    };
    EXPECT_EQ(last_lines(out, released.size()), released) << "the log does not end with the closing:\n" << out;
}

INSTANTIATE_TEST_SUITE_P(
    ByUser, Closing,
    ::testing::Values(
        CloseCase{"escape", [](const Connection &x, WindowId w) { x.tap_key(w, XK_Escape); }},
        CloseCase{"close_control", [](const Connection &x, WindowId w) { x.send_delete_request(w); }}),
    [](const auto &test) { return std::string(test.param.name); });

// ------------------------------------------------------------ no graphics

struct NoGraphicsCase {
    const char *name;
    std::map<std::string, std::optional<std::string>> env;
    // What GLFW must have said, natively or under Wine: the case's own cause,
    // not another failure (a Wine session whose desktop never started fails
    // every start alike).
    const char *cause;
    // Options of an X server of the case's own to run on; none: the tests' display.
    std::optional<std::vector<std::string>> own_server = std::nullopt;
};

void PrintTo(const NoGraphicsCase &c, std::ostream *out) { *out << c.name; }

class WithoutGraphics : public ProgramTest, public ::testing::WithParamInterface<NoGraphicsCase> {};

TEST_P(WithoutGraphics, FailsWithStatusOneAndAFatalLine)
{
    auto env = GetParam().env;
    std::optional<XServer> server;
    if (GetParam().own_server) {
        server.emplace(*GetParam().own_server);
        env["DISPLAY"] = server->display();
    }
    auto &process = launch({}, env);
    const auto exit = process.wait_for_exit(10s);
    ASSERT_TRUE(exit) << "still running 10 s after start";
    EXPECT_FALSE(exit->signalled) << "killed by signal " << exit->code;
    EXPECT_EQ(exit->code, 1);
    const std::string out = process.stdout_text();
    const std::regex fatal_line("(^|\n)FATAL: Failed to initialize Graphic Device\r?\n");
    EXPECT_TRUE(std::regex_search(out, fatal_line)) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex(GetParam().cause))) << "no line saying " << GetParam().cause << ":\n"
                                                                       << out;
    EXPECT_EQ(out.find("Target time per frame"), std::string::npos) << "it went on past opening the window";
    EXPECT_TRUE(x().windows_titled(window_title).empty()) << "a window was left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Missing, WithoutGraphics,
    ::testing::Values(NoGraphicsCase{"no_display",
                                     {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}},
                                     "X11: The DISPLAY environment variable is missing|Win32: Failed to create helper window"},
                      // A Wayland session without Xwayland: this build draws through X11 only.
                      NoGraphicsCase{"wayland_only",
                                     {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", "wayland-0"}},
                                     "X11: The DISPLAY environment variable is missing|Win32: Failed to create helper window"},
                      NoGraphicsCase{"opengl_below_3_3",
                                     {{"MESA_GL_VERSION_OVERRIDE", "3.0"}, {"MESA_GLSL_VERSION_OVERRIDE", "130"}},
                                     "(GLX|WGL): Failed to create (OpenGL )?context"},
                      NoGraphicsCase{"display_without_glx", {}, "GLX: GLX extension not found|WGL: Failed to set pixel format",
                                     std::vector<std::string>{"-extension", "GLX"}}),
    [](const auto &test) { return std::string(test.param.name); });

// ------------------------------------------------------------ arguments

struct ArgumentsCase {
    const char *name;
    std::vector<std::string> args;
};
void PrintTo(const ArgumentsCase &c, std::ostream *out) { *out << c.name; }

class Arguments : public ProgramTest, public ::testing::WithParamInterface<ArgumentsCase> {};

TEST_P(Arguments, ChangeNothing)
{
    Image plain;
    {
        auto &run = start();
        plain = x().capture(run.window);
        x().tap_key(run.window, XK_Escape);
        ASSERT_TRUE(run.process.wait_for_exit(program_command().exit_limit));
        forget_runs();
    }
    auto &run = start(GetParam().args);
    EXPECT_EQ(x().title_of(run.window), window_title);
    const Image screen = x().capture(run.window);
    keep_for_failure(screen, "with-arguments");
    EXPECT_TRUE(screen == plain) << "the screen differs from the one drawn without arguments";
    x().tap_key(run.window, XK_Escape);
    const auto exit = run.process.wait_for_exit(program_command().exit_limit);
    ASSERT_TRUE(exit);
    EXPECT_FALSE(exit->signalled);
    EXPECT_EQ(exit->code, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Given, Arguments,
    ::testing::Values(ArgumentsCase{"help", {"--help"}},
                      ArgumentsCase{"window_options", {"--fullscreen", "--width", "1920", "--height", "1080"}},
                      ArgumentsCase{"odd_strings", {"", "two words", "%s%s%s%n", "\xc3\xbc\xc3\xb1\xc3\xae"}}),
    [](const auto &test) { return std::string(test.param.name); });

// ------------------------------------------------------------ start folder

// Folders with spaces and letters beyond a Western ANSI code page (1252),
// which a Windows program can name only when it runs in UTF-8; and accented
// Latin letters, which 1252 has, but as other bytes than UTF-8's.
struct StartFolderCase {
    const char *name;
    const char *folder;  // UTF-8
};
void PrintTo(const StartFolderCase &c, std::ostream *out) { *out << c.name; }

class StartFolder : public ProgramTest, public ::testing::WithParamInterface<StartFolderCase> {};

// A path the log names, as a path here: under Wine, drive Z: is the root of
// the file system and folders are separated by backslashes.
std::string as_local_path(std::string logged)
{
    if (logged.rfind("Z:\\", 0) == 0) {
        logged.erase(0, 2);
        std::replace(logged.begin(), logged.end(), '\\', '/');
    }
    return logged;
}

TEST_P(StartFolder, F12WritesTheScreenshotThereAndTheLogNamesIt)
{
    const fs::path dir = output_folder() / GetParam().folder;
    fs::create_directory(dir);
    start_next_in(dir);
    auto &run = start();
    const Image screen = x().capture(run.window);
    x().tap_key(run.window, XK_F12);
    const fs::path shot = dir / "screenshot000.png";
    const bool written = wait_for_file(shot, 5s);
    x().tap_key(run.window, XK_Escape);
    const auto exit = run.process.wait_for_exit(program_command().exit_limit);
    const std::string out = run.process.stdout_text();
    ASSERT_TRUE(written) << "no screenshot000.png in " << dir.string() << "; stdout:\n" << out;
    std::string error;
    const auto image = read_png(shot.string(), &error);
    ASSERT_TRUE(image) << "unreadable PNG: " << error;
    keep_for_failure(*image, "screenshot");
    EXPECT_EQ(std::make_pair(image->width, image->height), std::make_pair(800, 450));
    EXPECT_TRUE(*image == screen) << "the screenshot differs from the screen";

    ASSERT_TRUE(exit) << "still running after ESC";
    EXPECT_FALSE(exit->signalled) << "killed by signal " << exit->code;
    EXPECT_EQ(exit->code, 0);
    std::smatch logged;
    const std::regex working_directory("(^|\n)INFO: SYSTEM: Working Directory: ([^\r\n]*)\r?\n");
    ASSERT_TRUE(std::regex_search(out, logged, working_directory)) << "no working directory in the log:\n" << out;
    EXPECT_EQ(as_local_path(logged[2].str()), dir.string()) << "the log names another folder";
}

INSTANTIATE_TEST_SUITE_P(
    Named, StartFolder,
    ::testing::Values(StartFolderCase{"cyrillic_and_chinese", "Тест 测试 dir"},
                      StartFolderCase{"accented_latin", "Café déjà vu"},
                      StartFolderCase{"beyond_16_bits", "notes 𝄞 🎵"}),
    [](const auto &test) { return std::string(test.param.name); });

// ------------------------------------------------------------ capture keys

TEST_F(ConfirmationWindow, F12WritesNumberedScreenshotsOfTheScreen)
{
    auto &run = start();
    const Image screen = x().capture(run.window);
    for (const char *name : {"screenshot000.png", "screenshot001.png"}) {
        SCOPED_TRACE(name);
        x().tap_key(run.window, XK_F12);
        const fs::path shot = run.cwd / name;
        ASSERT_TRUE(wait_for_file(shot, 5s)) << "no " << name << " in " << run.cwd;
        std::string error;
        const auto image = read_png(shot.string(), &error);
        ASSERT_TRUE(image) << "unreadable PNG: " << error;
        keep_for_failure(*image, name);
        EXPECT_EQ(std::make_pair(image->width, image->height), std::make_pair(800, 450));
        EXPECT_TRUE(*image == screen) << "the screenshot differs from the screen";
    }
    EXPECT_EQ(files_in(run.cwd), (std::vector<std::string>{"screenshot000.png", "screenshot001.png"}));
}

// ------------------------------------------------------------ output

TEST_F(ConfirmationWindow, WritesOnlyTheLibrarysLogLines)
{
    auto &run = start();
    x().tap_key(run.window, XK_Escape);
    ASSERT_TRUE(run.process.wait_for_exit(program_command().exit_limit));
    const std::string out = run.process.stdout_text();
    ASSERT_FALSE(out.empty()) << "nothing on standard output";
    EXPECT_EQ(out.back(), '\n') << "the last line is not ended";
    const std::regex log_line("(INFO|WARNING|ERROR|FATAL): .*");
    std::istringstream text(out);
    std::string line;
    int count = 0;
    while (std::getline(text, line)) {
        ++count;
        if (!line.empty() && line.back() == '\r') line.pop_back();  // a Windows program ends lines with CR LF
        EXPECT_TRUE(std::regex_match(line, log_line)) << "line " << count << " is not a log line: " << line;
        EXPECT_EQ(line.rfind("FATAL: ", 0), std::string::npos) << line;
    }
    EXPECT_NE(out.find("INFO: "), std::string::npos);
    EXPECT_EQ(run.process.stderr_text(), "") << "the program wrote to standard error";
}

}  // namespace
