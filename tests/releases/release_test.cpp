// What differs between raylib releases, driven from outside like the other
// window tests: the program built against one release must draw the main
// build's screen, and its Ctrl+F12 must do what that release does with it
// (TOLVANE_CTRL_F12: "gif" records an animated GIF, "screenshot" writes PNGs).
#include "program.h"

#include <gif_lib.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include <gtest/gtest.h>

namespace {

using namespace xt;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string expected_ctrl_f12()
{
    const char *value = std::getenv("TOLVANE_CTRL_F12");
    return value ? value : "";
}

// An animated GIF, each frame composed onto the canvas as a viewer shows it.
struct Gif {
    int width = 0, height = 0;
    std::vector<Image> frames;
};

std::optional<Gif> read_gif(const std::string &path, std::string &error)
{
    int code = 0;
    GifFileType *file = DGifOpenFileName(path.c_str(), &code);
    if (!file) {
        error = GifErrorString(code);
        return std::nullopt;
    }
    Gif gif;
    if (DGifSlurp(file) != GIF_OK) {
        error = GifErrorString(file->Error);
        DGifCloseFile(file, &code);
        return std::nullopt;
    }
    gif.width = file->SWidth;
    gif.height = file->SHeight;
    Image canvas{gif.width, gif.height, std::vector<Rgb>(static_cast<std::size_t>(gif.width * gif.height))};
    for (int i = 0; i < file->ImageCount; ++i) {
        const SavedImage &frame = file->SavedImages[i];
        const GifImageDesc &desc = frame.ImageDesc;
        const ColorMapObject *map = desc.ColorMap ? desc.ColorMap : file->SColorMap;
        GraphicsControlBlock control{};
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(file, i, &control);
        if (!map || desc.Left + desc.Width > gif.width || desc.Top + desc.Height > gif.height) {
            error = "frame " + std::to_string(i) + " has no colour map or lies outside the canvas";
            DGifCloseFile(file, &code);
            return std::nullopt;
        }
        for (int y = 0; y < desc.Height; ++y) {
            for (int x = 0; x < desc.Width; ++x) {
                const int index = frame.RasterBits[y * desc.Width + x];
                if (index == control.TransparentColor || index >= map->ColorCount) continue;
                const GifColorType c = map->Colors[index];
                canvas.pixels[static_cast<std::size_t>((desc.Top + y) * gif.width + desc.Left + x)] =
                    Rgb{c.Red, c.Green, c.Blue};
            }
        }
        gif.frames.push_back(canvas);
    }
    DGifCloseFile(file, &code);
    return gif;
}

// The largest difference of any colour channel between two pictures of one size.
int largest_difference(const Image &a, const Image &b)
{
    int largest = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        for (auto channel : {&Rgb::r, &Rgb::g, &Rgb::b}) {
            largest = std::max(largest, std::abs(int(a.pixels[i].*channel) - int(b.pixels[i].*channel)));
        }
    }
    return largest;
}

class Release : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        behaviour_ = expected_ctrl_f12();
        ASSERT_TRUE(behaviour_ == "gif" || behaviour_ == "screenshot")
            << "TOLVANE_CTRL_F12 must say what Ctrl+F12 does with this release: gif or screenshot, not '"
            << behaviour_ << "'";
    }
    void ctrl_f12(const ProgramRun &run) const { x().tap_key(run.window, XK_F12, XK_Control_L); }
    std::string behaviour_;
};

TEST_F(Release, DrawsTheMainBuildsScreen)
{
    Image reference;
    {
        const auto &main_build = start_other(TOLVANE_REFERENCE_PROGRAM);
        reference = x().capture(main_build.window);
        keep_for_failure(reference, "main-build");
        forget_runs();  // ends the main build's program
    }
    const auto deadline = Clock::now() + 5s;
    while (!x().windows_titled(window_title).empty() && Clock::now() < deadline) std::this_thread::sleep_for(50ms);

    auto &run = start();
    const Image screen = x().capture(run.window);
    keep_for_failure(screen, "release");
    EXPECT_EQ(compare_with_reference(screen, reference), "")
        << "this release draws a screen that differs from the main build's";
}

TEST_F(Release, CtrlF12TwiceCapturesTheScreen)
{
    auto &run = start();
    const Image screen = x().capture(run.window);
    ctrl_f12(run);
    std::this_thread::sleep_for(1500ms);  // long enough for several frames at the GIF's 10 per second
    ctrl_f12(run);

    if (behaviour_ == "screenshot") {
        for (const char *name : {"screenshot000.png", "screenshot001.png"}) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(wait_for_file(run.cwd / name, 5s)) << "no " << name << " in " << run.cwd;
            std::string error;
            const auto image = read_picture((run.cwd / name).string(), &error);
            ASSERT_TRUE(image) << "unreadable PNG: " << error;
            EXPECT_TRUE(*image == screen) << "the screenshot differs from the screen";
        }
        EXPECT_EQ(files_in(run.cwd), (std::vector<std::string>{"screenshot000.png", "screenshot001.png"}));
        return;
    }

    // The library names the file screenrec%03i.gif.
    const auto deadline = Clock::now() + 5s;
    std::vector<std::string> written;
    while ((written = files_in(run.cwd)).empty() && Clock::now() < deadline) std::this_thread::sleep_for(50ms);
    ASSERT_EQ(written.size(), 1u) << "not one file written in " << run.cwd;
    const std::string &name = written[0];
    EXPECT_TRUE(name.size() == 16 && name.rfind("screenrec", 0) == 0 && name.compare(12, 4, ".gif") == 0 &&
                name.find_first_not_of("0123456789", 9) == 12)
        << name;
    std::cout << "the recording is " << written[0] << '\n';
    ASSERT_TRUE(wait_for_file(run.cwd / written[0], 5s));

    std::string error;
    const auto gif = read_gif((run.cwd / written[0]).string(), error);
    ASSERT_TRUE(gif) << "unreadable GIF: " << error;
    EXPECT_EQ(std::make_pair(gif->width, gif->height), std::make_pair(800, 450));
    EXPECT_GT(gif->frames.size(), 1u) << "not an animation";
    for (std::size_t i = 0; i < gif->frames.size() && gif->width == 800 && gif->height == 450; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        keep_for_failure(gif->frames[i], "gif-frame-" + std::to_string(i));
        // The GIF's palette is coarser than the screen's colours, no more.
        EXPECT_LE(largest_difference(gif->frames[i], screen), 24) << "the frame's colours are far from the screen's";
    }
    EXPECT_FALSE(run.process.wait_for_exit(0ms)) << "the program ended while recording";
}

TEST_F(Release, CtrlF12ThenClosingLeavesNoRecording)
{
    auto &run = start();
    ctrl_f12(run);
    std::this_thread::sleep_for(500ms);
    x().send_delete_request(run.window);
    const auto exit = run.process.wait_for_exit(program_command().exit_limit);
    ASSERT_TRUE(exit) << "still running after the close control";
    EXPECT_FALSE(exit->signalled) << "killed by signal " << exit->code;
    EXPECT_EQ(exit->code, 0);
    const auto expected =
        behaviour_ == "gif" ? std::vector<std::string>{} : std::vector<std::string>{"screenshot000.png"};
    EXPECT_EQ(files_in(run.cwd), expected);
}

}  // namespace
