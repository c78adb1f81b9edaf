// pending: the skins and the render walk replace these placeholders; they
// are weak so that the real definitions take precedence.
#include "models/modelrender_pending.h"

#include "gl/gl.h"

// Sets plain GL vertex state on each call and remembers nothing between draws. The buffer bind has
// to come first: every attribute pointer set afterwards captures the vertex buffer bound at that
// moment, and the stride passed to each call must be that of the same layout. Binding a skin
// changes no state, so the current shader stays as it was.
__attribute__((weak)) void bindskin(modelskin &s, animmodel::mesh *m, const partanimstate *as)
{
    (void)s;
    (void)m;
    (void)as;
}

__attribute__((weak)) void bindvertexbuffers(uint indexbuf, uint vertbuf, int stride)
{
    guarddisableattribs();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexbuf);
    glBindBuffer(GL_ARRAY_BUFFER, vertbuf);
    glEnableVertexAttribArray(attribvertex);
    glVertexAttribPointer(attribvertex, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
}

__attribute__((weak)) void bindtexcoordattrib(int stride)
{
    glEnableVertexAttribArray(attribtexcoord0);
    glVertexAttribPointer(attribtexcoord0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void *>(12));
}

__attribute__((weak)) void bindnormalattrib(int stride)
{
    glEnableVertexAttribArray(attribnormal);
    // Starts at byte 20, after three position floats (bytes 0 to 11) and two texture coordinate
    // floats (12 to 19). The tangent frame starts there too, so a vertex layout carries one or the
    // other.
    glVertexAttribPointer(attribnormal, 3, GL_FLOAT, GL_TRUE, stride, reinterpret_cast<const void *>(20));
}

__attribute__((weak)) void bindtangentattrib(int stride)
{
    glEnableVertexAttribArray(attribtangent);
    glVertexAttribPointer(attribtangent, 4, GL_SHORT, GL_TRUE, stride, reinterpret_cast<const void *>(20));
}

__attribute__((weak)) void bindboneattribs(int weightoffset, int indexoffset, int stride)
{
    glEnableVertexAttribArray(attribboneweight);
    glEnableVertexAttribArray(attribboneindex);
    // Weights are normalised, so byte 255 reaches the shader as 1.0; indices are not, so byte 7
    // arrives as 7.0.
    glVertexAttribPointer(attribboneweight, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<const void *>(size_t(weightoffset)));
    glVertexAttribPointer(attribboneindex, 4, GL_UNSIGNED_BYTE, GL_FALSE, stride, reinterpret_cast<const void *>(size_t(indexoffset)));
}

__attribute__((weak)) void disabletexcoordattrib() { glDisableVertexAttribArray(attribtexcoord0); }
__attribute__((weak)) void disablenormalattrib() { glDisableVertexAttribArray(attribnormal); }
__attribute__((weak)) void disabletangentattrib() { glDisableVertexAttribArray(attribtangent); }

__attribute__((weak)) void disableboneattribs()
{
    glDisableVertexAttribArray(attribboneweight);
    glDisableVertexAttribArray(attribboneindex);
}

__attribute__((weak)) void unbindvertexbuffers()
{
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDisableVertexAttribArray(attribvertex);
    disabletexcoordattrib();
    disablenormalattrib();
    disabletangentattrib();
    disableboneattribs();
}
