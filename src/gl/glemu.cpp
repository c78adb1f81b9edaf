// The immediate-mode layer: formats, batches, the stream buffer and quads.
#include "gl/gl.h"

#include <cstdint>

// Collects vertices written in immediate mode, sends them to GL and draws them with few state
// changes. `defineattrib` builds the wanted format, the writers fill `immediatebuf`, and
// `endimmediate` uploads the bytes, has `setupattribs` bring GL's pointers into line and issues
// the draw. The wanted and the applied format are kept side by side, so a batch laid out like the
// last one needs no pointer calls. Stream offset, applied base and `enabledattribs` carry over
// between batches, so code that disturbs these bindings has to go through `disableattribs`.
// `setupimmediate` comes before the first batch.
const char *const attribnames[attribcount] =
{
    "vvertex", "vcolor", "vtexcoord0", "vtexcoord1", "vnormal", "vtangent", "vboneweight", "vboneindex"
};

namespace
{
    enum
    {
        maxformatattribs = 8,
        streambuffersize = 0x400000
    };

    // Whether GL normalises each slot's integer data.
    const bool attribnormalized[attribcount] = {false, true, false, false, true, true, true, false};

    struct attribdesc
    {
        // `bytes` is the size of the whole attribute and `offset` its place in the vertex: three
        // floats followed by four colour bytes give sizes 12 and 4, offsets 0 and 12, and a vertex
        // of 16 bytes.
        int slot, components, bytes, offset;
        GLenum type;
    };

    // The format being defined and the format last handed to GL.
    struct vertexformat
    {
        attribdesc attribs[maxformatattribs];
        int count = 0, mask = 0, vertexsize = 0;
    };
    vertexformat immediateformat, appliedformat;
    bool formatchanged = false;
    // Where vertex 0 of the applied pointers lies: a byte offset into the stream buffer from GL
    // 3.0 on, an address in client memory below that.
    uintptr_t appliedbase = 0;

    // Program-long client buffer; the GL objects belong to the current context.
    uchar *immediateclientbuf = nullptr;
    GLuint streambuffer = 0, immediatevao = 0, quadindexbuffer = 0;
    // Starting at the end makes the first upload fail the room test and take the orphaning path,
    // which is also where the buffer gets created.
    int streambufferoffset = streambuffersize;
    // Tells `endimmediate` whether the vertices already sit in the stream buffer or still have to
    // be copied there.
    bool rangemapped = false;

    // Ranges of a multi-draw batch in vertices, counted from the batch's first vertex. Both arrays
    // grow and are emptied together.
    growarray<GLint> multidrawstarts;
    growarray<GLsizei> multidrawcounts;

    // Points the writers back at client memory. It does not unmap anything, so a mapped range has
    // to be unmapped first: afterwards the flag that records it is gone. Before the client buffer
    // exists the size is 0 and the writers drop what they are given.
    void resetimmediatebuf()
    {
        immediatebuf.data = immediateclientbuf;
        immediatebuf.position = 0;
        immediatebuf.size = immediateclientbuf ? streambuffersize : 0;
        immediatebuf.flags = 0;
        rangemapped = false;
    }

    // Starts the stream buffer afresh: the old storage is orphaned, so GL can
    // keep drawing from it while we write the new one.
    void orphanstreambuffer()
    {
        if(!streambuffer) glGenBuffers(1, &streambuffer);
        glBindBuffer(GL_ARRAY_BUFFER, streambuffer);
        glBufferData(GL_ARRAY_BUFFER, streambuffersize, nullptr, GL_STREAM_DRAW);
        streambufferoffset = 0;
    }

    // Unsynchronized mapping means GL does not wait for draws in flight. This works because the
    // offset moves past the bytes each draw uses, and goes back to 0 only together with fresh
    // storage.
    const GLbitfield streammapbits = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT;

    // Makes GL's attribute pointers match the current format with vertex 0 at `base`. A different
    // attribute count, vertex size or base respecifies every pointer, since stride or address
    // changed for all of them; otherwise only descriptors that differ from the applied ones are
    // sent.
    void setupattribs(uintptr_t base)
    {
        vertexformat &cur = immediateformat, &applied = appliedformat;
        bool samelayout = applied.count == cur.count && applied.vertexsize == cur.vertexsize && appliedbase == base;
        if(samelayout && !formatchanged) return;
        bool full = !samelayout;

        // Slots the old format had and the new one lacks. Their arrays are switched off, or GL
        // would go on fetching from pointers that belong to the old layout.
        int dropped = applied.mask & ~cur.mask;
        for(int i = 0; i < applied.count; i++)
        {
            int slot = applied.attribs[i].slot;
            if(dropped & (1 << slot) && enabledattribs & (1 << slot))
            {
                glDisableVertexAttribArray(slot);
                enabledattribs &= ~(1 << slot);
            }
        }

        uintptr_t pointer = base;
        for(int i = 0; i < cur.count; i++)
        {
            const attribdesc &a = cur.attribs[i];
            const attribdesc &old = applied.attribs[i];
            if(full || i >= applied.count || a.slot != old.slot || a.components != old.components || a.type != old.type || a.offset != old.offset)
            {
                glVertexAttribPointer(a.slot, a.components, a.type, attribnormalized[a.slot], cur.vertexsize,
                                      reinterpret_cast<const void *>(pointer));
                enableattrib(a.slot);
                applied.attribs[i] = a;
            }
            pointer += a.bytes;
        }
        // Recording the state last matters: the loops above still compare against the old count
        // and mask.
        applied.count = cur.count;
        applied.mask = cur.mask;
        applied.vertexsize = cur.vertexsize;
        appliedbase = base;
        formatchanged = false;
    }
}

int enabledattribs = 0;
bytebuf immediatebuf;
GLenum immediateprim = GL_TRIANGLES;
bool quadindicesbound = false;

int immediatevertexsize() { return immediateformat.vertexsize; }

void defineattrib(int slot, int components, int type)
{
    vertexformat &f = immediateformat;
    if(slot == attribvertex) f.count = f.mask = f.vertexsize = 0;
    // A slot outside the table or a ninth attribute is a caller's mistake;
    // it is ignored rather than written past the descriptors.
    if(slot < 0 || slot >= attribcount || f.count >= maxformatattribs) return;
    GLenum gltype = 0;
    int size = 0;
    // Letters and GL enums share one switch because their values do not collide: the letters are
    // character codes below 128, the GL type enums start at 0x1400.
    switch(type)
    {
        case 'B': case GL_UNSIGNED_BYTE: gltype = GL_UNSIGNED_BYTE; size = 1; break;
        case 'b': case GL_BYTE: gltype = GL_BYTE; size = 1; break;
        case 'S': case GL_UNSIGNED_SHORT: gltype = GL_UNSIGNED_SHORT; size = 2; break;
        case 's': case GL_SHORT: gltype = GL_SHORT; size = 2; break;
        case 'I': case GL_UNSIGNED_INT: gltype = GL_UNSIGNED_INT; size = 4; break;
        case 'i': case GL_INT: gltype = GL_INT; size = 4; break;
        case 'f': case GL_FLOAT: gltype = GL_FLOAT; size = 4; break;
        case 'd': case GL_DOUBLE: gltype = GL_DOUBLE; size = 8; break;
    }
    attribdesc &a = f.attribs[f.count++];
    a.slot = slot;
    a.components = components;
    a.type = gltype;
    a.bytes = components * size;
    // The running vertex size is the new attribute's offset, so attributes are packed in the order
    // they are defined, without padding.
    a.offset = f.vertexsize;
    f.vertexsize += a.bytes;
    f.mask |= 1 << slot;
    // Set even when the same format is defined again; `setupattribs` then compares the descriptors
    // and finds nothing to send.
    formatchanged = true;
}

// Tries to let the writers work directly in a mapped range of the stream buffer. Whenever that is
// not possible the batch simply stays in the client buffer and `endimmediate` copies it, so
// callers need not know which way was taken. The format must be complete beforehand, since its
// vertex size decides how much is mapped.
void beginimmediate(GLenum prim, int vertexcount)
{
    immediateprim = prim;
    if(glversion < 300 || intel_mapbufferrange_bug || vertexcount <= 0 || immediateformat.vertexsize <= 0) return;
    int bytes = vertexcount * immediateformat.vertexsize;
    // A batch larger than the whole buffer gets the whole buffer; the writers drop what goes
    // beyond it.
    if(vertexcount > streambuffersize / immediateformat.vertexsize) bytes = streambuffersize;
    // A batch that would end exactly at the buffer's end also starts a fresh storage, where it
    // fits from offset 0.
    if(streambufferoffset + bytes >= streambuffersize)
    {
        orphanstreambuffer();
        bytes = minimum(bytes, int(streambuffersize));
    }
    else if(!appliedformat.vertexsize) glBindBuffer(GL_ARRAY_BUFFER, streambuffer);
    void *mapped = glMapBufferRange(GL_ARRAY_BUFFER, streambufferoffset, bytes, streammapbits);
    if(!mapped) return;
    immediatebuf.data = static_cast<uchar *>(mapped);
    immediatebuf.position = 0;
    // The writers' limit is the mapped length, which keeps them inside the range GL handed out.
    immediatebuf.size = bytes;
    immediatebuf.flags = 0;
    rangemapped = true;
}

// A new range starts where the last one ended and runs to the vertices written so far. With marks
// at 5 and 9 vertices the ranges are (0, 5) and (5, 4); a mark with nothing new written adds no
// range.
void markmultidraw()
{
    int start = multidrawstarts.empty() ? 0 : multidrawstarts.last() + multidrawcounts.last();
    int vertexsize = immediateformat.vertexsize;
    int total = vertexsize > 0 ? immediatebuf.position / vertexsize : 0;
    if(total - start > 0)
    {
        multidrawstarts.add(start);
        multidrawcounts.add(total - start);
    }
}

int endimmediate()
{
    int vertexsize = immediateformat.vertexsize;
    // Only whole vertices are drawn: a batch that filled the buffer may stop
    // mid-vertex, and a partial vertex must not shift the next batch's start.
    int n = vertexsize > 0 ? immediatebuf.position / vertexsize * vertexsize : 0;
    // Nothing to draw, yet the mapping has to be closed and the marks dropped, or they would leak
    // into the next batch.
    if(n <= 0)
    {
        if(rangemapped) glUnmapBuffer(GL_ARRAY_BUFFER);
        multidrawstarts.setlength(0);
        multidrawcounts.setlength(0);
        resetimmediatebuf();
        return 0;
    }

    uintptr_t base = 0;
    int first = 0, count = n / vertexsize;
    if(glversion < 300) base = reinterpret_cast<uintptr_t>(immediatebuf.data);
    else
    {
        if(!rangemapped)
        {
            // Same room test as in `beginimmediate`, here with the exact byte count. An applied
            // vertex size of 0 means `disableattribs` has unbound the stream buffer, so it is
            // bound again.
            if(streambufferoffset + n >= streambuffersize) orphanstreambuffer();
            else if(!appliedformat.vertexsize) glBindBuffer(GL_ARRAY_BUFFER, streambuffer);
            void *mapped = intel_mapbufferrange_bug ? nullptr : glMapBufferRange(GL_ARRAY_BUFFER, streambufferoffset, n, streammapbits);
            if(mapped)
            {
                memcpy(mapped, immediatebuf.data, size_t(n));
                glUnmapBuffer(GL_ARRAY_BUFFER);
            }
            else glBufferSubData(GL_ARRAY_BUFFER, streambufferoffset, n, immediatebuf.data);
        }
        else glUnmapBuffer(GL_ARRAY_BUFFER);

        uintptr_t off = uintptr_t(streambufferoffset);
        base = off;
        // Consecutive batches of one vertex size keep the applied pointers and
        // draw from a first-vertex offset instead.
        if(vertexsize == appliedformat.vertexsize && off >= appliedbase && (off - appliedbase) % uintptr_t(vertexsize) == 0)
        {
            // With 24-byte vertices, an applied base of 0 and this batch at byte 240, the batch
            // begins at vertex 10 of the pointers already set.
            int reused = int((off - appliedbase) / uintptr_t(vertexsize));
            // Quads are drawn through 16-bit indices that start at multiples of four. Vertex 10 is
            // no quad boundary, so such a batch moves the pointers instead; so does one that would
            // reach vertex 65536.
            if(immediateprim != GL_QUADS || (reused % 4 == 0 && reused + count < 65536))
            {
                first = reused;
                base = appliedbase;
            }
        }
        streambufferoffset += n;
    }

    // The range is unmapped by now: GL must not draw from a buffer that is still mapped this way.
    setupattribs(base);
    if(immediateprim == GL_QUADS)
    {
        if(!quadindicesbound) bindquadindices();
        // Vertices left over after the last whole quad are not drawn, though the returned count
        // includes them.
        drawquads(first / 4, count / 4);
    }
    else if(!multidrawstarts.empty())
    {
        // Closes the range after the last mark, so callers need to mark only between ranges. The
        // starts are then shifted when the batch reuses the applied base.
        markmultidraw();
        if(first) for(GLint &s : multidrawstarts) s += first;
        glMultiDrawArrays(immediateprim, multidrawstarts.buf, multidrawcounts.buf, multidrawstarts.length);
        multidrawstarts.setlength(0);
        multidrawcounts.setlength(0);
    }
    else glDrawArrays(immediateprim, first, count);

    resetimmediatebuf();
    return count;
}

// Binds the shared index buffer, building it on first use. Below GL 3.0 only the flag is set, as
// quads are drawn there without indices.
void bindquadindices()
{
    quadindicesbound = true;
    if(glversion < 300) return;
    if(quadindexbuffer)
    {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadindexbuffer);
        return;
    }
    glGenBuffers(1, &quadindexbuffer);
    ushort *indices = static_cast<ushort *>(allocorexit(sizeof(ushort) * 6 * maxquads));
    for(int q = 0; q < maxquads; q++)
    {
        // Each quad becomes two triangles sharing the diagonal from its first to its third vertex:
        // quad 1 gives 4, 5, 6 and 4, 6, 7. The last quad, 16383, ends at vertex 65535, the
        // largest value an index can hold.
        ushort v = ushort(q * 4);
        ushort *i = &indices[q * 6];
        i[0] = v; i[1] = ushort(v + 1); i[2] = ushort(v + 2);
        i[3] = v; i[4] = ushort(v + 2); i[5] = ushort(v + 3);
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadindexbuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(ushort) * 6 * maxquads, indices, GL_STATIC_DRAW);
    free(indices);
}

void unbindquadindices()
{
    quadindicesbound = false;
    if(glversion >= 300) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void drawquads(int firstquad, int quadcount)
{
    if(quadcount <= 0) return;
    if(glversion < 300)
    {
        glDrawArrays(GL_QUADS, firstquad * 4, quadcount * 4);
        return;
    }
    // The index buffer ends at `maxquads`, so a run is cut there: 10 quads from quad 16380 draw 4.
    if(firstquad + quadcount > maxquads)
    {
        if(firstquad >= maxquads) return;
        quadcount = maxquads - firstquad;
    }
    // Quads 2 to 4 (first 2, count 3) use vertices 8 to 19 and 18 indices from byte 24, as one
    // quad takes 6 indices of 2 bytes.
    glDrawRangeElements(GL_TRIANGLES, firstquad * 4, (firstquad + quadcount) * 4 - 1, quadcount * 6, GL_UNSIGNED_SHORT,
                        reinterpret_cast<const void *>(uintptr_t(firstquad) * 12));
}

// Skips the GL call when the bit is already set, which is why the bits have to mirror GL's real
// state.
void enableattrib(int slot)
{
    if(enabledattribs & (1 << slot)) return;
    glEnableVertexAttribArray(slot);
    enabledattribs |= 1 << slot;
}

void disableattrib(int slot)
{
    glDisableVertexAttribArray(slot);
    enabledattribs &= ~(1 << slot);
}

void attribpointer(int slot, int components, GLenum type, int stride, const void *data, int normalized)
{
    bool norm = normalized < 0 ? attribnormalized[slot] : normalized != 0;
    glVertexAttribPointer(slot, components, type, norm, stride, data);
}

// Besides the arrays it releases the quad indices and, from GL 3.0 on, the array buffer. The
// zeroed applied format makes the next batch bind the stream buffer again and set every pointer.
void disableattribs()
{
    for(int slot = 0; slot < attribcount; slot++) if(enabledattribs & (1 << slot)) disableattrib(slot);
    enabledattribs = 0;
    appliedformat.vertexsize = appliedformat.mask = appliedformat.count = 0;
    appliedbase = 0;
    if(quadindicesbound) unbindquadindices();
    if(glversion >= 300) glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Can run again after `cleanupimmediate`: objects are created only when their names are 0, and the
// client buffer is allocated once and kept. The vertex array object stays bound, since core
// contexts need one for attribute pointers.
void setupimmediate()
{
    if(glversion >= 300)
    {
        if(!immediatevao) glGenVertexArrays(1, &immediatevao);
        glBindVertexArray(immediatevao);
    }
    if(!immediateclientbuf) immediateclientbuf = static_cast<uchar *>(allocorexit(streambuffersize));
    resetimmediatebuf();
}

void cleanupimmediate()
{
    if(enabledattribs) disableattribs();
    // The new context's vertex array object starts with no pointers.
    appliedformat.vertexsize = appliedformat.mask = appliedformat.count = 0;
    appliedbase = 0;
    if(rangemapped) glUnmapBuffer(GL_ARRAY_BUFFER);
    // Zeroing each name along with its object makes the next use create a new one instead of
    // binding a name of the old context.
    if(quadindexbuffer) { glDeleteBuffers(1, &quadindexbuffer); quadindexbuffer = 0; }
    if(streambuffer) { glDeleteBuffers(1, &streambuffer); streambuffer = 0; }
    // Back to the starting value, so the next upload creates a buffer before anything is mapped or
    // written.
    streambufferoffset = streambuffersize;
    if(immediatevao) { glDeleteVertexArrays(1, &immediatevao); immediatevao = 0; }
    multidrawstarts.setlength(0);
    multidrawcounts.setlength(0);
    resetimmediatebuf();
}
