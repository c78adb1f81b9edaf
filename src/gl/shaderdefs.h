// Source directives of shader definitions, as text transformations; internal
// to the GL core (the commands that use them are script commands).
#pragma once

#include <string>

#include "gl/gl.h"

// The line holding the first "main" (from just after the preceding line feed,
// carriage return or ";"), or null when the text has no "main".
const char *findmainline(const char *src);
// Declares "uniform vec4 <name>;" for each name before both main lines.
void adduniformdecls(std::string &vs, std::string &fs, const growarray<const char *> &names);
// "//:fog": fog plane and colour code in both sources.
void genfogshader(std::string &vs, std::string &fs);
// The texts of the water, shadow-map and k-light variants; false (texts
// unchanged) when a directive or its preconditions are missing.
bool genwatertexts(std::string &vs, std::string &fs);
bool genshadowmaptexts(std::string &vs, std::string &fs);
bool gendynlighttexts(std::string &vs, std::string &fs, int k);
// Expands the "//:variant" markers of one source; true when it had one. A
// "//:variantrow N" marker sets `rowoffset`.
bool expandvariantmarkers(std::string &src, int &rowoffset);

// The definition commands' bodies.
void defineshader(int type, const char *name, const char *vs, const char *fs);
void definevariantshader(int type, const char *name, int row, const char *vs, const char *fs);
void defineshaderdeferred(int type, const char *name, const char *definition);
void setpendingparam(const char *name, float x, float y, float z, float w);
void shaderdetailchanged();
