// PNG files of packed RGB pixels, encoded by stb_image_write.
#pragma once

#include <cstdint>
#include <string>

// Writes width x height RGB pixels, top row first, as a PNG, replacing the
// file whole (replaceFileContents); false when it cannot be written whole.
bool writeRgbPng(const std::string& path, const uint8_t* rgb, int width, int height);
