// Metadata tags in front of a song file's content: ID3v2 tags, which MP3 files
// and sometimes WAV and FLAC files start with. Readers step over them: a tag
// taken for content hides the file's format or counts as damage.
#pragma once

#include <cstdint>
#include <cstdio>

// The bytes of the ID3v2 tags `file` starts with (each with its footer when it
// has one), where its content starts; 0 when it starts with none. Moves the
// file position.
int64_t leadingTagBytes(std::FILE* file);
