// Metadata tags in song files: ID3v2 tags, which MP3 files and sometimes WAV
// and FLAC files start with, and the APE, ID3v1 and Lyrics3 tags found behind
// an MP3's frames (and, in files joined together, between them). Readers step
// over them: a tag taken for content hides the file's format, counts as
// damage, or is played. A tag counts only when its header is valid: other
// bytes that start like one are no tag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The bytes a tag may need to be told from other bytes at its start.
constexpr size_t TAG_HEAD_BYTES = 32;

// The bytes of the ID3v2 tags `file` starts with (each with its footer when it
// has one), where its content starts; 0 when it starts with none. Moves the
// file position.
int64_t leadingTagBytes(std::FILE* file);

// The bytes of the tag that starts at `head` (the `count` bytes there, at
// least TAG_HEAD_BYTES unless fewer are left), when it is an ID3v2 tag, an
// APE tag (from its header, or its footer alone), or an ID3v1 tag, and ends
// within `bytesLeft`, the bytes from `head` to the end of the file; 0 otherwise.
int64_t tagBytesAt(const unsigned char* head, size_t count, int64_t bytesLeft);

// Where the tags at the end of `file`, `size` bytes long, start (ID3v1, APE,
// Lyrics3 and appended ID3v2 tags, in any order); `size` when it ends with
// none, -1 when reading fails. Moves the file position. A tag found from its
// end counts only when it checks out: an ID3v2 footer that its header
// matches, Lyrics3 markers at both ends, an APE footer that its header
// matches or whose items parse to its size and count.
int64_t trailingTagsStart(std::FILE* file, int64_t size);

// Whether the bytes of `file` from `from` to `end` are an APE tag that the
// end of the file did not take for one: its footer claims them all (its items
// may not parse), or claims another size but its items (behind a header the
// footer names) match its count of items. -1 when reading fails. Moves the
// file position.
int apeTagBehind(std::FILE* file, int64_t from, int64_t end);
