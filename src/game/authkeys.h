// The client's authentication keys.
//
// A player proves an identity to a game server (and through it to the master
// server) with a P-192 key pair (shared/crypto.h): the server sends a
// challenge and the client answers it from its private key, which never
// leaves the client. The client keeps one key per user name and domain; the
// empty domain is the global key, used with the master server. Keys come in
// through `authkey` (normally from "auth.cfg", run after the configuration
// files), are made from a secret with `genauthkey` and written back with
// `saveauthkeys` to "auth.cfg", which only its owner may read. Main thread
// only.
#pragma once

#include "shared/containers.h"

namespace game
{
    // One key: its domain (empty: the master server's), user name and private
    // key (hexadecimal text), all owned; and the game time it was last offered
    // or used (0 never), which decides whether a challenge is answered.
    struct authkey
    {
        char *domain = nullptr, *name = nullptr, *privkey = nullptr;
        int lastauth = 0;

        authkey() {}
        authkey(const authkey &) = delete;
        authkey &operator=(const authkey &) = delete;
        ~authkey();
    };
    // In the order added; no two share both user name and domain.
    extern growarray<authkey *> authkeys;
    // Offer keys to servers that ask or announce a domain (persistent).
    extern int autoauth;

    // Removes the key of that user and domain, then adds the new one at the
    // end unless the name or the key is empty (so an empty key deletes).
    void addauthkey(const char *name, const char *privkey, const char *domain);
    // The key for a domain: the first whose user name is the player's name in
    // any letter case, else the domain's first, else null.
    authkey *findauthkey(const char *domain);
    // Forgets every key.
    void clearauthkeys();
}
