// The columns of the server browser's list as the game draws them: ping,
// players, mode, map, time left, master mode, host, port, description.
//
// The browser opens its page, then for each column from 0 while
// `serverlistcolumnhead` accepts it: the head, one cell per row, the end.
// A row is valid when its ping is 0 or more and its first attribute (the
// protocol version) is this program's; other rows show only their host and
// port and, in the description, why they are not listed fully. Attributes
// are the server's info reply: protocol, mode, seconds left, slots, master
// mode. Main thread only, inside a GUI pass.
#pragma once

#include "shared/containers.h"

struct g3d_gui;

namespace game
{
    // Opens the column's list with its title; false past column 8.
    bool serverlistcolumnhead(g3d_gui &g, int column);
    // One row's cell (ping -1 while the server has not answered); true when
    // the cell was clicked.
    bool serverlistcolumncell(g3d_gui &g, int column, const char *name, int port, const char *description,
                              const char *map, int ping, const growarray<int> &attributes, int players);
    // Closes the column's list and marks it as table column.
    void serverlistcolumnend(g3d_gui &g, int column);
}
