// Inter-Quake Model files, version 2, read into plain records: meshes,
// vertex arrays, triangles, joints, poses, animations and frame values.
//
// Files come with downloaded maps: every count, offset and index in the
// header and the records is checked against the file before use, names must
// end inside the text block, and triangles must name vertices of their own
// mesh. A file failing any check is refused as a whole.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "shared/vec.h"

enum { iqmheadersize = 124, iqmmaxfilesize = 16 * 1024 * 1024 };

struct iqmmeshrec
{
    std::string name;
    unsigned firstvert, numverts, firsttri, numtris;
};

struct iqmjointrec
{
    std::string name;
    int parent;          // below the joint's own index, or -1
    vec3f translate;
    float rotate[4];     // quaternion x, y, z, w
};

struct iqmposerec
{
    unsigned mask;       // bit c: channel c takes a frame value
    float offset[10], scale[10];
};

struct iqmanimrec
{
    std::string name;
    unsigned firstframe, numframes;
};

// One vertex's blending: up to four bones by falling weight, weights summing
// to 1 (all 0 when the vertex has none); count is the weights that matter.
struct iqmblend
{
    float weights[4] = {0, 0, 0, 0};
    int bones[4] = {0, 0, 0, 0};
    int count = 1;
};
// The blending of four (index, weight) byte pairs: weights above 0.001 kept
// largest first (ties in file order), at most four, then normalised.
iqmblend iqmvertexblend(const unsigned char indices[4], const unsigned char weights[4]);

struct iqmfile
{
    std::vector<iqmmeshrec> meshes;
    // Per vertex of the whole file; empty when the file has no such array.
    std::vector<vec3f> positions, normals;
    std::vector<vec2f> texcoords;
    std::vector<float> tangents;                 // four per vertex, w the handedness
    std::vector<unsigned char> blendindices, blendweights;  // four per vertex
    std::vector<unsigned> triangles;             // three absolute vertex indices each
    std::vector<iqmjointrec> joints;
    std::vector<iqmposerec> poses;               // one per joint when the file has animations
    std::vector<iqmanimrec> anims;
    std::vector<unsigned short> frames;          // numframes x framechannels values
    unsigned numframes = 0, framechannels = 0;
};

// Reads the file's bytes. meshes: the meshes, vertex arrays, triangles and
// joints; anims: the joints, poses, animations and frames. False, with
// error set, when any check fails.
bool parseiqm(const unsigned char *data, size_t size, bool meshes, bool anims, iqmfile &out, std::string &error);
