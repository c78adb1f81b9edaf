// What the model inspector reports of a loaded model.
#pragma once

#include <string>

struct model;

// The model's type, parts, meshes, tags, links, animations and box, one
// fact per line.
std::string describemodel(model *m);
