// The key list, its commands and "auth.cfg".
#include "game/authkeys.h"

#include <strings.h>

#include <cstring>

#include "game/players.h"
#include "script/script.h"
#include "shared/crypto.h"
#include "shared/stream.h"
#include "shared/strings.h"
#include "ui/console.h"

namespace game
{
    // Keeps a list of owned keys that scripts fill, query and save through commands. A new key
    // first pushes out its namesake for the same domain, so lookups by exact pair have at most one
    // answer. Lookups by domain alone depend on list order, which saving preserves by writing the
    // keys front to back.
    growarray<authkey *> authkeys;
    VARP(autoauth, 0, 1, 1);

    namespace
    {
        // The keys go with the list at exit (defined after it, so destroyed first).
        struct keyowner
        {
            ~keyowner() { clearauthkeys(); }
        } keys;
    }

    // Frees the three copies that addauthkey makes with dupstring.
    authkey::~authkey()
    {
        deletearray(domain);
        deletearray(name);
        deletearray(privkey);
    }

    namespace
    {
        // Compares both strings exactly, letter case included, unlike the name test in
        // findauthkey.
        int keyindex(const char *name, const char *domain)
        {
            for(int i = 0; i < authkeys.length; i++)
                if(!strcmp(authkeys[i]->name, name) && !strcmp(authkeys[i]->domain, domain)) return i;
            return -1;
        }
    }

    void addauthkey(const char *name, const char *privkey, const char *domain)
    {
        // Removal comes before the empty check, which is how an empty key deletes. It also comes
        // before the copying, so the arguments must not point into a stored key.
        for(int i; (i = keyindex(name, domain)) >= 0;) delete authkeys.remove(i);
        if(!name[0] || !privkey[0]) return;
        authkey *k = new authkey;
        k->name = dupstring(name);
        k->privkey = dupstring(privkey);
        k->domain = dupstring(domain);
        authkeys.add(k);
    }

    authkey *findauthkey(const char *domain)
    {
        // Without a local player the name is empty. No stored key has an empty name, so the
        // domain's first key wins.
        const char *own = localgameplayer ? localgameplayer->name : "";
        authkey *first = nullptr;
        for(authkey *k : authkeys)
        {
            if(strcmp(k->domain, domain)) continue;
            // With keys "ann" and "Bob" for one domain, player "bob" gets the second and player
            // "carl" falls back to "ann".
            if(!strcasecmp(k->name, own)) return k;
            if(!first) first = k;
        }
        return first;
    }

    void clearauthkeys()
    {
        for(authkey *k : authkeys) delete k;
        authkeys.shrink(0);
    }

    namespace
    {
        ICOMMAND(authkey, "sss", (const char *name, const char *key, const char *domain), addauthkey(name, key, domain));

        void hasauthkey(const char *name, const char *domain)
        {
            // Two empty arguments ask whether there is any key at all. Otherwise the exact pair
            // must exist, so a domain with an empty name gives 0.
            if(!name[0] && !domain[0]) returnint(authkeys.length ? 1 : 0);
            else returnint(keyindex(name, domain) >= 0 ? 1 : 0);
        }
        COMMAND(hasauthkey, "ss");

        void genauthkey(const char *secret)
        {
            if(!secret[0])
            {
                conprintf(conmsgerror, "you must specify a secret password");
                return;
            }
            growarray<char> priv, pub;
            makekeypair(secret, priv, pub);
            // The private key is shown, never logged.
            conprintnolog(conmsginfo, "private key: %s", priv.buf);
            coninfo("public key: %s", pub.buf);
            returncopy(priv.buf);
        }
        COMMAND(genauthkey, "s");

        void getpubkey(const char *domain)
        {
            const authkey *k = findauthkey(domain);
            if(!k)
            {
                if(domain[0]) coninfo("no authkey found: %s", domain);
                else coninfo("no global authkey found");
                return;
            }
            growarray<char> pub;
            // Only the private key is stored, so the public one is worked out on each call.
            if(!k->privkey[0] || !pubkeyfromprivtext(k->privkey, pub))
            {
                coninfo("failed calculating pubkey");
                return;
            }
            returncopy(pub.buf);
        }
        COMMAND(getpubkey, "s");

        void saveauthkeys()
        {
            stream *f = openprivatetext("auth.cfg");
            if(!f)
            {
                conprintf(conmsgerror, "failed to open auth.cfg for writing");
                return;
            }
            // Each line is itself an authkey command, so running the file adds the keys again in
            // the same order.
            for(const authkey *k : authkeys)
                f->printf("authkey %s %s %s\n", escapestring(k->name), escapestring(k->privkey), escapestring(k->domain));
            // The result of close decides which message is shown, so it is taken before the stream
            // is deleted.
            bool written = f->close();
            delete f;
            if(written) coninfo("saved authkeys to auth.cfg");
            else conprintf(conmsgerror, "failed to write auth.cfg");
        }
        COMMAND(saveauthkeys, "");
    }
}
