// Pictures of the screen and what can be told from them: the comparison with
// the reference screen, whose message says where to look for a fault, and the
// blocks of an animated GIF. Reading and writing PNG files is per platform
// (posix/png.cpp with libpng, win32/picture.cpp with WIC).
#pragma once

#include "screen.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace drive {

std::string to_string(Rgb c);  // "(r, g, b)"

struct Box {
    int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; empty when right < left
    bool empty() const { return right < left; }
};
std::string to_string(const Box &box);  // "(left, top)-(right, bottom)"

struct Image {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;  // row by row from the top-left corner
    Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }
    bool operator==(const Image &other) const = default;
    std::map<Rgb, long> histogram() const;
    Box bounds_of(Rgb colour) const;  // smallest box holding every pixel of that colour
    bool uniform() const;             // one colour everywhere (or no pixels)
    bool shows_text() const;          // ink of any of the screen's lines
    bool shows_all_lines() const;     // ink of all three
};

// Empty when the screen equals the reference pixel for pixel. Otherwise how
// many pixels differ and the box around them, the first one in reading order
// with its x and y, the band of rows it lies in (a line's, or the
// background) and whether it is inside that line's ink in the reference, and
// the colour expected and got there; a screen of another size says so.
std::string compare_with_reference(const Image &screen, const Image &reference);

// The band of rows y lies in: "in the band of line 2 "GREAT!! ..." (rows 200
// to 219)", or "on the background, outside the bands of the three lines".
std::string band_of(int y);

// An animated GIF's logical size and frame count, read from its blocks; none
// when the bytes are not a whole GIF (cut short, or still being written).
struct GifInfo {
    int width = 0, height = 0, frames = 0;
};
std::optional<GifInfo> read_gif_info(const std::vector<std::uint8_t> &bytes);
std::vector<std::uint8_t> read_bytes(const std::filesystem::path &path);

// PNG files, per platform: a picture must be opaque everywhere to be compared
// with a screen.
std::optional<Image> read_picture(const std::filesystem::path &path, std::string *error = nullptr);
bool write_picture(const Image &image, const std::filesystem::path &path);

}  // namespace drive
