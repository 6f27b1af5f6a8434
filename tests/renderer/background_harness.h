// The background pass drawn alone for the GL tests: a renderer holding only
// the programs the pass (and, when asked, the post stage) needs, a float
// target of any size, test scenes on a dark and a pale palette, and the pass's
// uniforms for a scene with silent music.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "renderer/background.h"

struct Renderer;
struct Scene;

// init with the background program only, or also the bloom and composite
// programs (withPost); true when they compiled and no GL error is pending.
bool initBackgroundRenderer(Renderer& r, int width, int height, bool withPost);

// A width x height RGBA32F target; draw() runs the pass into it and reads it back.
class FloatTarget {
public:
    FloatTarget(int width, int height);
    ~FloatTarget();
    FloatTarget(const FloatTarget&) = delete;
    FloatTarget& operator=(const FloatTarget&) = delete;

    // The pass drawn with u (its aspect set to this target's); returns the pixels.
    const std::vector<float>& draw(const Renderer& r, BackgroundUniforms u);

    int width() const { return width_; }
    int height() const { return height_; }
    // Red, green and blue of pixel (x, y), y from the bottom.
    std::array<float, 3> at(int x, int y) const;
    const std::vector<float>& pixels() const { return pixels_; }

private:
    int width_;
    int height_;
    uint32_t fbo_ = 0;
    uint32_t texture_ = 0;
    std::vector<float> pixels_;
};

enum class Palette { Night, Pale };

// A scene on the palette with the given BACKGROUND and SURFACE values.
Scene testScene(Palette palette, int style, int surface);

// The pass's uniforms for the scene shown alone (no transition), with silent
// music at time 0, no rays and the scene's surface at full weight.
BackgroundUniforms silentUniforms(const Scene& scene, int width, int height);

// "11 STARFIELD": a value and its name.
std::string valueLabel(int field, int value);

// Share of the pixels of two equal-sized RGBA frames whose display values
// (gamma 2.2) differ by more than threshold in some channel.
double changedShare(const std::vector<float>& a, const std::vector<float>& b, float threshold);
