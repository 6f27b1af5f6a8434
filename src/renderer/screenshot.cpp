// Read-back of the finished frame: raw pixels for the clip recorder and PNG
// screenshots. Both read the back buffer, so they run after the frame is drawn
// and before the buffers are swapped.
#include <glad/gl.h>

#include <cstring>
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
    const size_t row = static_cast<size_t>(width) * 3;
    std::vector<uint8_t> pixels(row * height);
    std::vector<uint8_t> flipped(row * height);
    readBackBuffer(pixels.data(), width, height);
    for (int i = 0; i < height; ++i) {
        std::memcpy(flipped.data() + row * i, pixels.data() + row * (height - 1 - i), row);
    }
    return writeRgbPng(path, flipped.data(), width, height);
}
