// Skin binding and vertex attribute binding as the mesh groups call them.
//
// pending: the model skins and the render walk (skin binding, attribute
// binding that remembers the GL state between draws) replace this interim
// header and its placeholders, which bind the buffers and attributes
// plainly and bind no skin, so that nothing is drawn yet.
#pragma once

#include "models/animmodel.h"

// Everything a mesh needs before its draw call; when no shader ends up bound
// the mesh is not drawn.
void bindskin(modelskin &s, animmodel::mesh *m, const partanimstate *as);

// The element and vertex buffer of the next draws, with the position
// attribute; then the attribute groups the layout carries (stride: the
// layout's size).
void bindvertexbuffers(uint indexbuf, uint vertbuf, int stride);
void bindtexcoordattrib(int stride);
void bindnormalattrib(int stride);
void bindtangentattrib(int stride);
void bindboneattribs(int weightoffset, int indexoffset, int stride);
// Attribute groups a mesh group does not use, switched off when they are on.
void disabletexcoordattrib();
void disablenormalattrib();
void disabletangentattrib();
void disableboneattribs();
// Unbinds both buffers and switches every attribute group off.
void unbindvertexbuffers();
