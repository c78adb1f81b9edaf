// The waypoint files of the shipped maps, made by walking them.
#pragma once

namespace genmap
{
    // Reads the saved map `name`, walks its floors and writes
    // "packages/base/<name>.wpt" under the home folder; false when the map
    // cannot be read.
    bool walkwaypoints(const char *name);
}
