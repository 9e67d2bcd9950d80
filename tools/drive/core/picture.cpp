#include "picture.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace drive {

std::string to_string(Rgb c)
{
    char text[32];
    std::snprintf(text, sizeof text, "(%d, %d, %d)", c.r, c.g, c.b);
    return text;
}

std::string to_string(const Box &box)
{
    char text[64];
    std::snprintf(text, sizeof text, "(%d, %d)-(%d, %d)", box.left, box.top, box.right, box.bottom);
    return text;
}

std::map<Rgb, long> Image::histogram() const
{
    std::map<Rgb, long> counts;
    for (Rgb p : pixels) ++counts[p];
    return counts;
}

Box Image::bounds_of(Rgb colour) const
{
    Box box{width, height, -1, -1};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (at(x, y) != colour) continue;
            box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
        }
    }
    return box;
}

bool Image::uniform() const
{
    return std::all_of(pixels.begin(), pixels.end(), [&](Rgb c) { return c == pixels.front(); });
}

namespace {
// How many of the screen's lines have ink in the picture.
std::size_t lines_with_ink(const std::vector<Rgb> &pixels)
{
    bool seen[std::size(screen_lines)] = {};
    std::size_t count = 0;
    for (Rgb p : pixels) {
        for (std::size_t i = 0; i < std::size(screen_lines); ++i) {
            if (!seen[i] && p == screen_lines[i].colour) {
                seen[i] = true;
                if (++count == std::size(screen_lines)) return count;
            }
        }
    }
    return count;
}
}  // namespace

bool Image::shows_text() const { return lines_with_ink(pixels) > 0; }
bool Image::shows_all_lines() const { return lines_with_ink(pixels) == std::size(screen_lines); }

std::string band_of(int y)
{
    for (std::size_t i = 0; i < std::size(screen_lines); ++i) {
        const ScreenLine &line = screen_lines[i];
        if (y >= line.y && y < line.y + line.size) {
            return "in the band of line " + std::to_string(i + 1) + " \"" + line.text + "\" (rows " +
                   std::to_string(line.y) + " to " + std::to_string(line.y + line.size - 1) + ")";
        }
    }
    return "on the background, outside the bands of the three lines";
}

namespace {
// The band of rows a pixel lies in and, within a line's band, whether it is
// inside the box of that line's ink in the reference.
std::string place_in(const Image &reference, int x, int y)
{
    std::string place = band_of(y);
    for (const ScreenLine &line : screen_lines) {
        if (y < line.y || y >= line.y + line.size) continue;
        const Box box = reference.bounds_of(line.colour);
        const bool inside = x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
        place += std::string(inside ? ", inside" : ", outside") + " its ink's box " + to_string(box);
    }
    return place;
}
}  // namespace

std::string compare_with_reference(const Image &screen, const Image &reference)
{
    if (screen.width != reference.width || screen.height != reference.height) {
        return "the screen is " + std::to_string(screen.width) + " x " + std::to_string(screen.height) +
               " pixels, the reference " + std::to_string(reference.width) + " x " + std::to_string(reference.height);
    }
    long differing = 0;
    Box around{screen.width, screen.height, -1, -1};
    int first_x = -1, first_y = -1;
    for (int y = 0; y < screen.height; ++y) {
        for (int x = 0; x < screen.width; ++x) {
            if (screen.at(x, y) == reference.at(x, y)) continue;
            if (differing++ == 0) {
                first_x = x;
                first_y = y;
            }
            around = {std::min(around.left, x), std::min(around.top, y), std::max(around.right, x),
                      std::max(around.bottom, y)};
        }
    }
    if (differing == 0) return {};
    return std::to_string(differing) + (differing == 1 ? " pixel differs" : " pixels differ") +
           " from the reference, within " + to_string(around) + "; the first at x = " + std::to_string(first_x) +
           ", y = " + std::to_string(first_y) + ", " + place_in(reference, first_x, first_y) + ": expected " +
           to_string(reference.at(first_x, first_y)) + ", got " + to_string(screen.at(first_x, first_y));
}

std::vector<std::uint8_t> read_bytes(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::optional<GifInfo> read_gif_info(const std::vector<std::uint8_t> &bytes)
{
    if (bytes.size() < 13 || bytes[0] != 'G' || bytes[1] != 'I' || bytes[2] != 'F') return std::nullopt;
    GifInfo info;
    info.width = bytes[6] | bytes[7] << 8;
    info.height = bytes[8] | bytes[9] << 8;
    std::size_t at = 13;
    auto skip_table = [&](std::uint8_t flags) {
        if (flags & 0x80) at += 3u * (1u << ((flags & 0x07) + 1));
    };
    auto skip_sub_blocks = [&] {
        while (at < bytes.size() && bytes[at] != 0) at += bytes[at] + 1u;
        ++at;
    };
    skip_table(bytes[10]);
    while (at < bytes.size()) {
        const std::uint8_t block = bytes[at++];
        if (block == 0x3B) return info;  // the trailer: the file is whole
        if (block == 0x21) {             // an extension: its label, then sub-blocks
            ++at;
            skip_sub_blocks();
        } else if (block == 0x2C) {  // an image: descriptor, local table, LZW size, data
            if (at + 9 > bytes.size()) return std::nullopt;
            const std::uint8_t flags = bytes[at + 8];
            at += 9;
            skip_table(flags);
            ++at;
            skip_sub_blocks();
            ++info.frames;
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt;  // no trailer: cut short
}

}  // namespace drive
