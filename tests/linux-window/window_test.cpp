// What only X can show of the window: the pace of its frames, counted from
// X DAMAGE events. What the window shows, its keys and its closing are the
// driver's cases (tools/drive/core/cases.cpp), which every desktop runs alike.
#include "core/log.h"
#include "program.h"
#include "posix/process.h"

#include <algorithm>
#include <iostream>

#include <X11/keysym.h>
#include <gtest/gtest.h>

namespace {

using namespace xt;
using namespace std::chrono_literals;
using drive::cpu_seconds;

class ConfirmationWindow : public ProgramTest {};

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
    const auto lines = drive::lines_of(out);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "INFO: TIMER: Target time per frame: 16.667 milliseconds"), lines.end())
        << "the log does not give the target of 60 a second:\n" << out;
}

}  // namespace
