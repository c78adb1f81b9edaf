// Immediate-mode layer: small, changing geometry streamed through attribute arrays.
//
// HUD quads, text, GUI panels, particles, debug lines: a caller declares a
// vertex format of up to eight attributes (`defineattrib`, slot 0 first),
// opens a batch (`beginprim`, or `beginimmediate` when it knows the vertex
// count), writes vertices with the attrib* writers and ends the batch with
// `endimmediate`, which uploads and draws. From GL 3.0 on the bytes go into one
// 4 MiB stream buffer, filled in ascending ranges and orphaned when full; below
// 3.0 they are drawn from client memory. Quads become indexed triangles through
// one shared index buffer, since core contexts have no quads.
//
// The layer also keeps `enabledattribs`, the attribute arrays enabled in GL,
// for every piece of code that draws its own vertex buffers: such code enables
// arrays through `enableattrib` and calls `disableattribs` before others draw.
#pragma once

#include <cstring>

#include "shared/packing.h"

// Attribute slots; every shader binds these names to these slots at link time:
// "vvertex", "vcolor", "vtexcoord0", "vtexcoord1", "vnormal", "vtangent",
// "vboneweight", "vboneindex".
enum vertexattrib
{
    attribvertex = 0, attribcolor, attribtexcoord0, attribtexcoord1,
    attribnormal, attribtangent, attribboneweight, attribboneindex,
    attribcount
};
extern const char *const attribnames[attribcount];

// Bit n set while the array of slot n is enabled in GL.
extern int enabledattribs;
// The batch's write buffer: the 4 MiB client buffer between batches, a mapped
// range of the stream buffer during a `beginimmediate` batch.
extern bytebuf immediatebuf;
// Primitive of the batch being written.
extern GLenum immediateprim;
// The vertex size of the current format in bytes.
int immediatevertexsize();

// Appends one attribute to the current format; slot 0 starts a new format.
// `type` is a GL enum or a letter: B/b unsigned/signed byte, S/s short, I/i
// int, f float, d double. An unknown type gives a zero-size attribute.
void defineattrib(int slot, int components, int type);
inline void defvertex(int components = 3, int type = GL_FLOAT) { defineattrib(attribvertex, components, type); }
inline void defcolor(int components = 4, int type = GL_UNSIGNED_BYTE) { defineattrib(attribcolor, components, type); }
inline void deftexcoord0(int components = 2, int type = GL_FLOAT) { defineattrib(attribtexcoord0, components, type); }
inline void deftexcoord1(int components = 2, int type = GL_FLOAT) { defineattrib(attribtexcoord1, components, type); }
inline void defnormal(int components = 3, int type = GL_FLOAT) { defineattrib(attribnormal, components, type); }

// Starts a batch written to the client buffer.
inline void beginprim(GLenum prim) { immediateprim = prim; }
// Starts a batch of about `vertexcount` vertices of the current format; from GL
// 3.0 on they are written straight into the stream buffer, so writing more than
// announced loses the surplus.
void beginimmediate(GLenum prim, int vertexcount);
// Uploads and draws the batch; returns the number of whole vertices drawn (0
// when nothing was written).
int endimmediate();
// Closes the vertices written since the last mark as one range of a
// multi-draw batch.
void markmultidraw();

// Vertex writers: each appends one group of values when the whole group fits
// in the room left, and drops it otherwise.
inline void attribbytes(const void *data, int size)
{
    bytebuf &b = immediatebuf;
    if(b.size - b.position < size) return;
    memcpy(b.data + b.position, data, size_t(size));
    b.position += size;
}
inline void attribf(float x) { attribbytes(&x, sizeof(float)); }
inline void attribf(float x, float y) { const float v[2] = {x, y}; attribbytes(v, sizeof(v)); }
inline void attribf(float x, float y, float z) { const float v[3] = {x, y, z}; attribbytes(v, sizeof(v)); }
inline void attribf(float x, float y, float z, float w) { const float v[4] = {x, y, z, w}; attribbytes(v, sizeof(v)); }
inline void attribub(uchar x, uchar y, uchar z, uchar w) { const uchar v[4] = {x, y, z, w}; attribbytes(v, sizeof(v)); }
inline void attribfv(const float *v, int n) { attribbytes(v, n * int(sizeof(float))); }

// Quads through the shared 16-bit index buffer (at most `maxquads` per draw:
// longer runs of a caller's own buffer are drawn in chunks, its attributes
// moved to each chunk's first vertex).
enum { maxquads = 0x4000 };
void bindquadindices();
void unbindquadindices();
extern bool quadindicesbound;
// Draws quads of the current arrays (the quad indices bound first).
void drawquads(int firstquad, int quadcount);

// Attribute arrays for callers with their own buffers; `normalized` -1 takes
// the slot's usual choice.
void enableattrib(int slot);
void disableattrib(int slot);
void attribpointer(int slot, int components, GLenum type, int stride, const void *data, int normalized = -1);
// Disables every enabled array and forgets the applied format; call before
// other code draws when arrays were set up.
void disableattribs();
inline void guarddisableattribs() { if(enabledattribs) disableattribs(); }

// Called by `initglstate` and by the GL reset before the context goes.
void setupimmediate();
void cleanupimmediate();
