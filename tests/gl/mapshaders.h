// The shaders every map's default settings make ready before its first
// frame: the block of "data/default_map_settings.cfg" that forces the
// shaders "data/glsl.cfg" defers, run as it stands, for checks that draw as
// a map does without loading one. Run from the source tree, shaders loaded.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "script/script.h"

inline void readymapshaders()
{
    std::ifstream in("data/default_map_settings.cfg");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string start = "looplist s [", end = "] [forceshader $s]";
    size_t from = text.find(start), to = text.find(end, from);
    if(from == std::string::npos || to == std::string::npos)
    {
        ADD_FAILURE() << "no shader list in data/default_map_settings.cfg";
        return;
    }
    runscript(text.substr(from, to + end.size() - from).c_str());
}
