// Challenges and answers, the master's verdicts and the local user list.
#include "net/auth.h"

#include <cctype>
#include <cstring>

#include "net/gameserver.h"
#include "net/joining.h"
#include "net/master.h"
#include "net/messages.h"
#include "net/privileges.h"
#include "net/server.h"
#include "net/servplayer.h"
#include "script/script.h"
#include "shared/charset.h"
#include "shared/crypto.h"
#include "shared/strings.h"
#include "ui/console.h"

namespace server
{
    namespace
    {
        struct userkey
        {
            const char *name, *domain;
        };
        // By name alone, so that one user's domains share a chain.
        struct userkeyhash
        {
            uint operator()(const userkey &k) const { return hashstring(k.name); }
        };
        struct userkeyequal
        {
            bool operator()(const userkey &a, const userkey &b) const
            {
                return !strcmp(a.name, b.name) && !strcmp(a.domain, b.domain);
            }
        };
        struct localuser
        {
            // Must be set again whenever either string is replaced, since the table compares and
            // hashes through these pointers.
            userkey key = {nullptr, nullptr};   // points at name and domain
            char *name = nullptr, *domain = nullptr;
            ecpoint *pubkey = nullptr;
            int privilege = privauth;

            localuser() {}
            // A copy would free the same strings and key twice.
            localuser(const localuser &) = delete;
            localuser &operator=(const localuser &) = delete;
            ~localuser()
            {
                deletearray(name);
                deletearray(domain);
                releasepubkey(pubkey);
            }
        };
        chainedhash<localuser, userkey, userkeyhash, userkeyequal> users(1024);

        uint lastrequest = 0;

        uint nextrequestid()
        {
            // Despite its name, lastrequest holds the next number to give out. The first call
            // returns 1 and stores 2; after 4294967295 it wraps to 0, and the following call
            // returns 1 again, so 0 is never issued.
            uint id = lastrequest ? lastrequest : 1;
            lastrequest = id + 1;
            return id;
        }

        localuser *finduser(const char *name, const char *domain)
        {
            userkey k = {name, domain};
            return users.find(k);
        }

        void tellplayer(const servplayer *p, const char *text)
        {
            sendformatted(p->clientnumber, channelmessages, "ris", msgservertext, text);
        }

        // Both an accepted local answer and the master's success end here:
        // a waiting client joins, then the privilege is claimed or the held
        // kick carried out.
        void authsucceeded(servplayer *p, const char *domain, int privilege)
        {
            if(p->pendingrefusal) onclientjoined(p);
            // A negative target means no kick is held. With one, the kick is tried only if the
            // claim succeeds.
            if(p->authkicktarget < 0)
                claimprivilege(p, true, "", p->authuser, domain, privilege, false, false);
            else if(claimprivilege(p, true, "", p->authuser, domain, privilege, false, true))
                trykick(p, p->authkicktarget, p->authkickreason ? p->authkickreason : "", p->authuser, domain,
                        privilege, false);
        }

        void adduser(const char *name, const char *domain, const char *key, const char *privilege)
        {
            if(!name[0])
            {
                conprintf(conmsgerror, "adduser: no user name");
                return;
            }
            // The key is read before the table is touched, so a bad one leaves an existing user
            // unchanged.
            ecpoint *pubkey = pubkeyfromtext(key);
            if(!pubkey)
            {
                conprintf(conmsgerror, "adduser: not a public key for %s: %s", name, key);
                return;
            }
            localuser *u = finduser(name, domain);
            if(!u)
            {
                // The temporary key points at the command's arguments. Once the entry exists, its
                // key is moved to the entry's own copies, which have the same text and therefore
                // the same hash.
                userkey k = {name, domain};
                u = &users.access(k);
                u->name = dupstring(name);
                u->domain = dupstring(domain);
                u->key.name = u->name;
                u->key.domain = u->domain;
            }
            // A repeated name and domain replaces the key and privilege of the existing user; for
            // a new entry the old key is null.
            releasepubkey(u->pubkey);
            u->pubkey = pubkey;
            // Only the first letter counts, and anything but a or n, an empty text included, gives
            // privauth.
            switch(privilege[0])
            {
                case 'a': case 'A': u->privilege = privadmin; break;
                case 'n': case 'N': u->privilege = privnone; break;
                default: u->privilege = privauth; break;
            }
        }
        COMMAND(adduser, "ssss");
        ICOMMAND(clearusers, "", (), users.clear());
    }

    int localuserprivilege(const char *user, const char *domain)
    {
        // -1 tells an unknown user from a known one, whose privilege may be privnone.
        const localuser *u = finduser(user, domain);
        return u ? u->privilege : -1;
    }

    servplayer *playerbyauthrequest(uint id)
    {
        // 0 marks a player with no request, so looking it up would match an idle player.
        if(!id) return nullptr;
        // Clients still connecting are searched too, because one held back by a refusal
        // authenticates before it joins.
        for(const growarray<servplayer *> *list : {&servplayers, &connectingplayers})
            for(servplayer *p : *list)
                if(p->authrequest == id) return p;
        return nullptr;
    }

    bool startauth(servplayer *p, const char *user, const char *domain)
    {
        // Ends an earlier attempt, so that an answer or verdict carrying its old number no longer
        // finds this player.
        p->clearauth(true);
        p->authrequest = nextrequestid();
        // Printable without blanks: the name travels in a master line.
        sanitizetext(p->authuser, user, false, false, 100);
        copybounded(p->authdomain, domain);
        // A domain is checked against the local list; without one the request goes to the master,
        // whose challenge arrives later through relaychallenge.
        if(p->authdomain[0])
        {
            const localuser *u = finduser(p->authuser, p->authdomain);
            if(u)
            {
                growarray<char> challenge;
                // The expected answer stays with the player, and just the challenge is sent.
                p->authexpected = makechallenge(*u->pubkey, challenge);
                sendformatted(p->clientnumber, channelmessages, "risis", msgauthchallenge, p->authdomain,
                              int(p->authrequest), challenge.buf);
            }
            else p->clearauth(true);
        }
        else if(!requestmasterf("reqauth %u %s\n", p->authrequest, p->authuser))
        {
            p->clearauth(true);
            tellplayer(p, "not connected to authentication server");
        }
        // clearauth has zeroed the request on the paths that failed. A client that was waiting on
        // this attempt is then dropped with the refusal held for it.
        if(p->authrequest) return true;
        if(p->pendingrefusal) dropclient(p->clientnumber, p->pendingrefusal);
        return false;
    }

    bool onauthanswer(servplayer *p, uint id, const char *answer, const char *domain)
    {
        // The number and the domain must both match the open request; an answer to an older one
        // ends the current attempt as well.
        if(!id || id != p->authrequest || strcmp(domain, p->authdomain))
        {
            p->clearauth(true);
            return !p->pendingrefusal;
        }
        char digits[260];
        int n = 0;
        while(n < int(sizeof(digits)) - 1 && isxdigit(uchar(answer[n]))) n++;
        memcpy(digits, answer, size_t(n));
        digits[n] = '\0';
        if(p->authdomain[0])
        {
            if(p->authexpected && answermatches(digits, *p->authexpected))
            {
                // Looked up again because the list may have changed since the challenge was sent;
                // a user removed meanwhile is granted nothing.
                const localuser *u = finduser(p->authuser, p->authdomain);
                if(u) authsucceeded(p, p->authdomain, u->privilege);
            }
            // Cleared after a right or a wrong answer, so each local challenge can be answered
            // once.
            p->clearauth(true);
        }
        else if(!requestmasterf("confauth %u %s\n", id, digits))
        {
            p->clearauth(true);
            tellplayer(p, "not connected to authentication server");
        }
        // True while the master's verdict is awaited or when no refusal is held; false means the
        // attempt is over and the refusal stands.
        return p->authrequest || !p->pendingrefusal;
    }

    void relaychallenge(uint id, const char *challenge)
    {
        servplayer *p = playerbyauthrequest(id);
        if(p) sendformatted(p->clientnumber, channelmessages, "risis", msgauthchallenge, "", int(id), challenge);
    }

    void onauthsuccess(uint id)
    {
        // A verdict for a player who has left or started another attempt finds nobody and is
        // ignored.
        servplayer *p = playerbyauthrequest(id);
        if(!p) return;
        p->clearauth(p->pendingrefusal != 0);
        authsucceeded(p, nullptr, privauth);
        // Cleared only now, because authsucceeded reads the target and the reason.
        p->authkicktarget = -1;
        deletearray(p->authkickreason);
    }

    void onauthfailure(uint id)
    {
        servplayer *p = playerbyauthrequest(id);
        if(p) abortauth(p);
    }

    void abortauth(servplayer *p)
    {
        p->clearauth(true);
        // A player already in the game just loses the attempt; only one still waiting to join is
        // dropped.
        if(p->pendingrefusal && !p->joined) dropclient(p->clientnumber, p->pendingrefusal);
    }
}
