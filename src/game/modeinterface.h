// The two halves of a game mode with objectives (capture, capture-the-flag
// with its protect and hold variants, collect): `game::clientmode` in the
// client and `server::servmode` in the game server.
//
// The game knows these modes only through the operations below; each base
// body is what a mode that does not care about the event does. Each side has
// one object per mode for the whole run, which the mode's own code puts into
// its slot of `clientmodeobjects` / `servmodeobjects` at start-up. The active
// object is chosen from the mode's flag bits at every map start (client) and
// map change (server); every other mode runs with none, and every caller
// tests for null and then acts as the base body would.
//
// Main thread only, on both sides (the local server shares it).
#pragma once

#include "game/tables.h"
#include "shared/containers.h"
#include "shared/vec.h"

struct gameplayer;
struct worldent;
struct packetwriter;
struct botstate;
struct bytebuf;
namespace server { struct servplayer; }

// One team's score as `listteamscores` reports it; the mode owns the name.
struct teamscore
{
    const char *team;
    int score;
};

// A candidate goal of a waiting bot.
struct botinterest
{
    int state;      // state to push: 1 defend, 2 pursue, 3 interest
    int node;       // waypoint nearest the goal
    int target;     // base, flag or token index for a mode goal
    int targtype;   // 2: the mode's goal
    float score;    // lower is better
};

// The mode objects by kind, in the order the flag bits pick them.
enum modeobjectkind { nomodeobject = -1, capturemodeobject = 0, ctfmodeobject, collectmodeobject, nummodeobjects };

// The kind of mode object a mode number runs with: capture (0x40) first, then
// ctf (0x100), then collect (0x80000); none for other modes and numbers
// outside the table.
inline int modeobjectof(int mode)
{
    int flags = modeflags(mode);
    if(flags & modeflagcapture) return capturemodeobject;
    if(flags & modeflagctf) return ctfmodeobject;
    if(flags & modeflagcollect) return collectmodeobject;
    return nomodeobject;
}

namespace game
{
    struct clientmode
    {
        virtual ~clientmode() {}
        // Map start, right after the mode was chosen: load models and sounds.
        virtual void loadmodemedia(int mode) { (void)mode; }
        // Taken off the console's width each frame so that the console text
        // ends before the mode's radar.
        virtual int hudconsolemargin(int w, int h) { (void)w; (void)h; return 0; }
        // The game HUD, after the common HUD icons.
        virtual void drawmodehud(gameplayer *d, int w, int h) { (void)d; (void)w; (void)h; }
        // The game render pass, after players, projectiles and entities.
        virtual void rendermodeobjects() {}
        // A player was placed at a spawn spot.
        virtual void onplayerspawned(gameplayer *d) { (void)d; }
        // Map start, right after `loadmodemedia`: empties and refills the
        // mode's spots.
        virtual void setupmapspots() {}
        // Each frame for the living local player outside single player, and
        // in every bot's action step.
        virtual void checkplayertouch(gameplayer *d) { (void)d; }
        // Seconds before the player may spawn (extra: delay in ms the caller
        // adds); above 0 refuses the respawn.
        virtual int respawnwaitseconds(gameplayer *d, int extra) { (void)d; (void)extra; return 0; }
        // The tag of the player starts to spawn at (0: the untagged ones).
        virtual int spawntag(gameplayer *d) { (void)d; return 0; }
        // Weight 0..1 of a player start, combined with the distance rating.
        virtual float spawnweight(gameplayer *d, const worldent &e) { (void)d; (void)e; return 1.0f; }
        // Appends the mode's map spots to the first reliable packet after a
        // map load.
        virtual void writemapspots(packetwriter &p) { (void)p; }
        // Before a player or bot record is removed.
        virtual void onplayerremoved(gameplayer *d) { (void)d; }
        virtual void reservedhook() {}
        // True: scoreboard and frag display take team scores from the mode.
        virtual bool hasteamscores() const { return false; }
        virtual int teamscoreof(const char *team) const { (void)team; return 0; }
        virtual void listteamscores(growarray<teamscore> &scores) const { (void)scores; }
        // Bot decisions; true means the mode handled the state.
        virtual void botaddinterests(gameplayer *d, growarray<botinterest> &interests) { (void)d; (void)interests; }
        virtual bool botcheckstate(gameplayer *d, botstate &b) { (void)d; (void)b; return false; }
        virtual bool botdefend(gameplayer *d, botstate &b) { (void)d; (void)b; return false; }
        virtual bool botpursue(gameplayer *d, botstate &b) { (void)d; (void)b; return false; }
    };

    // The client's mode objects by kind; null until a mode's code registers.
    extern clientmode *clientmodeobjects[nummodeobjects];
    // The mode object of the current map, or null.
    extern clientmode *activeclientmode;
    // The object a mode number runs with (null for none).
    clientmode *clientmodefor(int mode);
}

namespace server
{
    struct servmode
    {
        virtual ~servmode() {}
        // A client in cooperative editing leaves edit mode.
        virtual void enterplay(servplayer *ci) { (void)ci; }
        // The client disconnects (true), or enters edit mode or becomes a
        // spectator (false). Called also for clients that never entered play.
        virtual void leaveplay(servplayer *ci, bool disconnecting) { (void)ci; (void)disconnecting; }
        // A living client moved (feet positions and their gameclip flags).
        virtual void onmoved(servplayer *ci, const vec3f &oldpos, bool oldclip, const vec3f &newpos, bool newclip)
        {
            (void)ci; (void)oldpos; (void)oldclip; (void)newpos; (void)newclip;
        }
        // Whether the client may spawn now (connecting: asked at its welcome).
        virtual bool mayspawn(servplayer *ci, bool connecting) { (void)ci; (void)connecting; return true; }
        virtual void onspawned(servplayer *ci) { (void)ci; }
        // The actor's frag change for a death: -1 for a suicide or, in a team
        // mode, a team mate; else 1.
        virtual int fragpoints(servplayer *victim, servplayer *actor);
        // After a death was applied and announced; actor null for a suicide.
        virtual void ondied(servplayer *victim, servplayer *actor) { (void)victim; (void)actor; }
        virtual bool mayswitchteam(servplayer *ci, const char *oldteam, const char *newteam)
        {
            (void)ci; (void)oldteam; (void)newteam;
            return true;
        }
        virtual void onteamswitch(servplayer *ci, const char *oldteam, const char *newteam) { (void)ci; (void)oldteam; (void)newteam; }
        // Appends the mode's state to a welcome packet (ci null for a demo's
        // first record; connecting false for the mode's own broadcasts).
        virtual void writewelcomestate(servplayer *ci, packetwriter &p, bool connecting) { (void)ci; (void)p; (void)connecting; }
        // Each server frame in which the match runs.
        virtual void updatemode() {}
        // Start of a map change, on the object that was active.
        virtual void resetmodestate() {}
        // End of a map change, on the new object.
        virtual void loadmapspots() {}
        // A client started a new empty map in cooperative editing.
        virtual void clearmapspots() {}
        virtual void reservedhook() {}
        virtual bool hasteamscores() const { return false; }
        virtual int teamscoreof(const char *team) const { (void)team; return 0; }
        virtual void listteamscores(growarray<teamscore> &scores) const { (void)scores; }
        // The mode's extra data after a team in the extended-info reply;
        // false makes the caller write -1.
        virtual bool writeextteaminfo(const char *team, packetwriter &p) { (void)team; (void)p; return false; }
    };

    // The server's mode objects by kind; null until a mode's code registers.
    extern servmode *servmodeobjects[nummodeobjects];
    // The mode object of the current match, or null.
    extern servmode *activemode;
    // The object a mode number runs with (null for none).
    servmode *servmodefor(int mode);

    // A mode's reader of its own messages from a client: it reads the
    // message whole and acts on it only when `act` (the mode is the active
    // one and the client may act). Registered beside the mode's object; the
    // parser skips the messages of a kind without one.
    typedef void (*modemessagereader)(servplayer *ci, int type, bytebuf &p, bool act);
    extern modemessagereader modemessagereaders[nummodeobjects];
}
