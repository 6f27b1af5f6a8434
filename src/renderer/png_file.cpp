#include "renderer/png_file.h"

#include <cstdlib>
#include <memory>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include "renderer/whole_file.h"

bool writeRgbPng(const std::string& path, const uint8_t* rgb, int width, int height) {
    // Encoded in memory first: stb's own file writer ignores write errors.
    int length = 0;
    const std::unique_ptr<unsigned char, decltype(&std::free)> png(
        stbi_write_png_to_mem(rgb, width * 3, width, height, 3, &length), &std::free);
    return png != nullptr && replaceFileContents(path, png.get(), static_cast<size_t>(length));
}
