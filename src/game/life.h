// A player's life on the client: spawning at rated starts, damage, death
// and its messages, coming back, suicide and the end of a match; and the
// map's entities as the game sees them: items, teleports, jump pads,
// respawn points and the level triggers of classic single player.
//
// In network games the server decides deaths, spawns and pickups; the
// client shows them and sends requests, each at most once per life and game
// second. In local-only modes (mode flag 0x4000) the client decides itself.
// Main thread only.
#pragma once

struct gameplayer;
struct dynent;
struct packetwriter;
struct storedent;
struct worldent;
template<class T> struct growarray;
struct vec3f;

namespace game
{
    // Game time of the viewed player's last hit, 0 none; the local player's
    // ammunition at its last death; the last respawn the mode's delay refused.
    extern int lasthit, lastspawnattempt;
    extern int savedammo[12];
    // The single-player respawn point the local player touched last, -1 none.
    extern int respawnent;
    // Settings: wait after death before "respawn" works; attack and jump
    // respawn; the scoreboard at death; the hit sound; team-coloured frags.
    extern int spawnwait, attackspawn, jumpspawn, deathscore, hitsound, teamcolorfrags;

    // A player's presence state (0 alive .. 5 spectator), and the local
    // player's privilege, for the world's spawn rating and map start.
    int lifestate(const dynent *d);
    int localplayerextra();
    // A new life at a spawn spot (reset, spawn kit, state); the spot alone.
    void placeatspawn(dynent *d);
    void pickspawn(gameplayer *d);
    void resetforspawn(gameplayer *d);
    // Damage shown on the client (local: this client's own shot, applied
    // here); a death announced (`killed`) and marked (`markdead`; restore:
    // the death is only being restored, no gibs or counts).
    void damaged(int damage, gameplayer *target, gameplayer *attacker, bool local);
    void killed(gameplayer *victim, gameplayer *attacker);
    void markdead(gameplayer *d, bool restore);
    // The "respawn" command and its spawn step alone.
    void respawn();
    void respawnself();
    // A player (or monster or movable) dies by its own hand.
    void dosuicide(dynent *d);
    // The server's time left; 0 or less ends the match.
    void timeupdate(int seconds);

    // Every frame for the living local player and for bots: items,
    // teleports, jump pads and respawn points it touches.
    void touchentities(gameplayer *d);
    void trypickup(int i, gameplayer *d);
    void teleport(int i, gameplayer *d);
    void teleporteffects(gameplayer *d, int teleport, int destination, bool local);
    void jumppadeffects(gameplayer *d, int pad, bool local);
    void pickupeffects(int i, gameplayer *d);
    void tickquad(int millis, gameplayer *d);
    // Item presence: at a game start (force: every item), the list the
    // server asks for, one item announced.
    void spawnitems(bool force);
    void putitems(packetwriter &p);
    void setspawn(int i);

    // Level triggers (classic single player): the per-frame check, a tag's
    // alias, a move of every locked model of a tag, the reset at a map or
    // edit start, the flags of one map model.
    extern int triggerstate;
    void checktriggers();
    void runleveltrigger(int tag, int state);
    void trigger(int tag, int from, int to);
    void resettriggers();
    void updatetriggerflags(int i);
    // The trigger bits of a map model (-1: no trigger).
    int triggerbits(int i);
    int triggerbits(const worldent &e);
    // A jump pad's push: signed low bytes of attr3 and attr2 for x and y.
    vec3f jumppadpush(const worldent &e);
    // After an edit of an entity: its trigger state and flags start afresh;
    // local: the other players are told.
    void sendentedit(int i, bool local);
    // The fix-ups of the game's entities in maps of older versions: yaws
    // turned or snapped.
    void fixentyaw(storedent &e, int version);

    // The world's and editor's questions about entities: the list; the
    // height above the floor a new entity drops to (0 for bases and flags,
    // else 4); a newly placed entity's attributes shifted for its type and
    // turned to the local player's yaw; an item's HUD icon cell (-1 for
    // others); a trigger map model's animation and base time by its state
    // (others left unchanged); its edit-mode markers.
    growarray<worldent *> &getents();
    float dropheight(const worldent &e);
    void fixentity(worldent &e);
    int entityicon(int i);
    void animatemapmodel(const worldent &e, int &anim, int &basetime);
    void drawentedithelpers(const worldent &e);
    // Single player starts afresh (a map or edit start): movables, monsters,
    // triggers, projectiles and bouncers.
    void resetsingleplayer();
}
