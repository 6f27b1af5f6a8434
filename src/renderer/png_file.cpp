#include "renderer/png_file.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "system/whole_file.h"

namespace {

// stb's encoder uses some allocations without checking them (its growing
// buffers and hash table), so running out of memory would crash it. Its
// allocations come here instead: a failed one throws std::bad_alloc, and
// every block still held by the encoding it ends is freed by the
// EncoderBlocks of that encoding. Each block starts with its list links.
struct alignas(std::max_align_t) BlockHeader {
    BlockHeader* previous;
    BlockHeader* next;
};

struct EncoderBlocks {
    BlockHeader* first = nullptr;

    EncoderBlocks();
    ~EncoderBlocks();
    EncoderBlocks(const EncoderBlocks&) = delete;
    EncoderBlocks& operator=(const EncoderBlocks&) = delete;

    void link(BlockHeader* block) {
        block->previous = nullptr;
        block->next = first;
        if (first != nullptr) first->previous = block;
        first = block;
    }
    void unlink(BlockHeader* block) {
        (block->previous != nullptr ? block->previous->next : first) = block->next;
        if (block->next != nullptr) block->next->previous = block->previous;
    }
};

// The encoding running on this thread.
thread_local EncoderBlocks* encoding = nullptr;

EncoderBlocks::EncoderBlocks() {
    encoding = this;
}

EncoderBlocks::~EncoderBlocks() {
    while (first != nullptr) {
        BlockHeader* block = first;
        unlink(block);
        std::free(block);
    }
    encoding = nullptr;
}

BlockHeader* headerOf(void* data) {
    return static_cast<BlockHeader*>(data) - 1;
}

void* encoderRealloc(void* data, size_t size) {
    BlockHeader* old = data != nullptr ? headerOf(data) : nullptr;
    if (old != nullptr) encoding->unlink(old);
    auto* block = static_cast<BlockHeader*>(std::realloc(old, sizeof(BlockHeader) + size));
    if (block == nullptr) {
        if (old != nullptr) encoding->link(old);  // still held, freed with the rest
        throw std::bad_alloc();
    }
    encoding->link(block);
    return block + 1;
}

void* encoderMalloc(size_t size) {
    return encoderRealloc(nullptr, size);
}

void encoderFree(void* data) {
    if (data == nullptr) return;
    BlockHeader* block = headerOf(data);
    encoding->unlink(block);
    std::free(block);
}

} // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBIW_MALLOC(size) encoderMalloc(size)
#define STBIW_REALLOC(data, size) encoderRealloc(data, size)
#define STBIW_FREE(data) encoderFree(data)
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

bool writeRgbPng(const std::string& path, const uint8_t* rgb, int width, int height) {
    // Encoded in memory first: stb's own file writer ignores write errors.
    EncoderBlocks blocks;
    try {
        int length = 0;
        unsigned char* png = stbi_write_png_to_mem(rgb, width * 3, width, height, 3, &length);
        if (png == nullptr) {
            errno = ENOMEM;
            return false;
        }
        return replaceFileContents(path, png, static_cast<size_t>(length));  // `blocks` frees the PNG
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return false;
    }
}
