// PNG files of packed RGB pixels, written through stb_image_write.
#pragma once

#include <cstdint>
#include <string>

// Writes width x height RGB pixels, top row first, as a PNG; false when the
// file cannot be written.
bool writeRgbPng(const std::string& path, const uint8_t* rgb, int width, int height);
