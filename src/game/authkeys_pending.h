// The client's authentication keys as the session uses them.
//
// pending: the client's key commands ("auth.cfg", `authkey`, `autoauth`)
// replace this interim header and its placeholders.
#pragma once

namespace game
{
    // One key: the domain it is for (empty: the master server's), the user
    // name, the private key text, and the game time it was last offered to a
    // server (0 never).
    struct authkey
    {
        const char *domain, *name, *privkey;
        int lastauth;
    };
    // Offer keys to servers that ask or announce a domain (script setting).
    extern int autoauth;
    // The key for a domain, or null.
    authkey *findauthkey(const char *domain);
}
