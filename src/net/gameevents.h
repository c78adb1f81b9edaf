// Game events: what a client reports it did (a shot with the hits it saw, a
// projectile explosion, a suicide, an item pickup), queued on its record and
// run later in time order against the server's own view of the player.
//
// The parser hands each report to a `receive...` function, which reads the
// message, stamps shots and explosions with a server time and queues the
// event. Every server frame in which the match runs, `runclientevents` runs
// the due events of every player: only those that pass the checks (alive, gun
// ready, ammunition left, shot within the gun's range, hits on living targets
// of the right life) change health, scores and items and are echoed to the
// other clients. A queued event belongs to its queue; every removal deletes it.
//
// Main thread only.
#pragma once

#include "shared/containers.h"
#include "shared/vec.h"

struct bytebuf;

namespace server
{
    struct servplayer;

    // One hit as the client saw it.
    struct shothit
    {
        int target;     // client number
        int lifeseq;    // the target's life sequence as the client knew it
        int rays;       // shotgun pellets that hit; 1 otherwise
        float distance;
        vec3f direction; // unit push direction
    };

    struct gameevent
    {
        virtual ~gameevent() {}
        // Runs the event if its time has come; false: it waits (and so does
        // the rest of the queue).
        virtual bool flush(servplayer *ci, int time);
        virtual void process(servplayer *ci) { (void)ci; }
        // Whether the event survives the player's respawn.
        virtual bool keepafterrespawn() const { return false; }
    };

    // An event with a server game time; an event older than the last one run
    // is dropped unprocessed.
    struct timedevent : gameevent
    {
        int time = 0;
        bool flush(servplayer *ci, int time) override;
    };

    struct shotevent : timedevent
    {
        int id = 0;     // the client's time stamp; also the id of a rocket or grenade
        int gun = 0;
        vec3f from, to;
        vec3f shooterpos; // the shooter's last position known when the report came
        growarray<shothit> hits;
        void process(servplayer *ci) override;
    };

    struct explodeevent : timedevent
    {
        int id = 0;     // projectile id
        int gun = 0;
        growarray<shothit> hits;
        void process(servplayer *ci) override;
        bool keepafterrespawn() const override { return true; }
    };

    struct suicideevent : gameevent
    {
        void process(servplayer *ci) override;
    };

    struct pickupevent : gameevent
    {
        int item = 0;   // index into the server's item list
        void process(servplayer *ci) override;
    };

    // Hits kept per explosion report: every client slot and bot once.
    enum { maxexplosionhits = 160 };

    // Message bodies after their type, for the player the message speaks for
    // (null: read and dropped). A shot keeps at most its gun's rays of hits,
    // an explosion at most `maxexplosionhits`; further announced hits are read
    // and ignored. A shot also counts as a push of its shooter.
    void receivefire(bytebuf &p, servplayer *ci);
    void receiveexplode(bytebuf &p, servplayer *ci);
    void receivesuicide(servplayer *ci);
    void receivepickup(bytebuf &p, servplayer *ci);

    // The frame step: counts quad damage down by the frame's game-time step
    // (`framestep`) and runs the due events of every joined player.
    void runclientevents();
    // Runs the player's queued events up to `time`, oldest first.
    void flushevents(servplayer *ci, int time);

    // How long an item of the type stays away after a pickup.
    int itemrespawndelay(int type);
}
