// How a shot looks and sounds, for the local player's own shots and for
// the other players' shots the server reports.
// Main thread only.
#pragma once

#include "shared/vec.h"

struct gameplayer;

namespace game
{
    // Draws and sounds one shot; local: fired here (the rays and bullet
    // holes already exist), else the other players' shot, drawn with rays of
    // its own. prevaction: the shooter's last shot before this one.
    void shoteffects(int gun, const vec3f &from, const vec3f &to, gameplayer &d, bool local, int id, int prevaction);
}
