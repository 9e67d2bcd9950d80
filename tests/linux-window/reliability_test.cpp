// The program under rough handling: its X server dying, being iconified,
// captures that cannot be written, a storm of keys, signals, and many starts
// in a row. Every case ends with nothing of the program left running.
#include "core/log.h"
#include "program.h"
#include "posix/process.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <random>

#include <X11/keysym.h>
#include <gtest/gtest.h>

namespace {

using namespace xt;
using drive::cpu_seconds;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

class Rough : public ProgramTest {};

TEST_F(Rough, EndsQuietlyWhenTheDisplayGoesAway)
{
    XServer server;
    auto &process = launch({}, {{"DISPLAY", server.display()}});
    ASSERT_NO_THROW(drive::wait_for_whole_frame(*drive::open_desktop(server.display(), 10s), 20s, &process.program()))
        << "no window on " << server.display();
    std::this_thread::sleep_for(300ms);  // a few frames
    server.kill_now();
    const auto exit = process.wait_for_exit(2s);
    ASSERT_TRUE(exit) << "still running 2 s after its X server died";
    if (exit->signalled) {
        EXPECT_NE(exit->code, SIGSEGV) << "crashed";
        EXPECT_NE(exit->code, SIGABRT) << "aborted";
    } else {
        EXPECT_NE(exit->code, 0) << "a lost display was reported as success";
    }
    EXPECT_FALSE(process.group_has_processes()) << "a process of the program is still running";
}

TEST_F(Rough, DrawsNothingWhileIconifiedAndTheSameScreenOnceRestored)
{
    auto &run = start();
    const Image before = x().capture(run.window);
    FrameCounter counter(x(), run.window);
    counter.watch(500ms);
    ASSERT_GE(counter.frames().size(), 20u) << "too few frames before iconifying to tell anything";

    iconify(x(), run.window);
    counter.watch(300ms);  // frames already on their way
    counter.reset();
    ASSERT_FALSE(run.process.wait_for_exit(0ms)) << "ended when iconified";
    // An unmapped window shows no damage whatever the program does, so its
    // CPU time tells whether it really stopped drawing.
    const double cpu_before = cpu_seconds(run.process.pid());
    counter.watch(1500ms);
    const double cpu_iconified = cpu_seconds(run.process.pid()) - cpu_before;
    EXPECT_EQ(counter.frames().size(), 0u) << "frames were presented while iconified";
    EXPECT_LT(cpu_iconified, 0.05) << "it kept working while iconified";

    restore(x(), run.window);
    ASSERT_NO_THROW(drive::wait_for_whole_frame(desktop(), 5s)) << "the window did not come back";
    counter.reset();
    counter.watch(1000ms);
    EXPECT_GE(counter.frames().size(), 40u) << "drawing did not resume at its pace after restoring";
    const Image after = x().capture(run.window);
    keep_for_failure(after, "restored");
    EXPECT_TRUE(after == before) << "the screen after restoring differs";

    x().tap_key(run.window, XK_Escape);
    const auto exit = run.process.wait_for_exit(program_command().exit_limit);
    ASSERT_TRUE(exit) << "ESC did not end it after restoring";
    EXPECT_FALSE(exit->signalled);
    EXPECT_EQ(exit->code, 0);
}

// ------------------------------------------------------- unwritable captures

struct UnwritableCase {
    const char *name;
    bool remove_after_start;  // the directory is removed once the program runs
    const char *directory;    // or a fixed one that takes no new files, even for root
};
void PrintTo(const UnwritableCase &c, std::ostream *out) { *out << c.name; }

class UnwritableCapture : public ProgramTest, public ::testing::WithParamInterface<UnwritableCase> {};

TEST_P(UnwritableCapture, KeepsRunningAndLogsWhatFailed)
{
    const fs::path dir = GetParam().directory ? fs::path(GetParam().directory) : fs::path(make_temp_dir("gone"));
    start_next_in(dir);
    auto &run = start();
    if (GetParam().remove_after_start) fs::remove(dir);

    x().tap_key(run.window, XK_F12);
    FrameCounter counter(x(), run.window);
    counter.watch(1000ms);
    EXPECT_GE(counter.frames().size(), 30u) << "frames stopped after the failed capture";
    EXPECT_FALSE(fs::exists(dir / "screenshot000.png"));

    x().tap_key(run.window, XK_Escape);
    const auto exit = run.process.wait_for_exit(program_command().exit_limit);
    ASSERT_TRUE(exit);
    EXPECT_FALSE(exit->signalled);
    EXPECT_EQ(exit->code, 0);
    const auto lines = drive::lines_of(run.process.stdout_text());
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string &line) {
        return (line.rfind("WARNING: ", 0) == 0 || line.rfind("ERROR: ", 0) == 0) &&
               line.find("screenshot000.png") != std::string::npos;
    })) << "the log does not say that the screenshot failed:\n" << run.process.stdout_text();
}

INSTANTIATE_TEST_SUITE_P(
    StartDirectory, UnwritableCapture,
    ::testing::Values(UnwritableCase{"removed_while_running", true, nullptr},
                      UnwritableCase{"proc", false, "/proc"}),
    [](const auto &test) { return std::string(test.param.name); });

// ------------------------------------------------------------- key storm

TEST_F(Rough, StaysResponsiveThroughAKeyStorm)
{
    auto &run = start();
    const Image screen = x().capture(run.window);
    x().focus(run.window);

    std::vector<unsigned long> keys = {XK_space, XK_Return, XK_Tab, XK_BackSpace, XK_Left, XK_Right,
                                       XK_Up,    XK_Down,   XK_F1,  XK_F5,        XK_F11};
    for (unsigned long key = XK_a; key <= XK_z; ++key) keys.push_back(key);
    for (unsigned long key = XK_0; key <= XK_9; ++key) keys.push_back(key);
    std::mt19937 random(20261221);
    std::uniform_int_distribution<std::size_t> pick(0, keys.size() - 1);

    // The library samples key state once a frame, so a press and release
    // inside one frame is never seen, and on a busy machine a frame may take
    // far longer than usual. F12 is therefore held down until its screenshot
    // is there, and left up until a few frames have passed, while the other
    // keys storm on: each of these presses must give exactly one screenshot.
    constexpr int held_f12_presses = 6;
    constexpr std::size_t frames_between_presses = 3;
    constexpr auto f12_wait = 10s;
    int f12_presses = 0;
    bool f12_down = false;
    auto f12_changed = Clock::now();
    std::string stalled;

    FrameCounter counter(x(), run.window);
    const auto began = Clock::now();
    long taps = 0;
    while (taps < 500 || f12_down || f12_presses < held_f12_presses) {
        const auto frames_since_change = static_cast<std::size_t>(
            std::count_if(counter.frames().begin(), counter.frames().end(),
                          [&](Clock::time_point frame) { return frame > f12_changed; }));
        char next_shot[64];
        std::snprintf(next_shot, sizeof next_shot, "screenshot%03d.png", f12_presses - 1);
        if (f12_down ? fs::exists(run.cwd / next_shot) : f12_presses < held_f12_presses &&
                                                              frames_since_change >= frames_between_presses) {
            f12_down = !f12_down;
            if (f12_down) ++f12_presses;
            x().press(XK_F12, f12_down);
            f12_changed = Clock::now();
        } else if ((f12_down || f12_presses < held_f12_presses) && Clock::now() - f12_changed > f12_wait) {
            stalled = f12_down ? "F12 press " + std::to_string(f12_presses) + " gave no " + next_shot
                               : "no frame came after F12 was let go";
            break;
        }
        const unsigned long key = keys[pick(random)];  // a press and a release each round
        x().press(key, true);
        x().press(key, false);
        ++taps;
        counter.poll();
        std::this_thread::sleep_for(1ms);
    }
    if (f12_down) x().press(XK_F12, false);
    ASSERT_EQ(stalled, "") << "within " << std::chrono::duration<double>(f12_wait).count() << " s, amid the storm";
    const double storm = std::chrono::duration<double>(Clock::now() - began).count();
    EXPECT_GE(static_cast<double>(taps) / storm, 250.0) << "the keys came too slowly for a storm";
    counter.watch(500ms);
    const auto seconds = std::chrono::duration<double>(Clock::now() - began).count();
    std::cout << taps << " taps and " << held_f12_presses << " held F12 presses in " << storm << " s; "
              << counter.frames().size() << " frames in " << seconds << " s\n";
    // Half the pace: each screenshot holds up a frame or two, and more on a
    // busy machine, where 41 to 51 frames a second were seen here.
    EXPECT_GE(static_cast<double>(counter.frames().size()), 30.0 * seconds)
        << "frames stopped coming during the storm";

    const std::vector<std::string> names = files_in(run.cwd);
    ASSERT_EQ(names.size(), static_cast<std::size_t>(held_f12_presses))
        << "F12 was held down " << held_f12_presses << " times during the storm, but " << names.size()
        << " screenshots were written";
    for (std::size_t i = 0; i < names.size(); ++i) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "screenshot%03zu.png", i);
        ASSERT_EQ(names[i], expected) << "screenshots are not numbered from 000 without a gap";
        ASSERT_TRUE(wait_for_file(run.cwd / names[i], 5s));
        std::string error;
        const auto image = read_picture((run.cwd / names[i]).string(), &error);
        ASSERT_TRUE(image) << names[i] << " is not a whole PNG: " << error;
        EXPECT_TRUE(*image == screen) << names[i] << " is not a picture of the screen";
    }

    x().tap_key(run.window, XK_Escape);
    const auto exit = run.process.wait_for_exit(program_command().exit_limit);
    ASSERT_TRUE(exit) << "ESC did not end it after the storm";
    EXPECT_FALSE(exit->signalled);
    EXPECT_EQ(exit->code, 0);
}

// ------------------------------------------------------------- signals

class Signalled : public ProgramTest, public ::testing::WithParamInterface<int> {};

TEST_P(Signalled, EndsAtOnceWithTheSignalStatus)
{
    auto &run = start();
    // Neither blocked, ignored nor caught, the signal ends the program where
    // it is, before any work of its own: at once, whatever the load. How long
    // the kernel then takes to tear its threads down is not the program's
    // doing: with every core busy, 0.7 to 0.8 s were seen.
    EXPECT_EQ(signal_disposition(run.process.pid(), GetParam()), "default")
        << "the program handles signal " << GetParam() << " itself";
    ASSERT_EQ(kill(run.process.pid(), GetParam()), 0);
    const auto exit = run.process.wait_for_exit(5s);
    ASSERT_TRUE(exit) << "still running 5 s after signal " << GetParam();
    EXPECT_TRUE(exit->signalled) << "exited with status " << exit->code << " instead of dying by the signal";
    EXPECT_EQ(exit->code, GetParam());
    EXPECT_FALSE(run.process.group_has_processes()) << "a process of the program is still running";
}

INSTANTIATE_TEST_SUITE_P(Posix, Signalled, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto &test) { return std::string(test.param == SIGTERM ? "SIGTERM" : "SIGINT"); });

// ------------------------------------------------------------- many starts

TEST_F(Rough, StartsAndStopsFiftyTimesInARow)
{
    std::optional<Image> first;
    for (int cycle = 1; cycle <= 50; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        auto &run = start();
        const Image screen = x().capture(run.window);
        if (!first) first = screen;
        if (!(screen == *first)) {
            keep_for_failure(screen, "cycle-" + std::to_string(cycle));
            ADD_FAILURE() << "the screen differs from the first cycle's";
        }
        x().tap_key(run.window, XK_Escape);
        const auto exit = run.process.wait_for_exit(program_command().exit_limit);
        ASSERT_TRUE(exit) << "ESC did not end it";
        ASSERT_FALSE(exit->signalled) << "killed by signal " << exit->code;
        ASSERT_EQ(exit->code, 0);
        forget_runs();
        // The next window must not be confused with this one.
        ASSERT_TRUE(wait_for_windows_to_go()) << "the window was still open 5 s after the program ended";
    }
}

}  // namespace
