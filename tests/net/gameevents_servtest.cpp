/*
 * Checks how the server turns client reports of shots, explosions, pickups and suicides into
 * messages. A helper encodes a report, the matching receive function decodes it and may queue an
 * event on the player, and runframe moves the clock on and runs what is due. The messages then
 * wait in the fixture's sent list, which the tests compare along with the queue and the player's
 * state. Game time has to be set before a player's first report, because that report ties the
 * client's time stamps to the server's clock.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "net/gameevents.h"
#include "net/messages.h"
#include "physics/physics.h"
#include "serverharness.h"
#include "shared/packing.h"
#include "world/entities.h"

using namespace serverharness;
using server::servplayer;

namespace
{
    struct gameevents : fixture
    {
        // Fires from the origin, where the case loop places the shooter, so the server's check of
        // the shot's start against the last seen position passes unless a case moves the shooter.
        void fire(servplayer *ci, int stamp, int gun, const vec3f &to, const std::vector<wirehit> &hits = {})
        {
            firefrom(ci, stamp, gun, vec3f(0, 0, 0), to, hits);
        }
        // Positions are given here in world units, but travel and come back in the effect as
        // sixteenths: an end at x = 100 is expected as 1600, a start at 500 as 8000.
        void firefrom(servplayer *ci, int stamp, int gun, const vec3f &from, const vec3f &to, const std::vector<wirehit> &hits = {})
        {
            growarray<uchar> b = firemessage(stamp, gun, from, to, hits);
            bytebuf in(b.buf, b.length);
            server::receivefire(in, ci);
        }
        // The id is the time stamp of the shot that launched the projectile, not a separate
        // number: a rocket fired with stamp 2000 is exploded with id 2000.
        void explode(servplayer *ci, int stamp, int gun, int id, const std::vector<wirehit> &hits)
        {
            growarray<uchar> b = explodemessage(stamp, gun, id, hits);
            bytebuf in(b.buf, b.length);
            server::receiveexplode(in, ci);
        }
        void pickup(servplayer *ci, int item)
        {
            growarray<uchar> b;
            appendpackedint(b, item);
            bytebuf in(b.buf, b.length);
            server::receivepickup(in, ci);
        }
        // Flattens the sent messages to plain integers, so one comparison covers their number,
        // order and contents; a surplus message fails a case just as a missing one does.
        std::vector<std::vector<int>> received()
        {
            std::vector<std::vector<int>> out;
            for(const sentmessage &m : sent) out.push_back(m.values);
            return out;
        }
    };

    const vec3f ahead(100, 0, 0); // well within every gun's range
}

// Each case feeds reports of player 0 (with players 1..3 as targets, all of
// life 0 with 500 health; the shooter last seen at the origin, the targets
// 10 units ahead) and compares every message the server then sends.
TEST_F(gameevents, reportsrunagainsttheserversview)
{
    struct eventcase
    {
        const char *name;
        // Receives the fixture to send reports through and player 0, who is set up anew before the
        // call. Cases that need a target look it up by number.
        std::function<void(gameevents &, servplayer *shooter)> run;
        std::vector<std::vector<int>> want;
    };
    const std::vector<eventcase> cases = {
        {"a first shot after the gun wait re-synchronises and runs in the next frame",
         [](gameevents &h, servplayer *a) {
             // The first report fixes the clock offset at 10000 - 777 = 9223, so stamp 777 means
             // server time 10000. The effect still carries the client's own 777.
             server::gametime = 10000;
             h.fire(a, 777, gunpistol, ahead);
             EXPECT_EQ(static_cast<server::shotevent *>(a->events[0])->time, 10000);
             EXPECT_EQ(a->clockoffset, 10000 - 777);
             h.runframe(1);
         },
         {{msgshotfx, 0, gunpistol, 777, 0, 0, 0, 1600, 0, 0}}},
        {"a shot 100 ms after the last one is refused by the 1400 ms wait",
         [](gameevents &h, servplayer *a) {
             // The shots fall at 5000 and 5100, and the 200 ms frame ends at 5200. Both are due,
             // so the second is missing because of the gun wait and not because it is still
             // queued.
             server::gametime = 5000;
             h.fire(a, 1000, gunshotgun, ahead);
             h.fire(a, 1100, gunshotgun, ahead);
             h.runframe(200);
         },
         {{msgshotfx, 0, gunshotgun, 1000, 0, 0, 0, 1600, 0, 0}}},
        {"shotgun hits of 10, 8 and 5 rays: the running total above 20 deals nothing",
         [](gameevents &h, servplayer *a) {
             server::gametime = 5000;
             // A hit lists the target, its life, the distance in sixteenths and the rays. The
             // total runs 10, 18, 23, 24: at 10 damage a ray the first two deal 100 and 80, and
             // the last single ray fails too, because the refused 5 stay in the total.
             h.fire(a, 1000, gunshotgun, ahead, {{1, 0, 16, 10, 0, 0, 0}, {2, 0, 16, 8, 0, 0, 0}, {3, 0, 16, 5, 0, 0, 0}, {1, 0, 16, 1, 0, 0, 0}});
             h.runframe(1);
         },
         {{msgshotfx, 0, gunshotgun, 1000, 0, 0, 0, 1600, 0, 0}, {msgdamage, 1, 0, 100, 0, 400}, {msgdamage, 2, 0, 80, 0, 420}}},
        {"a hit reporting more rays than an int holds ends the shot's hits",
         [](gameevents &h, servplayer *a) {
             server::gametime = 5000;
             // The first hit deals 2 x 10 = 20. Adding 2147483647 to a total of 2 would overflow
             // an int, so the count has to be checked before it is added; player 3 gets nothing
             // either.
             h.fire(a, 1000, gunshotgun, ahead, {{1, 0, 16, 2, 0, 0, 0}, {2, 0, 16, 2147483647, 0, 0, 0}, {3, 0, 16, 2147483647, 0, 0, 0}});
             h.runframe(1);
         },
         {{msgshotfx, 0, gunshotgun, 1000, 0, 0, 0, 1600, 0, 0}, {msgdamage, 1, 0, 20, 0, 480}}},
        {"time stamps at the ends of the int range wrap",
         [](gameevents &h, servplayer *a) {
             server::gametime = 5000;
             // The first stamp is tied to 5000. The step to the second is 4294967294, which wraps
             // to -2 in 32 bits and puts that shot at 4998.
             h.fire(a, -2147483647, gunchaingun, ahead);
             h.fire(a, 2147483647, gunchaingun, ahead);
             h.runframe(1);
             // The second lands 2 ms before the first and is dropped unrun.
             EXPECT_TRUE(a->events.empty());
         },
         {{msgshotfx, 0, gunchaingun, -2147483647, 0, 0, 0, 1600, 0, 0}}},
        {"a hit on a stale life, a missing player or beyond the range deals nothing",
         [](gameevents &h, servplayer *a) {
             server::gametime = 5000;
             // The three shots are 100 ms apart, which the chaingun's wait allows, so their
             // effects all go out. A hit that is thrown out costs only its damage, not the shot.
             h.fire(a, 1000, gunchaingun, ahead, {{1, 5, 16, 1, 0, 0, 0}});
             h.fire(a, 1100, gunchaingun, ahead, {{9, 0, 16, 1, 0, 0, 0}});
             h.fire(a, 1200, gunchaingun, ahead, {{1, 0, 1026 * 16, 1, 0, 0, 0}});
             h.runframe(500);
         },
         {{msgshotfx, 0, gunchaingun, 1000, 0, 0, 0, 1600, 0, 0},
          {msgshotfx, 0, gunchaingun, 1100, 0, 0, 0, 1600, 0, 0},
          {msgshotfx, 0, gunchaingun, 1200, 0, 0, 0, 1600, 0, 0}}},
        {"a rocket's explosion reported twice damages once",
         [](gameevents &h, servplayer *a) {
             server::gametime = 5000;
             // The hit listed in the rocket's own shot report deals nothing. The target loses
             // health through the explosion alone, 500 - 120 = 380.
             h.fire(a, 2000, gunrocket, ahead, {{1, 0, 16, 1, 0, 0, 0}});
             h.explode(a, 2100, gunrocket, 2000, {{1, 0, 0, 1, 0, 0, 0}});
             // The first explosion uses up the id 2000, so this repeat finds no such rocket and
             // sends neither an effect nor damage.
             h.explode(a, 2100, gunrocket, 2000, {{1, 0, 0, 1, 0, 0, 0}});
             h.runframe(1000);
         },
         {{msgshotfx, 0, gunrocket, 2000, 0, 0, 0, 1600, 0, 0}, {msgexplodefx, 0, gunrocket, 2000}, {msgdamage, 1, 0, 120, 0, 380}}},
        {"an explosion that names a target twice hurts it once; distance falls off",
         [](gameevents &h, servplayer *a) {
             server::gametime = 5000;
             h.fire(a, 2000, gungrenade, ahead);
             // The first entry for player 2 decides: 10 units away gives 76. The second, at
             // distance 0, would be worth the full 90 but is skipped because the target has
             // already been hurt.
             h.explode(a, 2100, gungrenade, 2000, {{2, 0, 10 * 16, 1, 0, 0, 0}, {2, 0, 0, 1, 0, 0, 0}, {3, 0, 46 * 16, 1, 0, 0, 0}});
             h.runframe(1000);
         },
         // 90 x (1 - 10 x 2/3 / 45) = 76.7; 46 lies beyond the radius of 45.
         {{msgshotfx, 0, gungrenade, 2000, 0, 0, 0, 1600, 0, 0}, {msgexplodefx, 0, gungrenade, 2000}, {msgdamage, 2, 0, 76, 0, 424}}},
        {"an explosion of an id never fired does nothing",
         [](gameevents &h, servplayer *a) {
             server::gametime = 5000;
             h.explode(a, 2100, gunrocket, 1234, {{1, 0, 0, 1, 0, 0, 0}});
             // Names a gun without projectiles as well as an unknown id. The empty list below
             // means that not even an explosion effect goes out.
             h.explode(a, 2200, gunpistol, 1234, {{1, 0, 0, 1, 0, 0, 0}});
             h.runframe(1000);
         },
         {}},
        {"the thrower caught at distance 0 by 120 damage takes 60",
         [](gameevents &h, servplayer *a) {
             server::gametime = 5000;
             h.fire(a, 2000, gunrocket, ahead);
             // Player 0 is shooter and target at once, so the 120 at distance 0 is halved: 500 -
             // 60 = 440.
             h.explode(a, 2100, gunrocket, 2000, {{0, 0, 0, 1, 0, 0, 100}});
             h.runframe(1000);
         },
         {{msgshotfx, 0, gunrocket, 2000, 0, 0, 0, 1600, 0, 0}, {msgexplodefx, 0, gunrocket, 2000}, {msgdamage, 0, 0, 60, 0, 440}}},
        {"a spectator's pickup is never queued",
         [](gameevents &h, servplayer *a) {
             a->playstate = statespectator;
             h.pickup(a, 0);
             // The queue is looked at before the frame runs, which shows that the report is
             // refused on receipt and not when its turn comes.
             EXPECT_TRUE(a->events.empty());
             h.runframe(1);
         },
         {}},
        {"a living player's pickup takes the item for the others to see",
         [](gameevents &h, servplayer *a) {
             // Lowered from 500 so that the health item has something to heal: 50 + 25 = 75.
             a->life.health = 50;
             h.pickup(a, 0);
             h.pickup(a, 1); // not spawned
             h.pickup(a, 7); // no such item
             h.runframe(1);
             EXPECT_EQ(a->life.health, 75);
             EXPECT_FALSE(server::serveritems[0].spawned);
             EXPECT_EQ(server::serveritems[0].respawntime, 3 * 5000); // four players
         },
         {{msgitemacquired, 0, 0}}},
        {"a player who died 200 ms before the shot's turn still fires",
         [](gameevents &h, servplayer *a) {
             server::gametime = 5000;
             a->playstate = statedead;
             // The shot's stamp is tied to 5000, 200 ms after this death. The zero-length frame
             // keeps the clock there, so nothing but the time since death decides.
             a->deathtime = 4800;
             h.fire(a, 1000, gunpistol, ahead);
             h.runframe(0);
         },
         {{msgshotfx, 0, gunpistol, 1000, 0, 0, 0, 1600, 0, 0}}},
        {"400 ms after the death the shot is refused",
         [](gameevents &h, servplayer *a) {
             server::gametime = 5000;
             a->playstate = statedead;
             a->deathtime = 4600;
             h.fire(a, 1000, gunpistol, ahead);
             h.runframe(0);
         },
         {}},
        {"a shot longer than the gun's range, of a gun without ammunition or of no gun is refused",
         [](gameevents &h, servplayer *a) {
             server::gametime = 5000;
             // The shot is 100 units long, beyond the fist's reach. The four stamps span 3000 ms
             // and the frame lasts 5000, so each report comes due and is refused for its own
             // reason, without an effect.
             h.fire(a, 1000, gunfist, ahead);
             a->life.ammo[gunrifle] = 0;
             h.fire(a, 2000, gunrifle, ahead);
             h.fire(a, 3000, gunfireball, ahead);
             h.fire(a, 4000, -1, ahead);
             h.runframe(5000);
         },
         {}},
        {"a shot from farther than 64 units from where the server saw the shooter deals nothing, nor does its rocket",
         [](gameevents &h, servplayer *a) {
             server::gametime = 5000;
             // This lies about 849 units from the origin the shots claim to start at. The shot
             // effects still go out, but the rocket is not kept as one in flight, so its explosion
             // shows nothing at all.
             a->lastpos = vec3f(600, 600, 0);
             h.fire(a, 1000, gunfist, vec3f(1, 0, 0), {{1, 0, 0, 1, 0, 0, 0}});
             h.fire(a, 2000, gunrocket, ahead);
             h.explode(a, 2100, gunrocket, 2000, {{1, 0, 0, 1, 0, 0, 0}});
             h.runframe(1000);
         },
         {{msgshotfx, 0, gunfist, 1000, 0, 0, 0, 16, 0, 0}, {msgshotfx, 0, gunrocket, 2000, 0, 0, 0, 1600, 0, 0}}},
        {"within 64 units of the shooter's position, lagged or beside the eye, the shot counts",
         [](gameevents &h, servplayer *a) {
             server::gametime = 5000;
             a->lastpos = vec3f(40, 40, -20); // 60 units from the origin
             h.fire(a, 1000, gunpistol, ahead, {{1, 0, 16, 1, 0, 0, 0}});
             // Where the shooter goes after the report does not matter.
             a->lastpos = vec3f(3000, 3000, 0);
             h.runframe(1);
         },
         {{msgshotfx, 0, gunpistol, 1000, 0, 0, 0, 1600, 0, 0}, {msgdamage, 1, 0, 35, 0, 465}}},
        {"a hit on a player farther from the origin than the range plus 64 deals nothing",
         [](gameevents &h, servplayer *a) {
             server::gametime = 5000;
             // Player 1 is now about 849 units away, out of the fist's reach, while player 2 at 77
             // is within the fist's range plus 64 and loses 50.
             server::playerbynumber(1)->lastpos = vec3f(600, 600, 0);
             server::playerbynumber(2)->lastpos = vec3f(77, 0, 0);
             h.fire(a, 1000, gunfist, vec3f(1, 0, 0), {{1, 0, 0, 1, 0, 0, 0}});
             h.fire(a, 1300, gunfist, vec3f(1, 0, 0), {{2, 0, 0, 1, 0, 0, 0}});
             // The chaingun reaches 1024, so the limit is 1088: player 3 at 1089 escapes and
             // player 1 at 1087 is hit. Moving player 1 here does not revive the earlier fist hit,
             // because positions are judged when the report arrives, not when the frame runs.
             server::playerbynumber(3)->lastpos = vec3f(0, 1024 + 65, 0);
             server::playerbynumber(1)->lastpos = vec3f(0, 1024 + 63, 0);
             h.fire(a, 1600, gunchaingun, vec3f(0, 100, 0), {{3, 0, 16, 1, 0, 0, 0}});
             h.fire(a, 1800, gunchaingun, vec3f(0, 100, 0), {{1, 0, 16, 1, 0, 0, 0}});
             h.runframe(1000);
         },
         {{msgshotfx, 0, gunfist, 1000, 0, 0, 0, 16, 0, 0},
          {msgshotfx, 0, gunfist, 1300, 0, 0, 0, 16, 0, 0}, {msgdamage, 2, 0, 50, 0, 450},
          {msgshotfx, 0, gunchaingun, 1600, 0, 0, 0, 0, 1600, 0},
          {msgshotfx, 0, gunchaingun, 1800, 0, 0, 0, 0, 1600, 0}, {msgdamage, 1, 0, 30, 0, 470}}},
        {"a shooter or a target the server never saw placed deals or takes nothing",
         [](gameevents &h, servplayer *a) {
             server::gametime = 5000;
             // These coordinates stand for a position the server has not been told yet. They have
             // to fail the distance checks for a target as well as, further down, for the shooter.
             server::playerbynumber(2)->lastpos = vec3f(-1e10f, -1e10f, -1e10f);
             h.fire(a, 1000, gunpistol, ahead, {{2, 0, 16, 1, 0, 0, 0}});
             a->lastpos = vec3f(-1e10f, -1e10f, -1e10f);
             h.fire(a, 2000, gunpistol, ahead, {{1, 0, 16, 1, 0, 0, 0}});
             h.runframe(2000);
         },
         {{msgshotfx, 0, gunpistol, 1000, 0, 0, 0, 1600, 0, 0}, {msgshotfx, 0, gunpistol, 2000, 0, 0, 0, 1600, 0, 0}}},
        {"the local client's shots are its own server's and are not measured",
         [](gameevents &h, servplayer *a) {
             server::gametime = 5000;
             a->islocal = true;
             a->lastpos = vec3f(-1e10f, -1e10f, -1e10f);
             // The shot starts 490 units from the target and the shooter has no known position,
             // yet the hit deals its 35 because the distance checks are skipped for a local
             // client.
             h.firefrom(a, 1000, gunpistol, vec3f(500, 0, 0), vec3f(510, 0, 0), {{1, 0, 16, 1, 0, 0, 0}});
             h.runframe(1);
         },
         {{msgshotfx, 0, gunpistol, 1000, 8000, 0, 0, 8160, 0, 0}, {msgdamage, 1, 0, 35, 0, 465}}},
        {"a suicide counts as a death with one frag less",
         [](gameevents &h, servplayer *a) {
             server::receivesuicide(a);
             // A suicide carries no time stamp, so a frame of no length is enough to run it.
             h.runframe(0);
             EXPECT_EQ(a->playstate, statedead);
         },
         {{msgdied, 0, 0, -1, 0}}},
    };
    for(const eventcase &c : cases)
    {
        SCOPED_TRACE(c.name);
        // The test framework sets a fixture up once per test, not once per loop pass. Without this
        // pair the clock offset, queue, items and sent messages of one case would leak into the
        // next.
        TearDown();
        SetUp();
        servplayer *a = addclient(0);
        for(int cn = 1; cn <= 3; cn++)
        {
            servplayer *t = addclient(cn);
            // With 500 health no case kills its target, so damage messages are not mixed with
            // deaths, and the health left can be read off the last value.
            t->life.health = 500;
            t->lastpos = vec3f(10, 0, 0);
        }
        a->life.health = 500;
        a->lastpos = vec3f(0, 0, 0);
        // Gives ammunition for each gun a player can hold, so a shot fails for lack of it only
        // where a case sets the count to 0.
        for(int gun = gunfist; gun < numplayerguns; gun++) a->life.ammo[gun] = 10;
        // Item 0 is a spawned health item and item 1 is left unspawned; the pickup case relies on
        // these indices.
        server::serveritems.add().type = enthealth;
        server::serveritems[0].spawned = true;
        server::serveritems.add().type = entshells;
        c.run(*this, a);
        EXPECT_EQ(received(), c.want);
        for(const sentmessage &m : sent)
            if(m.type() == msgshotfx || m.type() == msgexplodefx)
            {
                EXPECT_EQ(m.exclude, 0) << "the shooter's host is left out";
            }
    }
}

// A report may announce any number of hits: the server keeps what the gun can
// have hit and reads past the rest, so the next message is found where the
// client wrote it.
TEST_F(gameevents, announcedhitsarecappedandthereststillread)
{
    servplayer *a = addclient(0);
    // The count a report announces is kept apart from the hits really written, so a report can
    // promise more than it holds.
    struct capcase
    {
        int gun, written, announced;
        bool explosion;
        int kept;
        bool readtoend;
    } cases[] = {
        {gunshotgun, 30, 30, false, 20, true},
        {gunchaingun, 5, 5, false, 1, true},
        {gunfireball, 3, 3, false, 0, true},
        {gunrocket, 500, 500, true, server::maxexplosionhits, true},
        {gunrocket, 3, 3, true, 3, true},
        // More announced than the packet holds: reading stops at its end.
        {gunshotgun, 2, 1000000, false, 2, false},
        {gunrocket, 2, 1000000, true, 2, false},
    };
    for(const capcase &c : cases)
    {
        SCOPED_TRACE(c.written);
        while(!a->events.empty()) a->dropfirstevent();
        // The hits are identical, so the number kept depends on the gun's limit and not on which
        // targets are named: 20 for the shotgun, 1 for the chaingun and 0 for the fireball.
        std::vector<wirehit> hits(size_t(c.written), wirehit{1, 0, 16, 1, 0, 0, 0});
        growarray<uchar> b = c.explosion ? explodemessage(1, c.gun, 1, hits, c.announced) : firemessage(1, c.gun, vec3f(), ahead, hits, c.announced);
        appendpackedint(b, 4242); // the packet's next message
        bytebuf in(b.buf, b.length);
        if(c.explosion) server::receiveexplode(in, a);
        else server::receivefire(in, a);
        ASSERT_EQ(a->events.length, 1);
        // The queue was emptied before the report, so entry 0 is the one just received, and the
        // report's kind tells which event type the cast may use.
        int kept = c.explosion ? static_cast<server::explodeevent *>(a->events[0])->hits.length
                               : static_cast<server::shotevent *>(a->events[0])->hits.length;
        EXPECT_EQ(kept, c.kept);
        // Where a million hits are announced, the reader takes 4242 as the start of a third hit
        // and runs off the end. That unfinished hit is not kept, so the count stays at 2.
        if(c.readtoend) EXPECT_EQ(in.unpackint(), 4242);
        else EXPECT_TRUE(in.overread());
    }
}

// A shot's ends come as any int a client sends; the effect passes them on as
// the nearest a message holds, never through an overflowing cast.
TEST_F(gameevents, shotendsbeyondtheworldpassonclamped)
{
    struct endcase
    {
        // Both numbers are in sixteenths, as on the wire. The limit is 1 << 30 = 1073741824 either
        // way; -(1 << 28) lies inside it and returns unchanged, while INT_MAX - 200 shows that
        // values just below the end of the range are clamped too.
        int coord, sent;
    } cases[] = {
        {INT_MAX, 1 << 30},
        {INT_MIN, -(1 << 30)},
        {INT_MAX - 200, 1 << 30},
        {-(1 << 28), -(1 << 28)},
        {1600, 1600},
    };
    for(const endcase &c : cases)
    {
        SCOPED_TRACE(c.coord);
        TearDown();
        SetUp();
        servplayer *a = addclient(0);
        a->life.health = 100;
        a->life.ammo[gunpistol] = 10;
        a->islocal = true;
        server::gametime = 5000;
        // Written by hand because the helper takes positions as floats, which cannot hold INT_MAX
        // exactly. The order is stamp, gun, three coordinates for each end, then the number of
        // hits.
        growarray<uchar> b;
        appendpackedint(b, 1000);
        appendpackedint(b, gunpistol);
        // Both ends at the same place: within the gun's range.
        for(int k = 0; k < 6; k++) appendpackedint(b, c.coord);
        appendpackedint(b, 0);
        bytebuf in(b.buf, b.length);
        server::receivefire(in, a);
        EXPECT_FALSE(in.overread());
        runframe(1);
        EXPECT_EQ(received(), (std::vector<std::vector<int>>{
                                  {msgshotfx, 0, gunpistol, 1000, c.sent, c.sent, c.sent, c.sent, c.sent, c.sent}}));
    }
}

// Takes one player through the life of an event queue. The steps build on each other: the
// explosion queued in the respawn part is the event that the timing part waits for.
TEST_F(gameevents, queueorderandlifetime)
{
    servplayer *a = addclient(0);
    // A queue holds at most 101 events; more are refused.
    for(int i = 0; i < 105; i++) server::receivesuicide(a);
    EXPECT_EQ(a->events.length, 101);
    while(!a->events.empty()) a->dropfirstevent();

    // A report for no known player is read and dropped.
    growarray<uchar> b = firemessage(1, gunpistol, vec3f(), ahead, {{1, 0, 16, 1, 0, 0, 0}});
    bytebuf in(b.buf, b.length);
    // Even with no player to queue for, the whole report has to be consumed, or what follows in
    // the packet would be read from the wrong place.
    server::receivefire(in, nullptr);
    EXPECT_EQ(in.remaining(), 0);
    EXPECT_FALSE(in.overread());

    // Only explosions outlive a respawn, and the clock is taken afresh.
    a->life.ammo[gunrocket] = 10;
    server::gametime = 1000;
    // Stamp 500 at server time 1000 sets the offset to 500, so the explosion stamped 600 is due at
    // 1100. The queue then holds shot, explosion and suicide in that order.
    growarray<uchar> f = firemessage(500, gunrocket, vec3f(), ahead);
    bytebuf fin(f.buf, f.length);
    server::receivefire(fin, a);
    growarray<uchar> e = explodemessage(600, gunrocket, 500);
    bytebuf ein(e.buf, e.length);
    server::receiveexplode(ein, a);
    server::receivesuicide(a);
    EXPECT_EQ(static_cast<server::timedevent *>(a->events[1])->time, 1100) << "in step with the client's clock";
    EXPECT_EQ(a->pushtime, 1000) << "a shot is a push";
    a->dropstaleevents();
    ASSERT_EQ(a->events.length, 1);
    EXPECT_TRUE(a->events[0]->keepafterrespawn());
    EXPECT_FALSE(a->clocksynced);

    // A timed event waits for its time; an event older than the last one run
    // is dropped unprocessed.
    a->rocketids.add(500);
    // With id 500 entered as a rocket in flight, the explosion would be valid. It is lost only
    // because its time, 1100, lies before the last event run, 1200.
    a->lastrunevent = 1200;
    server::gametime = 1050;
    // The clock stands at 1050, short of 1100, so the event stays. The next frame brings 1150,
    // where it comes due and is discarded without a message.
    runframe(0);
    EXPECT_EQ(a->events.length, 1);
    runframe(100);
    EXPECT_TRUE(a->events.empty());
    EXPECT_TRUE(sent.empty());

    // Quad damage runs down with the frame step.
    a->life.quadmillis = 150;
    runframe(100);
    EXPECT_EQ(a->life.quadmillis, 50);
    // The remaining 50 ms are less than the frame's 100; the counter has to stop at 0 and not go
    // on to -50.
    runframe(100);
    EXPECT_EQ(a->life.quadmillis, 0);
}

TEST_F(gameevents, itemrespawndelays)
{
    struct delaycase
    {
        // Shells work out as 4000 ms and health as 5000 ms times a factor that shrinks with the
        // crowd: 4 for two players, 3 for three or four, 2 for five or six. Five players thus wait
        // 2 x 4000 = 8000 for cartridges. A teleport is no pickup and gives 0.
        int mode, players, type, want;
    } cases[] = {
        {0, 2, entshells, 16000}, {0, 3, entshells, 12000}, {0, 5, entcartridges, 8000},
        {0, 2, enthealth, 20000}, {0, 4, enthealth, 15000}, {0, 6, enthealth, 10000},
        {0, 2, enthealthboost, 60000}, {0, 2, entgreenarmour, 20000}, {0, 2, entyellowarmour, 30000},
        {0, 2, entquaddamage, 70000}, {0, 2, entteleport, 0},
        {-3, 2, entshells, 2147483647}, // classic single player: items never return
    };
    for(const delaycase &c : cases)
    {
        TearDown();
        SetUp();
        server::gamemode = c.mode;
        for(int cn = 0; cn < c.players; cn++) addclient(cn);
        // Spectators do not count.
        addclient(c.players)->playstate = statespectator;
        EXPECT_EQ(server::itemrespawndelay(c.type), c.want) << c.mode << " " << c.players << " " << c.type;
    }
}
