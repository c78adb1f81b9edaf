// A recording stand-in for the GL buffer, attribute and draw entry points,
// so that model code building and drawing vertex buffers runs in unit tests
// without a context and its calls can be counted and their data read back.
// With passthrough the real entry points run too (tests with a context).
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gl/gl.h"

// Replaces the global GL function pointers with functions that append one record per call to a
// shared list, or one per name when buffers are generated or deleted. The state sits in a
// namespace because GL entry points are plain functions without an object to carry it. Binding
// calls update a small table, from which later uploads and attribute pointers learn their buffer,
// so the order of calls matters. A recorder object resets this state and swaps the pointers in
// when built, then puts the saved pointers back when destroyed. Tests read the list through that
// object.
struct glcall
{
    std::string name;
    // Reused by calls that have no target or usage: a draw keeps its mode in target and its index
    // type in usage, and an attribute pointer keeps its normalized flag and component type there.
    GLenum target = 0, usage = 0;
    GLuint buffer = 0;            // the buffer named, bound or written
    GLint index = 0, size = 0;    // attribute index and components, draw count
    GLsizei stride = 0;
    GLuint start = 0, end = 0;    // draw range
    size_t offset = 0;            // attribute or index offset
    // Also filled by glBufferSubData, and by glVertexAttrib4f with its four floats (16 bytes).
    std::vector<unsigned char> data;  // bytes handed to glBufferData
};

namespace glrecording
{
    inline std::vector<glcall> calls;
    // Starts at 1 because GL reserves buffer name 0 for "no buffer".
    inline GLuint nextname = 1;
    inline GLuint bound[2] = {0, 0};  // array, element array
    // With arrays 0 and 2 on this is 1 + 4 = 5.
    inline int enabled = 0;           // bit n: attribute array n is on
    inline bool passthrough = false;
    // Called at every recorded draw, after the real one with passthrough
    // (a test reads the state the draw ran with).
    inline std::function<void(const glcall &)> ondraw;
    // The pointers found at installation. They are called only with passthrough, but are kept in
    // either case so that the destructor can restore them.
    inline decltype(glGenBuffers_) realgenbuffers;
    inline decltype(glDeleteBuffers_) realdeletebuffers;
    inline decltype(glBindBuffer_) realbindbuffer;
    inline decltype(glBufferData_) realbufferdata;
    inline decltype(glBufferSubData_) realbuffersubdata;
    inline decltype(glDrawRangeElements_) realdrawrangeelements;
    inline decltype(glEnableVertexAttribArray_) realenable;
    inline decltype(glDisableVertexAttribArray_) realdisable;
    inline decltype(glVertexAttribPointer_) realattribpointer;
    inline decltype(glVertexAttrib4f_) realattrib4f;

    // Every target other than the element array shares slot 0 with GL_ARRAY_BUFFER.
    inline int slot(GLenum target) { return target == GL_ELEMENT_ARRAY_BUFFER ? 1 : 0; }

    inline void APIENTRY genbuffers(GLsizei n, GLuint *names)
    {
        // Runs before the loop, since the records need the names GL chose. Without passthrough the
        // loop invents them: a first request for two buffers yields 1 and 2.
        if(passthrough) realgenbuffers(n, names);
        for(GLsizei i = 0; i < n; i++)
        {
            if(!passthrough) names[i] = nextname++;
            glcall c;
            c.name = "glGenBuffers";
            c.buffer = names[i];
            calls.push_back(c);
        }
    }
    inline void APIENTRY deletebuffers(GLsizei n, const GLuint *names)
    {
        for(GLsizei i = 0; i < n; i++)
        {
            glcall c;
            c.name = "glDeleteBuffers";
            c.buffer = names[i];
            calls.push_back(c);
        }
        if(passthrough) realdeletebuffers(n, names);
    }
    inline void APIENTRY bindbuffer(GLenum target, GLuint buffer)
    {
        glcall c;
        c.name = "glBindBuffer";
        c.target = target;
        c.buffer = buffer;
        calls.push_back(c);
        // Remembered because uploads and attribute pointers don't name their buffer; they act on
        // the one bound at that moment.
        bound[slot(target)] = buffer;
        if(passthrough) realbindbuffer(target, buffer);
    }
    inline void APIENTRY bufferdata(GLenum target, GLsizeiptr size, const void *data, GLenum usage)
    {
        glcall c;
        c.name = "glBufferData";
        c.target = target;
        c.usage = usage;
        c.buffer = bound[slot(target)];
        // The bytes are copied, so the record stays valid after the caller frees or reuses its
        // memory. A null pointer only reserves storage in GL; it is recorded as that many zero
        // bytes, so data.size() is the requested size either way.
        if(data) c.data.assign(static_cast<const unsigned char *>(data), static_cast<const unsigned char *>(data) + size);
        else c.data.resize(size_t(size));
        calls.push_back(c);
        if(passthrough) realbufferdata(target, size, data, usage);
    }
    inline void APIENTRY drawrangeelements(GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type, const void *indices)
    {
        glcall c;
        c.name = "glDrawRangeElements";
        c.target = mode;
        c.start = start;
        c.end = end;
        c.size = count;
        c.usage = type;
        // With an element buffer bound, GL takes this pointer as a byte offset into that buffer,
        // hence the cast to a number.
        c.offset = reinterpret_cast<size_t>(indices);
        calls.push_back(c);
        if(passthrough) realdrawrangeelements(mode, start, end, count, type, indices);
        // Passes the local record, not the element in the list, so a callback that clears the list
        // or makes more GL calls can't invalidate its argument.
        if(ondraw) ondraw(c);
    }
    inline void APIENTRY buffersubdata(GLenum target, GLintptr offset, GLsizeiptr size, const void *data)
    {
        glcall c;
        c.name = "glBufferSubData";
        c.target = target;
        c.buffer = bound[slot(target)];
        c.offset = size_t(offset);
        // Here null data leaves the record's bytes empty, unlike in bufferdata, and the size isn't
        // kept.
        if(data) c.data.assign(static_cast<const unsigned char *>(data), static_cast<const unsigned char *>(data) + size);
        calls.push_back(c);
        if(passthrough) realbuffersubdata(target, offset, size, data);
    }
    inline void APIENTRY enable(GLuint index)
    {
        glcall c;
        c.name = "glEnableVertexAttribArray";
        c.index = GLint(index);
        calls.push_back(c);
        glrecording::enabled |= 1 << index;
        if(passthrough) realenable(index);
    }
    inline void APIENTRY disable(GLuint index)
    {
        glcall c;
        c.name = "glDisableVertexAttribArray";
        c.index = GLint(index);
        calls.push_back(c);
        glrecording::enabled &= ~(1 << index);
        if(passthrough) realdisable(index);
    }
    inline void APIENTRY attribpointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void *pointer)
    {
        glcall c;
        c.name = "glVertexAttribPointer";
        c.index = GLint(index);
        c.size = size;
        c.usage = type;
        c.target = normalized;
        c.stride = stride;
        c.offset = reinterpret_cast<size_t>(pointer);
        // GL ties an attribute to the array buffer bound when the pointer is set, so slot 0 is
        // read now; a later bind doesn't change the record.
        c.buffer = bound[0];
        calls.push_back(c);
        if(passthrough) realattribpointer(index, size, type, normalized, stride, pointer);
    }
    // The constant value of an attribute (the skins' colour).
    inline void APIENTRY attrib4f(GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w)
    {
        glcall c;
        c.name = "glVertexAttrib4f";
        c.index = GLint(index);
        c.data.resize(4 * sizeof(float));
        const float v[4] = {x, y, z, w};
        // Stored as raw floats; a test copies them back out with memcpy.
        memcpy(c.data.data(), v, sizeof(v));
        calls.push_back(c);
        if(passthrough) realattrib4f(index, x, y, z, w);
    }
}

// Installs the recorder for its lifetime.
struct glrecorder
{
    // Only one recorder may live at a time: a second would save the recording functions as the
    // real ones, and with passthrough they would then call themselves. Passthrough also needs the
    // GL pointers loaded beforehand.
    explicit glrecorder(bool passthrough = false)
    {
        using namespace glrecording;
        // Qualified because the member function calls() hides the list inside this struct.
        glrecording::calls.clear();
        nextname = 1;
        bound[0] = bound[1] = 0;
        glrecording::enabled = 0;
        glrecording::passthrough = passthrough;
        glrecording::ondraw = nullptr;
        // All pointers must be saved before the assignments below overwrite them.
        realgenbuffers = glGenBuffers_;
        realdeletebuffers = glDeleteBuffers_;
        realbindbuffer = glBindBuffer_;
        realbufferdata = glBufferData_;
        realbuffersubdata = glBufferSubData_;
        realdrawrangeelements = glDrawRangeElements_;
        realenable = glEnableVertexAttribArray_;
        realdisable = glDisableVertexAttribArray_;
        realattribpointer = glVertexAttribPointer_;
        realattrib4f = glVertexAttrib4f_;
        glGenBuffers_ = genbuffers;
        glDeleteBuffers_ = deletebuffers;
        glBindBuffer_ = bindbuffer;
        glBufferData_ = bufferdata;
        glBufferSubData_ = buffersubdata;
        glDrawRangeElements_ = drawrangeelements;
        glEnableVertexAttribArray_ = enable;
        glDisableVertexAttribArray_ = disable;
        glVertexAttribPointer_ = attribpointer;
        glVertexAttrib4f_ = attrib4f;
    }
    ~glrecorder()
    {
        using namespace glrecording;
        glGenBuffers_ = realgenbuffers;
        glDeleteBuffers_ = realdeletebuffers;
        glBindBuffer_ = realbindbuffer;
        glBufferData_ = realbufferdata;
        glBufferSubData_ = realbuffersubdata;
        glDrawRangeElements_ = realdrawrangeelements;
        glEnableVertexAttribArray_ = realenable;
        glDisableVertexAttribArray_ = realdisable;
        glVertexAttribPointer_ = realattribpointer;
        glVertexAttrib4f_ = realattrib4f;
        // Drops the callback, whose captures may refer to locals of the finished test. The other
        // state stays until the next recorder resets it.
        ondraw = nullptr;
    }
    // A copy's destructor would uninstall the recording while the original was still in use.
    glrecorder(const glrecorder &) = delete;
    glrecorder &operator=(const glrecorder &) = delete;

    std::vector<glcall> &calls() const { return glrecording::calls; }
    // Empties only the list. Bindings, enabled arrays and the name counter carry on, so an upload
    // after clear() still reports a buffer bound before it.
    void clear() const { glrecording::calls.clear(); }
    // The attribute arrays the recorded calls left on, as a bit mask.
    int enabledattribs() const { return glrecording::enabled; }
    // The calls of one entry point, or of glBufferData with one usage.
    std::vector<glcall> named(const std::string &name) const
    {
        // Returns copies in call order, which outlive a later clear().
        std::vector<glcall> out;
        for(const glcall &c : glrecording::calls) if(c.name == name) out.push_back(c);
        return out;
    }
    std::vector<glcall> uploads(GLenum usage) const
    {
        std::vector<glcall> out;
        // The name is checked too, because draws and attribute pointers keep a type in usage.
        for(const glcall &c : glrecording::calls) if(c.name == "glBufferData" && c.usage == usage) out.push_back(c);
        return out;
    }
};
