// Privileges, master modes, kicks and bans on the game server.
//
// A server has nobody at its keyboard, so players run it: one may claim
// master (or be given it), players may authenticate for the auth or admin
// privilege, and the admin password gives admin. Privileged players set the
// master mode, which decides who may join and play, kick players and clear
// bans. A kick bans the kicked address for four hours; address-and-mask bans
// also come from the `ipban` command and from the master server's "addgban"
// lines. Local clients (the player of a listen server) may do everything a
// privilege allows.
//
// Main thread only.
#pragma once

#include "shared/containers.h"

namespace server
{
    struct servplayer;

    // Privilege queries -------------------------------------------------

    // Whether ci may do what needs `level` (privmaster, privauth, privadmin):
    // a local client always may.
    bool hasprivilege(const servplayer *ci, int level);
    // The level a restrict setting asks for: admin when it is 1, master when 0.
    int restrictlevel(int restrict);
    // 1: admin needed to pause, change the game speed or record, stop and
    // clear demos; 0: master (script settings, 1 by default).
    extern int restrictpausegame, restrictgamespeed, restrictdemos;
    // "master", "auth", "admin"; "unknown" for any other value.
    const char *privilegename(int privilege);

    // Claims and master modes ---------------------------------------------

    // 0 open, 1 veto, 2 locked, 3 private (-1 auth and 4 password are only
    // reported by the info replies).
    extern int mastermode;
    // Bit n (0..3): a master may set master mode n; bit `mastermaskfree`: a
    // master may be claimed without authentication. `publicserver` sets it.
    extern int mastermask;
    enum { mastermaskfree = 0x1000 };
    // Addresses (network order) that may join while the server is private.
    extern growarray<uint> allowedips;
    bool isallowedip(uint address);

    // Claims (claim true) or releases a privilege for p. `hash` may carry the
    // admin password's hash; `user`/`domain` name an authentication that gave
    // the privilege (null: none); `wanted` is the privilege asked for;
    // `force` skips the checks that keep a second master out; `trial` only
    // answers whether it would succeed. Refusals are told to p.
    bool claimprivilege(servplayer *p, bool claim, const char *hash, const char *user, const char *domain, int wanted,
                        bool force, bool trial);
    // Takes p's privilege away without a message (p is leaving or was demoted).
    void dropprivilege(servplayer *p);
    // A privileged or local client sets master mode 0..3; a mode the mask
    // forbids a master is refused with a message.
    void changemastermode(servplayer *p, int mode);
    // Resumes a paused game when nobody left may keep it paused.
    void checkpausegame();

    // Kicks ----------------------------------------------------------------

    // p kicks client `target` (with an authentication's names and privilege
    // when user is not null): the target's address is banned for 4 hours and
    // every client behind it that the kicker outranks is dropped. With
    // `trial` only answers whether the kick is allowed; otherwise false.
    bool trykick(servplayer *p, int target, const char *reason, const char *user, const char *domain, int authprivilege,
                 bool trial);
    // Drops (reason "kicked") the joined humans at the address that are not
    // admins or local, nor above `priv` when a kicker is given; never the
    // kicker itself.
    void kickbyaddress(uint address, const servplayer *kicker, int priv);

    // Bans -----------------------------------------------------------------

    enum { kickbantime = 4 * 60 * 60 * 1000 };
    // A timed ban of an address (network order) for `duration` ms of
    // totalmillis; the address also leaves `allowedips`.
    void addban(uint address, int duration);
    // Removes the timed bans whose time is up (the frame step).
    void expirebans();
    // Whether the address is banned now: a timed ban, an `ipban` mask or a
    // master-server mask.
    bool isbanned(uint address);
    // Empties the timed bans and tells everyone (`msgclearbans`).
    void clearbans();
    // Drops (reason "ip banned") every joined human below admin, not local,
    // whose address is banned.
    void dropbannedclients();
    // The last joined human left: timed bans and bots go.
    void onserverempty();

    // An address and mask as the ban lists keep them, both in network order.
    struct ipmask
    {
        uint address = 0, mask = 0;
        bool matches(uint ip) const { return (ip & mask) == address; }
    };
    // Reads "a.b.c.d/n" with one to four octets and an optional bit count; a
    // text without any octet is refused (it would match every address).
    bool parseipmask(const char *text, ipmask &out);
    // The lists of the `ipban` command and of the master server.
    extern growarray<ipmask> ipbans, masterbans;
    // Adds a mask to a list and drops the clients it now bans; false (and
    // nothing added) for a text `parseipmask` refuses.
    bool addipmask(growarray<ipmask> &list, const char *text);
}
