// The game client's players: the `gameplayer` record and the tables that
// find players by list position and by client number.
//
// A player is a `dynent`, then its `lifestate` for the current life, then the
// game's player fields. The client keeps three views: the local player
// (created once at start-up, never deleted), `playerlist` (the local player
// first, then remote players and bots in order of creation; it owns the
// remote records) and `playersbynum` (remote records by client number; the
// local player never stands in it).
//
// Main thread only.
#pragma once

#include "game/lifestate.h"
#include "physics/dynent.h"
#include "shared/strings.h"

struct copybufferholder;
struct botmind;

struct gameplayer : dynent, lifestate
{
    int bottype = 0;         // 0 for a human player
    int skill = 0;           // bot and monster skill
    int weight = 100;        // hit-push weight
    int clientnum = -1;      // given by the server; -1 while none
    int privilege = 0;       // 0 none, 1 master, 2 auth, 3 admin
    int lastupdate = 0;      // when the last position record arrived
    int poslag = 0;          // smoothed interval between position records
    int ping = 0;
    int lifesequence = 0;    // the server's life counter; older messages are stale
    int respawnkey = -1;     // last spawn request: game seconds low, life high 16 bits
    int suicidekey = -1;     // last suicide request, same form
    int lastpain = 0;        // game time of the last hit taken
    int lastaction = 0;      // game time of the last shot
    int lastattackgun = gunpistol;
    bool attacking = false;  // the attack input is held
    bool attackclicked = false;  // pressed since the last shot: a click shorter than a frame still fires
    int attacksound = -1, attackchannel = -1;  // a held attack's sound
    int idlesound = -1, idlechannel = -1;      // the gun's idle loop
    int lasttaunt = 0;
    int lasttouchtype = -1;  // entity type of the last teleport or jump pad touched
    int lasttouchmillis = 0;
    int modefield1 = -1, modefield2 = -1;  // the game modes' scratch fields
    int carriedflags = 0;    // bit set of the flags carried
    int lastbase = -1;       // capture: base stood at in the last drawn frame; -1 none
    int lastrepammo = -1;    // capture: base of the last ammunition request; -1 none
    int carriedtokens = 0;   // skulls carried
    vec3f lastcollectpos = vec3f(-1e10f, -1e10f, -1e10f);
    int frags = 0, flags = 0, deaths = 0;
    int totaldamage = 0;     // damage dealt to players of another team (any player outside team modes)
    int totalshots = 0;      // damage all shots could have dealt
    copybufferholder *copybuffer = nullptr;  // owned, and listed in `copybuffers`
    float deltayaw = 0, deltapitch = 0, deltaroll = 0;  // view-angle smoothing offsets
    float newyaw = 0, newpitch = 0, newroll = 0;        // smoothing targets
    int smoothmillis = -1;   // when smoothing started; -1 none
    fixedstring name = "", team = "", label = "";
    int playermodelindex = -1;
    botmind *botmindpointer = nullptr;  // owned, while this client runs the player as a bot
    int ownernum = -1;       // client running this bot; -1 for humans
    int lastwaypoint = -1;
    vec3f muzzle = vec3f(-1, -1, -1);  // muzzle of the last shot; -1 each when unknown

    // A player in state alive, kind player, with a fresh life.
    gameplayer() { reset(); }
    ~gameplayer();
    gameplayer(const gameplayer &) = delete;
    gameplayer &operator=(const gameplayer &) = delete;

    // The reset of every new life: motion, life state and per-life fields.
    // Scores, name, team, client number, the idle sound and bot fields stay.
    void reset();
    // A new record holding this one's values for a corpse: the ragdoll moves
    // to it; what this record owns besides (copy buffer, bot mind, sound
    // channels, the renderer's query) stays here. A field added to the record
    // is added there too.
    gameplayer *corpsecopy();
};

namespace game
{
    extern gameplayer *localgameplayer;
    extern growarray<gameplayer *> playerlist;
    extern growarray<gameplayer *> playersbynum;

    // Start-up: creates the local player with the spawn kit of the current
    // mode and the name "unnamed", first in `playerlist`. Later calls do
    // nothing.
    void createlocalplayer();
    // The record of a client number from the network, created when new; null
    // with an error message for a number outside 0..255.
    gameplayer *clientslot(int cn);
    // The record of a client number, or null; never creates.
    gameplayer *playerbynum(int cn);
    // The listed player behind a physics object; null for anything else
    // (monsters, movables, previews, the camera).
    gameplayer *asplayer(const physobj &obj);
    // This client runs the player as a bot: it moves in the bots' step.
    bool ownbot(const gameplayer *d);
    // Players, monsters and movables, counted in that order; physics,
    // rendering and ray tests walk them this way. Null past the end.
    int numdynents();
    dynent *dynentbyindex(int index);
    // A client left: its record goes from the lists and is freed. notify
    // prints the leave message. Numbers outside the table are ignored.
    void clientdisconnected(int cn, bool notify = true);
    // The same for every remote player, in ascending client number.
    void clearclients(bool notify = true);

    // Whether the name (default the player's) equals the alternative name
    // for another than the local player, or another player's name.
    bool duplicatename(const gameplayer *d, const char *name = nullptr, const char *alt = nullptr);
    // A player's display name: with its client number (round brackets, square
    // for bots) when the name is empty, not unique or a bot's, between prefix
    // and suffix. The text lives in one of three rotating buffers.
    const char *colorname(const gameplayer *d, const char *name = nullptr, const char *prefix = "",
                          const char *suffix = "", const char *alt = nullptr);
    // The display name in the local team's colour (1) or the enemy's (3) in
    // team modes with `teamcolortext` on; else `colorname`.
    const char *teamcolorname(const gameplayer *d, const char *alt = nullptr);
    // Colour names by team in team modes (script setting).
    extern int teamcolortext;
}
