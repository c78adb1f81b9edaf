// Reading model files: the whole file in memory, and bounds-checked access
// to its little-endian fields and its lines.
//
// Model files come with downloaded maps. The binary readers take every
// field through `modelbytes`, which answers false instead of reading past
// the end, so that each count and offset is checked against the bytes the
// file holds before anything is allocated from it. The text readers take
// whole lines of any length through `nextmodelline`.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// Files above this size are refused before they are read.
enum { maxmodelfilesize = 64 * 1024 * 1024 };

// The file (a mounted zip member first, else the disk file) into data;
// false when it cannot be opened or holds more than maxmodelfilesize bytes.
bool readmodelfile(const char *name, std::string &data);

// A view of a file's bytes.
struct modelbytes
{
    const unsigned char *data;
    size_t size;

    modelbytes(const void *data, size_t size) : data(static_cast<const unsigned char *>(data)), size(size) {}

    // Whether count records of size bytes each start at offset and end inside.
    bool holds(int64_t offset, int64_t count, int64_t recsize) const
    {
        if(offset < 0 || count < 0 || recsize < 0 || uint64_t(offset) > size) return false;
        return recsize == 0 || uint64_t(count) <= (size - uint64_t(offset)) / uint64_t(recsize);
    }
    // Unchecked fields: the caller checked the range with holds.
    uint32_t u32(size_t at) const
    {
        const unsigned char *p = data + at;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    int32_t s32(size_t at) const { return int32_t(u32(at)); }
    uint16_t u16(size_t at) const { return uint16_t(data[at] | data[at + 1] << 8); }
    int16_t s16(size_t at) const { return int16_t(u16(at)); }
    float f32(size_t at) const
    {
        uint32_t u = u32(at);
        float f;
        memcpy(&f, &u, 4);
        return f;
    }
};

// The next line of text (without its line feed) into line, from at, which
// moves past it; false at the end of the text.
bool nextmodelline(const std::string &text, size_t &at, std::string &line);

// Whether a path named by a model file, a model script or a map (all may
// come with downloads) stays inside the folder it is
// joined to: no ".." component, no leading '/' or '\', no drive.
bool safemodelpath(const char *path);
