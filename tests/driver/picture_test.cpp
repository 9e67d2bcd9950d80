// The core's pictures, on the reference screen and on copies of it changed
// in known ways: what the comparison says of a difference, and that the
// reference itself shows the lines where the program draws them.
#include "core/cases.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace drive;

const Image &reference()
{
    static const Image picture = load_reference(TOLVANE_REFERENCE_SCREEN);
    return picture;
}

// The reference was saved from a real run and checked by eye; this pins it
// to the screen's facts, so that a wrong reference cannot pass a wrong
// program. A line's ink starts at its x and, as its first glyph may leave the
// top rows of its band blank, at or just below its y.
TEST(ReferenceScreen, HasTheThreeLinesWhereTheProgramDrawsThemOnTheBackground)
{
    const Image &screen = reference();
    ASSERT_EQ(std::make_pair(screen.width, screen.height), std::make_pair(screen_width, screen_height));
    for (const auto &[found, count] : screen.histogram()) {
        const Rgb colour = found;  // a structured binding cannot be captured before C++20
        const bool used = colour == background || std::any_of(std::begin(screen_lines), std::end(screen_lines),
                                                              [&](const ScreenLine &l) { return l.colour == colour; });
        EXPECT_TRUE(used) << count << " pixels of colour " << to_string(colour) << ", which the screen does not use";
    }
    std::vector<Box> boxes;
    for (const ScreenLine &line : screen_lines) {
        SCOPED_TRACE(line.text);
        const Box box = screen.bounds_of(line.colour);
        ASSERT_FALSE(box.empty()) << "no pixel of colour " << to_string(line.colour);
        EXPECT_EQ(box.left, line.x);
        EXPECT_GE(box.top, line.y);
        EXPECT_LE(box.top, line.y + 2);
        EXPECT_LT(box.bottom, line.y + line.size) << "taller than the font size";
        EXPECT_GT(box.right - box.left, 100) << "too short for its text";
        boxes.push_back(box);
    }
    EXPECT_NEAR(boxes[1].right, 752, 4) << "the confirmation line should end at about x = 752";
    EXPECT_LT(boxes[2].bottom, 420) << "the last line should end above y = 420";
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
    Image screen = reference();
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
    const std::string description = compare_with_reference(screen, reference());
    EXPECT_EQ(description.empty(), GetParam().said.empty()) << "said: \"" << description << '"';
    for (const std::string &part : GetParam().said) {
        EXPECT_TRUE(description.find(part) != std::string::npos) << "no \"" << part << "\" in: " << description;
    }
}

constexpr Rgb dark_gray{80, 80, 80};
constexpr Rgb gray = screen_lines[0].colour, blue = screen_lines[1].colour, red = screen_lines[2].colour;
const std::string line_1 = "in the band of line 1 \"Tolvane 0.0.1\" (rows 50 to 69)";
const std::string line_2 = "in the band of line 2 \"GREAT!! Your Native Windows raylib setup is confirmed!\" (rows 200 to 219)";
const std::string line_3 = "in the band of line 3 \"Press ESC to Quit\" (rows 400 to 419)";
const std::string box_1 = "its ink's box (90, 52)-(215, 65)";
const std::string box_2 = "its ink's box (190, 200)-(751, 219)";
const std::string box_3 = "its ink's box (190, 402)-(377, 417)";
const std::string outside = "on the background, outside the bands of the three lines";

INSTANTIATE_TEST_SUITE_P(
    Changed, ReferenceComparison,
    ::testing::Values(
        DifferenceCase{"nothing", {}, 800, {}},
        DifferenceCase{"ink_of_line_1",
                       {{{90, 52}, dark_gray}},
                       800,
                       {"1 pixel differs", "within (90, 52)-(90, 52)", "x = 90, y = 52, " + line_1 + ", inside " + box_1,
                        "expected (130, 130, 130), got (80, 80, 80)"}},
        DifferenceCase{"ink_of_line_3_gone",
                       {{{190, 402}, background}},
                       800,
                       {"x = 190, y = 402, " + line_3 + ", inside " + box_3, "expected (230, 41, 55), got (245, 245, 245)"}},
        // Box corners and the pixels just beside them.
        DifferenceCase{"top_left_of_line_2", {{{190, 200}, blue}}, 800, {"x = 190, y = 200, " + line_2 + ", inside " + box_2}},
        DifferenceCase{"bottom_right_of_line_2", {{{751, 219}, red}}, 800, {"x = 751, y = 219, " + line_2 + ", inside " + box_2}},
        DifferenceCase{"left_of_line_2", {{{189, 210}, blue}}, 800, {"x = 189, y = 210, " + line_2 + ", outside " + box_2}},
        DifferenceCase{"right_of_line_2", {{{752, 210}, blue}}, 800, {"x = 752, y = 210, " + line_2 + ", outside " + box_2}},
        DifferenceCase{"above_line_1", {{{100, 49}, gray}}, 800, {"x = 100, y = 49, " + outside}},
        DifferenceCase{"in_band_above_ink_of_line_1", {{{100, 51}, gray}}, 800, {"x = 100, y = 51, " + line_1 + ", outside " + box_1}},
        DifferenceCase{"below_line_3", {{{200, 420}, red}}, 800, {"x = 200, y = 420, " + outside}},
        DifferenceCase{"last_pixel", {{{799, 449}, red}}, 800,
                       {"x = 799, y = 449, " + outside, "expected (245, 245, 245), got (230, 41, 55)"}},
        // The first in reading order is named, the box holds them all.
        DifferenceCase{"two_pixels",
                       {{{400, 300}, red}, {{100, 60}, dark_gray}},
                       800,
                       {"2 pixels differ", "within (100, 60)-(400, 300)", "x = 100, y = 60, " + line_1}},
        DifferenceCase{"narrower", {}, 799, {"the screen is 799 x 450 pixels, the reference 800 x 450"}}),
    [](const auto &test) { return std::string(test.param.name); });

// An animated GIF is whole only with its trailer: a capture still being
// written must not count.
TEST(GifInfo, CountsTheFramesOfAWholeFileAndNoneOfOneCutShort)
{
    // A 2 x 1 GIF89a, a global table of two colours, two one-pixel-wide images.
    std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
    for (int frame = 0; frame < 2; ++frame) {
        const std::vector<std::uint8_t> image = {0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0};
        gif.insert(gif.end(), image.begin(), image.end());
    }
    std::vector<std::uint8_t> cut = gif;
    gif.push_back(0x3B);
    const auto info = read_gif_info(gif);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, 2);
    EXPECT_EQ(info->height, 1);
    EXPECT_EQ(info->frames, 2);
    EXPECT_FALSE(read_gif_info(cut)) << "a GIF without its trailer was taken as whole";
    EXPECT_FALSE(read_gif_info({'P', 'N', 'G'})) << "not a GIF at all";
}

}  // namespace
