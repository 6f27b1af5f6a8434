// The renderer's GL set-up on a real context: programs, buffers, meshes,
// framebuffers and the bloom chain.
#include <gtest/gtest.h>

#include <glad/gl.h>

#include <cstring>
#include <string>

#include "gl_harness.h"
#include "renderer/renderer.h"
#include "shaders.h"

namespace {

// Binds fbo only to ask the driver for completeness, then restores binding 0 so that later checks
// and draws see the default framebuffer again.
void expectComplete(uint32_t fbo, const char* what) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE))
        << what;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// bloom is indexed for every one of the BLOOM_LEVELS levels, so it must hold that many width and
// height pairs. The final binding check shows the renderer itself leaves framebuffer 0 bound after
// building its targets.
void expectTargets(const Renderer& r, int mips, const std::vector<std::pair<int, int>>& bloom) {
    EXPECT_EQ(r.mipLevels, mips);
    for (int i = 0; i < BLOOM_LEVELS; ++i) {
        EXPECT_EQ(r.bloomWidth[i], bloom[i].first) << "level " << i;
        EXPECT_EQ(r.bloomHeight[i], bloom[i].second) << "level " << i;
        expectComplete(r.bloomFbo[i], "bloom");
    }
    expectComplete(r.msaaFbo, "msaa");
    expectComplete(r.resolveFbo, "resolve");
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
}

// Small valid stand-ins for every program's sources.
const char* TEST_VS = "#version 330 core\nvoid main() { gl_Position = vec4(0.0); }\n";
const char* TEST_FS = "#version 330 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
const char* BROKEN_FS = "#version 330 core\nout vec4 c;\nvoid main() { c = nothing; }\n";
const char* brokenName = "";

// Serves shader sources by name to init. The name held in brokenName gets a fragment shader that
// fails to compile. The three background pieces are served apart so that together they form one
// valid shader. Any other name containing _VS gets the vertex source, and every remaining name
// gets the fragment source.
const char* testSource(const char* name) {
    if (std::strcmp(name, brokenName) == 0) return BROKEN_FS;
    if (std::strcmp(name, "BG_FS_HEAD") == 0) return "#version 330 core\nout vec4 c;\n";
    if (std::strcmp(name, "NOISE_GLSL") == 0) return "float noise(float x) { return x; }\n";
    if (std::strcmp(name, "BG_FS_BODY") == 0) return "void main() { c = vec4(noise(0.5)); }\n";
    return std::strstr(name, "_VS") != nullptr ? TEST_VS : TEST_FS;
}

// A program name of 0 is never queried and counts as unlinked, so an unbuilt program fails this
// check without raising a GL error.
bool linked(uint32_t program) {
    GLint status = GL_FALSE;
    if (program != 0) glGetProgramiv(program, GL_LINK_STATUS, &status);
    return status == GL_TRUE;
}

} // namespace

TEST(RendererGl, InitAtFullSize) {
    ASSERT_TRUE(useGlContext());
    Renderer r;
    ASSERT_TRUE(r.init(1600, 900));
    EXPECT_EQ(r.width, 1600);
    EXPECT_EQ(r.height, 900);
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // init asks for 4 samples but caps them at the driver's GL_MAX_SAMPLES.
    EXPECT_EQ(r.samples, std::min(maxSamples, 4));
    // Each bloom level halves the one before with integer division, starting from half the screen.
    // So 1600x900 gives 800x450, then 400x225, then 200x112 (225 / 2 = 112), down to 25x14.
    expectTargets(r, 11, {{800, 450}, {400, 225}, {200, 112}, {100, 56}, {50, 28}, {25, 14}});

    EXPECT_EQ(r.cubeMesh.count, 36);
    EXPECT_EQ(r.shapeMesh.count, 5184);
    EXPECT_NE(r.cubeMesh.vao, r.shapeMesh.vao);
    EXPECT_EQ(r.builtExponent, 24.0f);
    EXPECT_EQ(r.builtShape, 0);
    for (uint32_t name : {r.emptyVao, r.particleVao, r.burstVao, r.textVao, r.quadVbo, r.seedVbo,
                          r.burstVbo, r.instanceVbo, r.textVbo}) {
        EXPECT_NE(name, 0u);
    }

    // The seed buffer holds the fixed seeds.
    glBindBuffer(GL_ARRAY_BUFFER, r.seedVbo);
    GLint size = 0;
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    // 104000 floats of 4 bytes each make 416000 bytes, so the buffer holds exactly the seed vector
    // and nothing more.
    EXPECT_EQ(size, 416000);
    std::vector<float> seeds(104000);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, size, seeds.data());
    EXPECT_FLOAT_EQ(seeds[0], 0.45083439f);
    EXPECT_FLOAT_EQ(seeds[1], 0.30970806f);
    EXPECT_FLOAT_EQ(seeds[2], 0.51595110f);
    EXPECT_FLOAT_EQ(seeds[3], 0.63342953f);
    EXPECT_EQ(seeds, makeParticleSeeds());

    // The particle array reads one seed per instance.
    glBindVertexArray(r.particleVao);
    GLint divisor = -1;
    // A divisor of 1 on attribute 1 advances it once per drawn instance rather than once per
    // vertex.
    glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_DIVISOR, &divisor);
    EXPECT_EQ(divisor, 1);
    glBindVertexArray(0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(RendererGl, ResizeRebuildsTheTargets) {
    ASSERT_TRUE(useGlContext());
    Renderer r;
    ASSERT_TRUE(r.init(160, 90));
    // 160x90 gives 8 mip levels (log2 160 floors to 7, plus 1). The bloom chain halves to 80x45,
    // 40x22, 20x11, 10x5, 5x2 and 2x1.
    expectTargets(r, 8, {{80, 45}, {40, 22}, {20, 11}, {10, 5}, {5, 2}, {2, 1}});

    r.resize(3, 1);
    EXPECT_EQ(r.width, 3);
    EXPECT_EQ(r.height, 1);
    // At 3x1 every halving soon reaches 0 on a side, and that side is clamped to 1, so all six
    // levels are 1x1. The width of 3 alone gives 2 mip levels.
    expectTargets(r, 2, std::vector<std::pair<int, int>>(6, {1, 1}));

    // A width of 0 is raised to 1, which keeps every target valid. The height of 500 gives 9 mips
    // and bloom heights from 250 down to 7.
    r.resize(0, 500);
    EXPECT_EQ(r.width, 1);
    EXPECT_EQ(r.height, 500);
    expectTargets(r, 9, {{1, 250}, {1, 125}, {1, 62}, {1, 31}, {1, 15}, {1, 7}});
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(RendererGl, InitCompilesEveryProgramWhoseSourcesExist) {
    ASSERT_TRUE(useGlContext());
    brokenName = "";
    Renderer r;
    ASSERT_TRUE(r.init(160, 90, testSource));
    for (uint32_t program : {r.bgProgram, r.particleProgram, r.burstProgram, r.blockProgram,
                             r.downProgram, r.upProgram, r.compositeProgram, r.textProgram}) {
        EXPECT_TRUE(linked(program));
    }

    // Sources that are missing leave their program unbuilt.
    Renderer partial;
    // A null source for one name leaves only that program at 0, and init still reports success.
    ASSERT_TRUE(partial.init(160, 90, [](const char* name) -> const char* {
        return std::strcmp(name, "UP_FS") == 0 ? nullptr : testSource(name);
    }));
    EXPECT_EQ(partial.upProgram, 0u);
    EXPECT_TRUE(linked(partial.downProgram));
}

TEST(RendererGl, ABrokenShaderIsReportedAndFailsInit) {
    ASSERT_TRUE(useGlContext());
    brokenName = "DOWN_FS";
    Renderer r;
    testing::internal::CaptureStderr();
    bool ok = r.init(160, 90, testSource);
    std::string err = testing::internal::GetCapturedStderr();
    // Reset at once so that later tests in this process get only valid sources.
    brokenName = "";
    EXPECT_FALSE(ok);
    // The log names the program's label and the shader stage, then gives the driver's message on
    // the next line.
    EXPECT_NE(err.find("[gl] bloom-down fragment shader error:\n"), std::string::npos) << err;
    EXPECT_NE(r.downProgram, 0u);  // the program name is returned all the same
    EXPECT_FALSE(linked(r.downProgram));
    EXPECT_TRUE(linked(r.upProgram));  // the others go on
    // Target creation still runs after a program fails to build.
    EXPECT_EQ(r.msaaFbo != 0, true);
}

TEST(RendererGl, CompileProgramReportsCompileAndLinkErrors) {
    ASSERT_TRUE(useGlContext());
    bool ok = true;
    testing::internal::CaptureStderr();
    // compileProgram returns a program name even when compiling fails and reports the failure
    // through ok. rfind at position 0 checks that the message starts the captured log.
    uint32_t program = compileProgram("#version 330 core\nvoid main() { oops; }\n", TEST_FS,
                                      "probe", &ok);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(program, 0u);
    EXPECT_FALSE(ok);
    EXPECT_EQ(err.rfind("[gl] probe vertex shader error:\n", 0), 0u) << err;

    // A fragment shader without main compiles but does not link.
    const char* noMain = "#version 330 core\nout vec4 c;\nvoid shade() { c = vec4(1.0); }\n";
    testing::internal::CaptureStderr();
    compileProgram(TEST_VS, noMain, "probe", &ok);
    err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ok);
    EXPECT_EQ(err.rfind("[gl] probe link error:\n", 0), 0u) << err;

    // ok is false from the call before, so this shows that a success sets it back to true, not
    // only that a failure clears it.
    compileProgram(TEST_VS, TEST_FS, "probe", &ok);
    EXPECT_TRUE(ok);
}

TEST(RendererGl, APendingGlErrorFailsInit) {
    ASSERT_TRUE(useGlContext());
    glBindBuffer(GL_ARRAY_BUFFER, 0x7fffffff);  // never generated: an error in a core context
    Renderer r;
    // init fails when an error flag was raised before it ran, and it clears that flag while
    // checking.
    EXPECT_FALSE(r.init(160, 90));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));  // no flag left behind
}

TEST(RendererGl, FullscreenTriangleCoversTheScreen) {
    ASSERT_TRUE(useGlContext());
    Renderer r;
    ASSERT_TRUE(r.init(160, 90));
    bool ok = false;
    // FULLSCREEN_VS is drawn with no vertex data. This fragment shader writes vUV into red and
    // green and 1 into blue.
    uint32_t program = compileProgram(
        shaders::FULLSCREEN_VS,
        "#version 330 core\nin vec2 vUV;\nout vec4 c;\nvoid main() { c = vec4(vUV, 1.0, 1.0); }\n",
        "fullscreen", &ok);
    ASSERT_TRUE(ok);
    glViewport(0, 0, 160, 90);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(program);
    glBindVertexArray(r.emptyVao);
    // No attribute buffers are bound, so the three positions come from the vertex shader alone.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glUseProgram(0);
    std::vector<uint8_t> rgba(160 * 90 * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, 160, 90, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // Blue is 255 wherever the triangle drew and 0 where the clear remained, so 255 at every pixel
    // shows full coverage.
    for (size_t i = 0; i < rgba.size(); i += 4) ASSERT_EQ(rgba[i + 2], 255) << "pixel " << i / 4;
    // vUV runs 0..1 across the screen: dark at the bottom left, bright at the top right.
    EXPECT_LT(rgba[0], 4);
    EXPECT_LT(rgba[1], 4);
    // glReadPixels returns the bottom row first, so the top-right pixel is row 89, column 159.
    size_t topRight = (89 * 160 + 159) * 4;
    EXPECT_GT(rgba[topRight], 250);
    EXPECT_GT(rgba[topRight + 1], 250);
}
