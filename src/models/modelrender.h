// Drawing animated models: skins, vertex attributes and the per-instance
// state the render walk hands to the mesh groups.
//
// A run of instances of one model is drawn between its `startrender` and
// `endrender`. Inside that window everything here remembers the GL state it
// set (bound buffers and textures, enabled attribute groups, blending, face
// culling, which skin's parameters each shader holds) and issues a GL call
// only when a value changes; `startrender` forgets it all and `endrender`
// puts GL back to its defaults (blending off, face culling on, buffers and
// attribute arrays unbound).
//
// A mesh group's `render` binds its buffers (`bindvertexbuffers` and the
// attribute groups it uses, disabling the ones it does not), then per mesh
// calls `bindskin` with the part's skin of that position and draws when a
// shader is bound. The skin picks its shader from the model shader family
// of "data/glsl.cfg": "model" followed by option letters (a alpha test, q
// tangent layout, n normal map, e environment map, m masks, s specular),
// defined on first use by the script command `modelshader`.
//
// Main thread only.
#pragma once

#include "gl/glfuncs.h"
#include "models/animmodel.h"
#include "shared/matrix.h"

// ---------------------------------------------------------------------------
// Skins (models/skin.cpp)

// The 13 floats of a skin's parameter block shared by every skin with the
// same values; its version says whether a shader was given these values in
// the current run (at or above firstparamversion) and is what skins point at.
struct skinparamkey
{
    float params[13];
    int version = -1;
};
// Version of the next key first used in a run; keys below firstparamversion
// are not current in this run. startrender moves firstparamversion up.
extern int nextparamversion, firstparamversion;
// A minimum brightness (percent) for instances drawn with animbright.
extern int fullbrightmodels;

// The skin's shader, formed from its option letters and defined on first use
// (stored in the skin). Null only before the shader definitions ran.
// partbumped is the owner's bumpmapped(), which callers resolving many skins
// of one part ask once; without it the owner is asked when the skin has no
// shader yet.
shaderprogram *loadskinshader(modelskin &s, bool partbumped);
shaderprogram *loadskinshader(modelskin &s);
// The colour attribute and, unless the bound shader holds this skin's key in
// this run, the skin's local parameters. Nothing without a bound shader.
void setskinparams(modelskin &s, const partanimstate *as);
// Everything a mesh needs before its draw: face culling, its shader (the
// depth-only shaders under animshapeonly), parameters, textures, blending.
// Mesh groups pass the part's bumpmapped() they already know.
void bindskin(modelskin &s, animmodel::mesh *m, const partanimstate *as, bool partbumped);
void bindskin(modelskin &s, animmodel::mesh *m, const partanimstate *as);
// Points every skin of a part at the shared key of its parameter block.
void bindskinkeys(animmodel::part *p);
// The option letters of a skin's shader ("" for plain "model").
void skinshaderletters(const modelskin &s, bool partbumped, char letters[8]);
void skinshaderletters(const modelskin &s, char letters[8]);
// The skins' remembered GL state: forgotten by startrender (blending off,
// face culling on, no texture bound); the render walk and endrender switch
// blending through it.
void resetskinstate();
bool skinblending();
void setskinblending(bool on);
bool skincullface();

// ---------------------------------------------------------------------------
// Vertex attributes (models/vertexbind.cpp)
//
// Attribute 0 position, 1 colour (constant), 2 texture coordinate, 4 normal,
// 5 tangent frame (a quaternion in four normalised shorts), 6 bone weights,
// 7 bone indices. Pointers are specified again only when the vertex buffer
// changed since the group was last specified.

// Binds the element and vertex buffers unless bound, with attribute 0
// (3 floats at offset 0) on the new vertex buffer.
void bindvertexbuffers(GLuint ebuf, GLuint vbuf, int stride);
void bindtexcoordattrib(int stride);
void bindnormalattrib(int stride);
void bindtangentattrib(int stride);
// Weights (4 normalised bytes at wofs) and bone indices (4 bytes at iofs).
void bindboneattribs(int wofs, int iofs, int stride);
// A group a mesh group does not use is disabled when it is enabled.
void disabletexcoordattrib();
void disablenormalattrib();
void disabletangentattrib();
void disableboneattribs();
// Unbinds the buffers, disables every enabled group and forgets them.
void unbindvertexbuffers();
// A buffer is bound (endrender unbinds then).
bool vertexbuffersbound();
// Forgets every remembered buffer and attribute group (startrender).
void resetvertexbindings();

// ---------------------------------------------------------------------------
// The instance being drawn (models/renderwalk.cpp)

// Set by the model's render for each instance; read by the skins.
extern float modeltransparency;  // 1 opaque; 1 after startrender
extern vec3f modellightdir, modellightcolor;
extern GLuint modelenvmap;       // the environment map nearest the instance; 0 none

// The model matrices of the instance being drawn: part 0's placement at the
// bottom, one more per pitch rotation and per level of links.
enum { maxmodelmatrices = 64 };
extern mat4f modelmatrices[maxmodelmatrices];
extern int modelmatrixtop;

// The pitch of a part for an instance pitch: the part's scale, offset and
// limits, weighted down by animnopitch of the current and previous
// animations (as[0]).
float partpitch(const animmodel::part *p, float pitch, const partanimstate *as);
