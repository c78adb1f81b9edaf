// Vertex attribute binding of the model mesh groups, with the buffers and
// attribute groups remembered between draws, and the shader a mesh binds.
#include "gl/gl.h"
#include "models/modelrender.h"
#include "render/geometry.h"

namespace {

// These names stand for GL's current bindings, 0 meaning none. Calls are skipped on their word, so
// they must change together with the bindings.
GLuint lastebuf = 0, lastvbuf = 0;

// An attribute group: enabled in GL, and the vertex buffer its pointers
// were last specified for.
struct attribgroup
{
    bool enabled = false;
    GLuint buf = 0;
};
attribgroup texcoords, normals, tangents, bones;

// True when the group's pointers must be specified again.
bool enablegroup(attribgroup &g, int first, int count)
{
    if(!g.enabled)
    {
        for(int i = 0; i < count; i++) glEnableVertexAttribArray(GLuint(first + i));
        g.enabled = true;
    }
    // A pointer keeps the buffer it was specified for, so it is renewed only after a switch: with
    // g.buf 5 and lastvbuf 7 this stores 7 and returns true, and the next call returns false. The
    // stride is not compared, so one buffer must keep one layout while it is remembered.
    if(g.buf == lastvbuf) return false;
    g.buf = lastvbuf;
    return true;
}

// g.buf stays, because disabling an array does not lose its pointer; enabling it again for the
// same buffer needs no new one.
void disablegroup(attribgroup &g, int first, int count)
{
    if(!g.enabled) return;
    for(int i = 0; i < count; i++) glDisableVertexAttribArray(GLuint(first + i));
    g.enabled = false;
}

const void *offset(int bytes) { return reinterpret_cast<const void *>(intptr_t(bytes)); }

} // namespace

void bindvertexbuffers(GLuint ebuf, GLuint vbuf, int stride)
{
    if(ebuf == lastebuf && vbuf == lastvbuf) return;
    // The immediate-mode layer's arrays would otherwise draw from our buffers.
    guarddisableattribs();
    if(ebuf != lastebuf)
    {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebuf);
        lastebuf = ebuf;
    }
    if(vbuf != lastvbuf)
    {
        glBindBuffer(GL_ARRAY_BUFFER, vbuf);
        // The position array is off only while no vertex buffer is bound, so it is enabled on the
        // step from none to one.
        if(!lastvbuf) glEnableVertexAttribArray(attribvertex);
        glVertexAttribPointer(attribvertex, 3, GL_FLOAT, GL_FALSE, stride, offset(0));
        lastvbuf = vbuf;
    }
}

void bindtexcoordattrib(int stride)
{
    if(enablegroup(texcoords, attribtexcoord0, 1))
        glVertexAttribPointer(attribtexcoord0, 2, GL_FLOAT, GL_FALSE, stride, offset(12));
}

void bindnormalattrib(int stride)
{
    if(enablegroup(normals, attribnormal, 1)) glVertexAttribPointer(attribnormal, 3, GL_FLOAT, GL_TRUE, stride, offset(20));
}

void bindtangentattrib(int stride)
{
    if(enablegroup(tangents, attribtangent, 1)) glVertexAttribPointer(attribtangent, 4, GL_SHORT, GL_TRUE, stride, offset(20));
}

void bindboneattribs(int wofs, int iofs, int stride)
{
    // Enabling two arrays from attribboneweight relies on attribboneindex being the next number.
    if(!enablegroup(bones, attribboneweight, 2)) return;
    glVertexAttribPointer(attribboneweight, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, offset(wofs));
    // Not normalized, unlike the weights: a byte of 7 reaches the shader as 7.0.
    glVertexAttribPointer(attribboneindex, 4, GL_UNSIGNED_BYTE, GL_FALSE, stride, offset(iofs));
}

void disabletexcoordattrib() { disablegroup(texcoords, attribtexcoord0, 1); }
void disablenormalattrib() { disablegroup(normals, attribnormal, 1); }
void disabletangentattrib() { disablegroup(tangents, attribtangent, 1); }
void disableboneattribs() { disablegroup(bones, attribboneweight, 2); }

void unbindvertexbuffers()
{
    if(lastebuf) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    if(lastvbuf)
    {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glDisableVertexAttribArray(attribvertex);
    }
    // The groups are disabled before the reset, which would clear their enabled flags and leave
    // the arrays on in GL.
    disabletexcoordattrib();
    disablenormalattrib();
    disabletangentattrib();
    disableboneattribs();
    resetvertexbindings();
}

bool vertexbuffersbound() { return lastebuf || lastvbuf; }

// Makes no GL calls, so it fits only when GL already has these buffers and arrays off.
void resetvertexbindings()
{
    lastebuf = lastvbuf = 0;
    texcoords = normals = tangents = bones = attribgroup();
}

void animmodel::mesh::useshader(shaderprogram *s)
{
    if(!s || !s->detailshader) return;
    if(inglarepass)
    {
        bindshadervariant(s, 0, 1, s->detailshader);
        flushshaderparams();
    }
    else bindshader(s);
}
