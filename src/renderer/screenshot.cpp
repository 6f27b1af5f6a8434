// Read-back of the finished frame: raw pixels for the clip recorder and PNG
// screenshots. Both read the back buffer, so they run after the frame is drawn
// and before the buffers are swapped.
#include <glad/gl.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <vector>

#include "renderer/png_file.h"
#include "renderer/renderer.h"

namespace {

// The back buffer's width x height rectangle as packed RGB rows, bottom row first.
void readBackBuffer(uint8_t* rgb, int width, int height) {
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb);
}

} // namespace

void Renderer::grabFrame(std::vector<uint8_t>& rgb, int& outWidth, int& outHeight) {
    outWidth = width;
    outHeight = height;
    rgb.resize(static_cast<size_t>(width) * height * 3);
    readBackBuffer(rgb.data(), width, height);
}

bool Renderer::saveScreenshot(const std::string& path) {
    // The largest window's picture is most of a gigabyte: one buffer, flipped
    // in place, and a failed allocation is a picture not written.
    const size_t row = static_cast<size_t>(width) * 3;
    std::vector<uint8_t> pixels;
    try {
        pixels.resize(row * height);
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return false;
    }
    readBackBuffer(pixels.data(), width, height);
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(pixels.begin() + row * top, pixels.begin() + row * (top + 1), pixels.begin() + row * bottom);
    return writeRgbPng(path, pixels.data(), width, height);
}
