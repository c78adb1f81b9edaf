// Whose view is shown, following players as a spectator, remote players'
// movement between their position records, taunts, the sounds other clients
// must hear, and the marking of names and sounds by team.
//
// A spectator follows a player by client number (`following`); the view is
// then that player's. Remote players move each frame from their last record
// with the physics step, their corrections spread over `smoothmove` ms; one
// whose records stop for a second shows as lagged until the next record.
// Main thread only.
#pragma once

struct dynent;
struct gameplayer;
struct physobj;
struct vec3f;

namespace game
{
    // The client number the spectating local player follows (-1 none), and
    // the direction of the last `nextfollow` step (0 after a choice by name).
    extern int following, followdir;
    // Remote-player smoothing: ms over which a correction is spread (0 off)
    // and the largest correction smoothed.
    extern int smoothmove, smoothdist;
    // Mark names and sounds by team in team modes (settings).
    extern int teamcolortext, teamsounds;

    // The player whose view is shown: the followed one while spectating,
    // else the local player (always the local player in third person).
    dynent *viewedplayer();
    // The followed player, null when none valid.
    gameplayer *followingplayer();
    void stopfollowing();
    // Follows the next (direction >= 0) or previous player who plays.
    void nextfollow(int direction);
    // Puts the local player at the followed player's view.
    void followview();
    bool thirdpersonallowed();
    bool viewedplayerdead();
    bool cameracollides();

    // Once a frame: remote players' timers, lag, movement and falling bodies.
    void moveremoteplayers();
    // One smoothed step of a remote player.
    void smoothplayer(gameplayer *d);

    void taunt();
    // False for a player within a second of its taunt.
    bool allowmove(const physobj &obj);
    // Plays a sound made by the entity (null: the local player) and tells
    // the other players when it is the local player's or a bot's.
    void broadcastsound(int sound, physobj *obj);

    // The text marked as own team (1) or enemy (3) in team modes; the
    // alternative, when given, stands for an enemy's text.
    const char *teamcolored(const char *text, const char *team, const char *alt = nullptr);
    const char *teamcolor(const char *text, bool own, const char *alt = nullptr);
    // The sound flag that marks own-team (4) or other sounds (2), 0 when
    // `teamsounds` is off; and playing a sound with it.
    int teamsoundflag(bool own);
    void teamsound(bool own, int sound, const vec3f *pos);
    void playerteamsound(const gameplayer *d, int sound, const vec3f *pos);
}
