/*
 * Creates the GL objects the renderer draws with. init compiles the programs from sources found
 * through a lookup, fills the quad and particle-seed buffers, and wires the particle, burst and
 * text vertex arrays. It then builds the block meshes, picks the sample count and calls
 * createFramebuffers, which resize calls again. createFramebuffers needs width, height and samples
 * already set, and it replaces the MSAA target, the mipmapped resolve texture and the bloom
 * levels. Failures are reported through stderr logs and flags, and setup goes on.
 */
#include "renderer/renderer.h"

#include <glad/gl.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <string>

#include "game/random.h"
#include "shaders.h"

namespace {

// These are the four corners spanning -1..1, two floats each. The buffer holding them is attribute
// 0 of the particle and burst arrays.
constexpr float QUAD_CORNERS[8] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};

// The eight programs in compile order: member, label, vertex source, fragment
// source (empty name: the background's joined fragment source).
struct ProgramEntry {
    // This pointer names the Renderer field the compiled program is stored in, which lets init
    // fill every field in one loop.
    uint32_t Renderer::*member;
    const char* name;
    const char* vertex;
    const char* fragment;
};

constexpr ProgramEntry PROGRAMS[] = {
    {&Renderer::bgProgram, "background", "FULLSCREEN_VS", ""},
    {&Renderer::particleProgram, "particles", "PARTICLE_VS", "PARTICLE_FS"},
    {&Renderer::burstProgram, "bursts", "BURST_VS", "PARTICLE_FS"},
    {&Renderer::blockProgram, "blocks", "BLOCK_VS", "BLOCK_FS"},
    {&Renderer::downProgram, "bloom-down", "FULLSCREEN_VS", "DOWN_FS"},
    {&Renderer::upProgram, "bloom-up", "FULLSCREEN_VS", "UP_FS"},
    {&Renderer::compositeProgram, "composite", "FULLSCREEN_VS", "COMPOSITE_FS"},
    {&Renderer::textProgram, "text", "TEXT_VS", "TEXT_FS"},
};

// Compiles one shader stage; prints its log on failure and goes on.
GLuint compileShader(GLenum stage, const char* source, const char* name, bool& ok) {
    GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    // On failure ok is cleared, never set, so one flag can collect both stages. The shader is
    // still returned, so the caller can attach and delete it.
    if (status != GL_TRUE) {
        char log[4096] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        std::fprintf(stderr, "[gl] %s %s shader error:\n%s\n", name,
                     stage == GL_VERTEX_SHADER ? "vertex" : "fragment", log);
        ok = false;
    }
    return shader;
}

// A float attribute read from the bound array buffer; divisor 1 reads it per instance.
void floatAttribute(GLuint location, GLint floats, GLsizei stride, size_t offset, GLuint divisor) {
    glEnableVertexAttribArray(location);
    glVertexAttribPointer(location, floats, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offset));
    glVertexAttribDivisor(location, divisor);
}

// A colour texture of one bloom level or the resolve target: RGBA16F, clamped.
void setUpColorTexture(GLuint texture, int width, int height) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, width, height, 0, GL_RGBA, GL_HALF_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

} // namespace

uint32_t compileProgram(const char* vertexSource, const char* fragmentSource, const char* name,
                        bool* ok) {
    bool good = true;
    GLuint program = glCreateProgram();
    GLuint vertex = compileShader(GL_VERTEX_SHADER, vertexSource, name, good);
    GLuint fragment = compileShader(GL_FRAGMENT_SHADER, fragmentSource, name, good);
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    GLint status = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status != GL_TRUE) {
        char log[4096] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        std::fprintf(stderr, "[gl] %s link error:\n%s\n", name, log);
        good = false;
    }
    // Deleting the shaders after the link only detaches their lifetime from the program. A program
    // that failed to link is still returned, with *ok set to false.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    if (ok != nullptr) *ok = good;
    return program;
}

std::vector<float> makeParticleSeeds() {
    // Each seed is four floats drawn in turn from a fixed start state, so every run gets the same
    // seeds.
    std::vector<float> seeds(static_cast<size_t>(PARTICLE_SEED_COUNT) * 4);
    uint64_t state = PARTICLE_SEED_START;
    for (float& s : seeds) s = rng::uniform(state);
    return seeds;
}

int mipLevelCount(int width, int height) {
    unsigned side = static_cast<unsigned>(std::max({width, height, 1}));
    // bit_width gives floor(log2) + 1 of the longer side. 1920x1080 has 11 levels, from 1920 down
    // to 1, and a size of 1x1 or smaller gives 1.
    return std::bit_width(side);
}

bool Renderer::init(int w, int h, ShaderLookup lookup) {
    if (lookup == nullptr) lookup = shaders::find;
    bool programsOk = true;

    // Background fragment source: head, noise helpers and body joined.
    std::string bgFragment;
    const char* bgHead = lookup("BG_FS_HEAD");
    const char* noise = lookup("NOISE_GLSL");
    const char* bgBody = lookup("BG_FS_BODY");
    if (bgHead != nullptr && noise != nullptr && bgBody != nullptr) {
        // If any of the three parts is missing, bgFragment stays empty and the background program
        // is skipped below.
        bgFragment = std::string(bgHead) + noise + bgBody;
    }

    for (const ProgramEntry& entry : PROGRAMS) {
        const char* vertex = lookup(entry.vertex);
        const char* fragment = entry.fragment[0] == '\0'
                                   ? (bgFragment.empty() ? nullptr : bgFragment.c_str())
                                   : lookup(entry.fragment);
        // A missing source skips that program and leaves its member as it was. programsOk only
        // collects the compile and link results.
        if (vertex == nullptr || fragment == nullptr) continue;
        bool ok = true;
        this->*entry.member = compileProgram(vertex, fragment, entry.name, &ok);
        programsOk = programsOk && ok;
    }

    glGenVertexArrays(1, &emptyVao);
    glGenBuffers(1, &quadVbo);
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof QUAD_CORNERS, QUAD_CORNERS, GL_STATIC_DRAW);

    {
        std::vector<float> seeds = makeParticleSeeds();
        glGenBuffers(1, &seedVbo);
        glBindBuffer(GL_ARRAY_BUFFER, seedVbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(seeds.size() * sizeof(float)),
                     seeds.data(), GL_STATIC_DRAW);
    }

    // Particles: quad corners + one seed per instance.
    glGenVertexArrays(1, &particleVao);
    glBindVertexArray(particleVao);
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo);
    floatAttribute(0, 2, 0, 0, 0);
    glBindBuffer(GL_ARRAY_BUFFER, seedVbo);
    // Divisor 1 gives each instance the next four seed floats, while all instances share the same
    // four corners.
    floatAttribute(1, 4, 0, 0, 1);

    // Bursts: quad corners + position/size and colour per instance.
    glGenVertexArrays(1, &burstVao);
    glGenBuffers(1, &burstVbo);
    glBindVertexArray(burstVao);
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo);
    floatAttribute(0, 2, 0, 0, 0);
    glBindBuffer(GL_ARRAY_BUFFER, burstVbo);
    // Each burst instance is 8 floats (32 bytes). Attribute 1 reads the first four, and attribute
    // 2 the four starting at byte 16.
    floatAttribute(1, 4, 32, 0, 1);
    floatAttribute(2, 4, 32, 16, 1);
    glBindVertexArray(0);

    glGenBuffers(1, &instanceVbo);

    buildBlockMesh(*this, cubeMesh, true, 0, 24.0f);
    buildBlockMesh(*this, shapeMesh, false, 0, 24.0f);
    builtExponent = 24.0f;

    glGenVertexArrays(1, &textVao);
    glGenBuffers(1, &textVbo);
    glBindVertexArray(textVao);
    glBindBuffer(GL_ARRAY_BUFFER, textVbo);
    floatAttribute(0, 2, 0, 0, 0);
    glBindVertexArray(0);

    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // This caps the sample count at 4. It has to be set before createFramebuffers allocates the
    // multisampled storage.
    samples = std::min(maxSamples, 4);

    // Keeping both sizes at 1 or more keeps storage sizes and the aspect division valid.
    width = std::max(w, 1);
    height = std::max(h, 1);
    createFramebuffers();

    // Read every pending error flag so that none is left for the caller.
    bool glOk = true;
    while (glGetError() != GL_NO_ERROR) glOk = false;
    return glOk && programsOk;
}

void Renderer::resize(int w, int h) {
    width = std::max(w, 1);
    height = std::max(h, 1);
    createFramebuffers();
}

void Renderer::createFramebuffers() {
    // A nonzero msaaFbo means an earlier call created the whole set, so all of it is deleted
    // before being created again.
    if (msaaFbo != 0) {
        glDeleteFramebuffers(1, &msaaFbo);
        glDeleteRenderbuffers(1, &msaaColor);
        glDeleteRenderbuffers(1, &msaaDepth);
        glDeleteFramebuffers(1, &resolveFbo);
        glDeleteTextures(1, &resolveTex);
        glDeleteFramebuffers(BLOOM_LEVELS, bloomFbo.data());
        glDeleteTextures(BLOOM_LEVELS, bloomTex.data());
    }

    glGenFramebuffers(1, &msaaFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo);
    glGenRenderbuffers(1, &msaaColor);
    glBindRenderbuffer(GL_RENDERBUFFER, msaaColor);
    // Colour is RGBA16F so the scene can exceed 1 before the composite. An incomplete framebuffer
    // is only logged.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA16F, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaColor);
    glGenRenderbuffers(1, &msaaDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, msaaDepth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, width,
                                     height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msaaDepth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        std::fprintf(stderr, "[gl] MSAA framebuffer incomplete\n");
    }

    glGenFramebuffers(1, &resolveFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, resolveFbo);
    glGenTextures(1, &resolveTex);
    setUpColorTexture(resolveTex, width, height);
    mipLevels = mipLevelCount(width, height);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    // The whole chain, allocated without data: what generating mipmaps of the
    // empty base gives, without a software driver's work of filtering it.
    for (int level = 1; level < mipLevels; ++level) {
        // For 1920x1080 this allocates levels 1 to 10, ending at 1x1, matching the count stored in
        // mipLevels for readbackLevel.
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA16F, std::max(width >> level, 1),
                     std::max(height >> level, 1), 0, GL_RGBA, GL_HALF_FLOAT, nullptr);
    }
    // Only level 0 is attached as the blit target; resolveScene fills the smaller levels with
    // glGenerateMipmap.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, resolveTex, 0);

    glGenFramebuffers(BLOOM_LEVELS, bloomFbo.data());
    glGenTextures(BLOOM_LEVELS, bloomTex.data());
    int levelWidth = width;
    int levelHeight = height;
    for (int i = 0; i < BLOOM_LEVELS; ++i) {
        // Each bloom level halves the one before, starting from the full size: 1920x1080 gives
        // 960x540 first, then 480x270, and odd sizes round down (135 becomes 67).
        levelWidth = std::max(levelWidth / 2, 1);
        levelHeight = std::max(levelHeight / 2, 1);
        bloomWidth[i] = levelWidth;
        bloomHeight[i] = levelHeight;
        glBindFramebuffer(GL_FRAMEBUFFER, bloomFbo[i]);
        setUpColorTexture(bloomTex[i], levelWidth, levelHeight);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, bloomTex[i],
                               0);
    }
    // Unbinding leaves no bloom level bound as the target for whatever draws next.
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}
