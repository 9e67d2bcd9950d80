// PNG files through libpng's simplified API.
#include "core/picture.h"

#include <png.h>

namespace drive {

bool write_picture(const Image &image, const std::filesystem::path &path)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    const bool written = png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr) != 0;
    png_image_free(&png);
    return written;
}

std::optional<Image> read_picture(const std::filesystem::path &path, std::string *error)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    auto failed = [&](const std::string &why) -> std::optional<Image> {
        if (error) *error = why;
        png_image_free(&png);
        return std::nullopt;
    };
    if (!png_image_begin_read_from_file(&png, path.c_str())) return failed(png.message);
    png.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr)) return failed(png.message);
    Image image;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.pixels.reserve(rgba.size() / 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        if (rgba[i + 3] != 255) return failed("pixel " + std::to_string(i / 4) + " is not opaque");
        image.pixels.push_back({rgba[i], rgba[i + 1], rgba[i + 2]});
    }
    return image;
}

}  // namespace drive
