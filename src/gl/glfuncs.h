// GL entry points beyond OpenGL 1.1.
//
// OpenGL 1.1 calls link directly against the system's GL library. Everything
// newer is a function pointer filled by `checkglcaps` through
// SDL_GL_GetProcAddress; where GL offers a call under a core name and an
// extension name (EXT or APPLE) both share one pointer. Each pointer is named
// after its entry point plus "_", and a macro gives it the GL name, so calling
// code reads like plain GL. Include this (through gl/gl.h) instead of any other
// GL header: the macros must come after the GL prototypes they shadow.
#pragma once

#include <SDL_opengl.h>

// Every pointer, with its GL prototype type.
#define GLIMMERHAVN_GLENTRYPOINTS(X) \
    X(PFNGLACTIVETEXTUREPROC, glActiveTexture) \
    X(PFNGLBLENDEQUATIONPROC, glBlendEquation) \
    X(PFNGLCOMPRESSEDTEXIMAGE2DPROC, glCompressedTexImage2D) \
    X(PFNGLCOMPRESSEDTEXIMAGE1DPROC, glCompressedTexImage1D) \
    X(PFNGLGETCOMPRESSEDTEXIMAGEPROC, glGetCompressedTexImage) \
    X(PFNGLDRAWRANGEELEMENTSPROC, glDrawRangeElements) \
    X(PFNGLMULTIDRAWARRAYSPROC, glMultiDrawArrays) \
    X(PFNGLMULTIDRAWELEMENTSPROC, glMultiDrawElements) \
    X(PFNGLGENBUFFERSPROC, glGenBuffers) \
    X(PFNGLBINDBUFFERPROC, glBindBuffer) \
    X(PFNGLUNMAPBUFFERPROC, glUnmapBuffer) \
    X(PFNGLBUFFERDATAPROC, glBufferData) \
    X(PFNGLBUFFERSUBDATAPROC, glBufferSubData) \
    X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers) \
    X(PFNGLGETBUFFERSUBDATAPROC, glGetBufferSubData) \
    X(PFNGLGENQUERIESPROC, glGenQueries) \
    X(PFNGLDELETEQUERIESPROC, glDeleteQueries) \
    X(PFNGLBEGINQUERYPROC, glBeginQuery) \
    X(PFNGLENDQUERYPROC, glEndQuery) \
    X(PFNGLGETQUERYOBJECTIVPROC, glGetQueryObjectiv) \
    X(PFNGLGETQUERYOBJECTUIVPROC, glGetQueryObjectuiv) \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram) \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram) \
    X(PFNGLUSEPROGRAMPROC, glUseProgram) \
    X(PFNGLCREATESHADERPROC, glCreateShader) \
    X(PFNGLDELETESHADERPROC, glDeleteShader) \
    X(PFNGLSHADERSOURCEPROC, glShaderSource) \
    X(PFNGLCOMPILESHADERPROC, glCompileShader) \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv) \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv) \
    X(PFNGLATTACHSHADERPROC, glAttachShader) \
    X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog) \
    X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog) \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram) \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation) \
    X(PFNGLUNIFORM1FPROC, glUniform1f) \
    X(PFNGLUNIFORM2FPROC, glUniform2f) \
    X(PFNGLUNIFORM3FPROC, glUniform3f) \
    X(PFNGLUNIFORM4FPROC, glUniform4f) \
    X(PFNGLUNIFORM1FVPROC, glUniform1fv) \
    X(PFNGLUNIFORM2FVPROC, glUniform2fv) \
    X(PFNGLUNIFORM3FVPROC, glUniform3fv) \
    X(PFNGLUNIFORM4FVPROC, glUniform4fv) \
    X(PFNGLUNIFORM1IPROC, glUniform1i) \
    X(PFNGLUNIFORM2IPROC, glUniform2i) \
    X(PFNGLUNIFORM3IPROC, glUniform3i) \
    X(PFNGLUNIFORM4IPROC, glUniform4i) \
    X(PFNGLUNIFORM1IVPROC, glUniform1iv) \
    X(PFNGLUNIFORM2IVPROC, glUniform2iv) \
    X(PFNGLUNIFORM3IVPROC, glUniform3iv) \
    X(PFNGLUNIFORM4IVPROC, glUniform4iv) \
    X(PFNGLUNIFORMMATRIX2FVPROC, glUniformMatrix2fv) \
    X(PFNGLUNIFORMMATRIX3FVPROC, glUniformMatrix3fv) \
    X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv) \
    X(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation) \
    X(PFNGLGETACTIVEUNIFORMPROC, glGetActiveUniform) \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray) \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, glDisableVertexAttribArray) \
    X(PFNGLVERTEXATTRIB3FPROC, glVertexAttrib3f) \
    X(PFNGLVERTEXATTRIB3FVPROC, glVertexAttrib3fv) \
    X(PFNGLVERTEXATTRIB4FPROC, glVertexAttrib4f) \
    X(PFNGLVERTEXATTRIB4NUBPROC, glVertexAttrib4Nub) \
    X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer) \
    X(PFNGLGETSTRINGIPROC, glGetStringi) \
    X(PFNGLBINDFRAGDATALOCATIONPROC, glBindFragDataLocation) \
    X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer) \
    X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers) \
    X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers) \
    X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage) \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus) \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer) \
    X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers) \
    X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers) \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D) \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer) \
    X(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer) \
    X(PFNGLMAPBUFFERRANGEPROC, glMapBufferRange) \
    X(PFNGLGETUNIFORMINDICESPROC, glGetUniformIndices) \
    X(PFNGLGETACTIVEUNIFORMSIVPROC, glGetActiveUniformsiv) \
    X(PFNGLGETUNIFORMBLOCKINDEXPROC, glGetUniformBlockIndex) \
    X(PFNGLGETACTIVEUNIFORMBLOCKIVPROC, glGetActiveUniformBlockiv) \
    X(PFNGLUNIFORMBLOCKBINDINGPROC, glUniformBlockBinding) \
    X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray) \
    X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays) \
    X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)

// Turns one list entry into one declaration: `X(PFNGLGENBUFFERSPROC, glGenBuffers)` becomes
// `extern PFNGLGENBUFFERSPROC glGenBuffers_;`. The semicolon is part of the macro, as the list
// puts nothing between its entries. The name is pasted with `##`, and the preprocessor does not
// expand an operand of `##` first, so the list can be expanded again further on, where
// `glGenBuffers` is itself a macro, and still give `glGenBuffers_` with a single underscore. These
// are declarations only: each pointer needs exactly one definition in the program.
#define GLIMMERHAVN_DECLAREGL(type, name) extern type name##_;
// A new entry point takes two edits that must agree: a line in the list, which declares the
// pointer, and a `#define` below, which sends calls to it. With the list line alone, code using
// the plain GL name bypasses the pointer; with the define alone, the name leads to an undeclared
// identifier. The pointers hold nothing callable until they are filled, and a context may lack
// newer calls, so callers test first, as glemu.cpp does with `glversion` before it uses
// `glMapBufferRange` or `glGenVertexArrays`.
GLIMMERHAVN_GLENTRYPOINTS(GLIMMERHAVN_DECLAREGL)
#undef GLIMMERHAVN_DECLAREGL

#define glActiveTexture glActiveTexture_
#define glBlendEquation glBlendEquation_
#define glCompressedTexImage2D glCompressedTexImage2D_
#define glCompressedTexImage1D glCompressedTexImage1D_
#define glGetCompressedTexImage glGetCompressedTexImage_
#define glDrawRangeElements glDrawRangeElements_
#define glMultiDrawArrays glMultiDrawArrays_
#define glMultiDrawElements glMultiDrawElements_
#define glGenBuffers glGenBuffers_
#define glBindBuffer glBindBuffer_
#define glUnmapBuffer glUnmapBuffer_
#define glBufferData glBufferData_
#define glBufferSubData glBufferSubData_
#define glDeleteBuffers glDeleteBuffers_
#define glGetBufferSubData glGetBufferSubData_
#define glGenQueries glGenQueries_
#define glDeleteQueries glDeleteQueries_
#define glBeginQuery glBeginQuery_
#define glEndQuery glEndQuery_
#define glGetQueryObjectiv glGetQueryObjectiv_
#define glGetQueryObjectuiv glGetQueryObjectuiv_
#define glCreateProgram glCreateProgram_
#define glDeleteProgram glDeleteProgram_
#define glUseProgram glUseProgram_
#define glCreateShader glCreateShader_
#define glDeleteShader glDeleteShader_
#define glShaderSource glShaderSource_
#define glCompileShader glCompileShader_
#define glGetShaderiv glGetShaderiv_
#define glGetProgramiv glGetProgramiv_
#define glAttachShader glAttachShader_
#define glGetProgramInfoLog glGetProgramInfoLog_
#define glGetShaderInfoLog glGetShaderInfoLog_
#define glLinkProgram glLinkProgram_
#define glGetUniformLocation glGetUniformLocation_
#define glUniform1f glUniform1f_
#define glUniform2f glUniform2f_
#define glUniform3f glUniform3f_
#define glUniform4f glUniform4f_
#define glUniform1fv glUniform1fv_
#define glUniform2fv glUniform2fv_
#define glUniform3fv glUniform3fv_
#define glUniform4fv glUniform4fv_
#define glUniform1i glUniform1i_
#define glUniform2i glUniform2i_
#define glUniform3i glUniform3i_
#define glUniform4i glUniform4i_
#define glUniform1iv glUniform1iv_
#define glUniform2iv glUniform2iv_
#define glUniform3iv glUniform3iv_
#define glUniform4iv glUniform4iv_
#define glUniformMatrix2fv glUniformMatrix2fv_
#define glUniformMatrix3fv glUniformMatrix3fv_
#define glUniformMatrix4fv glUniformMatrix4fv_
#define glBindAttribLocation glBindAttribLocation_
#define glGetActiveUniform glGetActiveUniform_
#define glEnableVertexAttribArray glEnableVertexAttribArray_
#define glDisableVertexAttribArray glDisableVertexAttribArray_
#define glVertexAttrib3f glVertexAttrib3f_
#define glVertexAttrib3fv glVertexAttrib3fv_
#define glVertexAttrib4f glVertexAttrib4f_
#define glVertexAttrib4Nub glVertexAttrib4Nub_
#define glVertexAttribPointer glVertexAttribPointer_
#define glGetStringi glGetStringi_
#define glBindFragDataLocation glBindFragDataLocation_
#define glBindRenderbuffer glBindRenderbuffer_
#define glDeleteRenderbuffers glDeleteRenderbuffers_
#define glGenRenderbuffers glGenRenderbuffers_
#define glRenderbufferStorage glRenderbufferStorage_
#define glCheckFramebufferStatus glCheckFramebufferStatus_
#define glBindFramebuffer glBindFramebuffer_
#define glDeleteFramebuffers glDeleteFramebuffers_
#define glGenFramebuffers glGenFramebuffers_
#define glFramebufferTexture2D glFramebufferTexture2D_
#define glFramebufferRenderbuffer glFramebufferRenderbuffer_
#define glBlitFramebuffer glBlitFramebuffer_
#define glMapBufferRange glMapBufferRange_
#define glGetUniformIndices glGetUniformIndices_
#define glGetActiveUniformsiv glGetActiveUniformsiv_
#define glGetUniformBlockIndex glGetUniformBlockIndex_
#define glGetActiveUniformBlockiv glGetActiveUniformBlockiv_
#define glUniformBlockBinding glUniformBlockBinding_
#define glBindVertexArray glBindVertexArray_
#define glDeleteVertexArrays glDeleteVertexArrays_
#define glGenVertexArrays glGenVertexArrays_
