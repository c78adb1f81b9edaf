// What a map start asks of the bots: their waypoint file.
//
// pending: the bots replace this interim header and its placeholders.
#pragma once

namespace game
{
    // Writes the waypoint file when its settings (or force) ask; empties the
    // waypoint list, forgetting its file name when asked.
    void writewaypointfile(bool force, const char *name);
    void resetwaypoints(bool forgetname);
}
