// Movables of the single-player modes: boxes and barrels that shots push
// around and that fall and slide under the ordinary physics, barrels that
// blow up when shot to pieces (setting off their neighbours 200 ms apart),
// and platforms (moving horizontally) and elevators (vertically) that carry
// and push what stands on them and reverse, or stop when tagged, when
// blocked. Maps steer tagged platforms with the `platform` command.
//
// A movable is a player record of kind movable so that it can stand as the
// owner and actor of its own explosion; its `health` is a barrel's and its
// `weight` what a hit's push is divided by. The scene pass draws them with
// `rendermovables`. Main thread only.
#pragma once

#include "game/players.h"
#include "shared/containers.h"

struct storedent;

struct movableent : gameplayer
{
    int entitytype = 0;     // box, barrel, platform or elevator (entity type)
    int mapmodel = -1;      // row of the map-model table
    int exploding = 0;      // game time at which a barrel blows up; 0 none
    int tag = 0;            // platforms and elevators: the tag `platform` names
    int direction = 0;      // platforms and elevators: 1, or -1 for a negative speed
    dynent *standingon = nullptr;  // the body it stands on (not owned)
    vec3f standpos = vec3f(0, 0, 0);

    // A movable from its map entity, sized by its map model.
    explicit movableent(const storedent &e);
    // A hit: boxes and barrels are pushed, barrels lose health and explode.
    void applyhit(int damage, const vec3f &dir, gameplayer &actor, int gun);
    // The suicide request: it goes, a barrel with a blast.
    void destroy();
    // The physics found it standing on another body.
    void standon(dynent &other);
    bool isplatform() const;
};

namespace game
{
    extern growarray<movableent *> movablelist;

    // A game start, a single-player restart or edit mode: deletes every
    // movable and, in the single-player modes, makes the map's.
    void resetmovables();
    // Once a frame: barrels going off, boxes and barrels falling, platforms
    // and elevators moving.
    void updatemovables(int millis);
    // The `platform` command: the platforms and elevators of a tag move one
    // way (1, -1) or stop or reverse (0).
    void triggerplatform(int tag, int newdirection);
    // Drawing, from the scene pass.
    void rendermovables();
}
