// Claiming and releasing privileges, master modes, kicks and the pause rule.
#include "net/privileges.h"

#include <cstdio>
#include <cstring>

#include "net/bots.h"
#include "net/gameserver.h"
#include "net/joining.h"
#include "net/messages.h"
#include "net/server.h"
#include "net/servplayer.h"
#include "physics/physics.h"
#include "script/script.h"

namespace server
{
    int mastermode = 0;
    // 0x100F is bits 0 to 3, one for each master mode, plus `mastermaskfree`, which matches
    // `publicserver` at its default of 0.
    int mastermask = 0x100F;
    VAR(restrictpausegame, 0, 1, 1);
    VAR(restrictgamespeed, 0, 1, 1);
    VAR(restrictdemos, 0, 1, 1);
    // 1: a master may set open and veto and must authenticate to claim;
    // 2: open, veto and locked, free to claim; 0: every mode, free to claim.
    VARF(publicserver, 0, 0, 2, mastermask = publicserver == 1 ? 0x3 : publicserver == 2 ? 0x1007 : 0x100F);

    // Levels compare as plain numbers, so a higher privilege covers everything a lower one allows.
    bool hasprivilege(const servplayer *ci, int level) { return ci->islocal || ci->privilege >= level; }

    int restrictlevel(int restrict) { return restrict ? privadmin : privmaster; }

    const char *privilegename(int privilege)
    {
        switch(privilege)
        {
            case privmaster: return "master";
            case privauth: return "auth";
            case privadmin: return "admin";
            default: return "unknown";
        }
    }

    namespace
    {
        void tellplayer(const servplayer *ci, const char *text)
        {
            sendformatted(ci->clientnumber, channelmessages, "ris", msgservertext, text);
        }

        // Whether a joined player other than `except` is local or holds at
        // least `level`.
        bool anyoneholds(int level, const servplayer *except = nullptr)
        {
            // The `level > privnone` test keeps a level of privnone from matching every player; at
            // that level only local players count.
            for(const servplayer *q : servplayers)
                if(q != except && (q->islocal || (level > privnone && q->privilege >= level))) return true;
            return false;
        }

        // The admin password's hash, counted against the sender's address
        // like a wrong connect password.
        bool adminhashmatches(servplayer *p, const char *hash)
        {
            // An ordinary claim arrives here with an empty hash and is turned away before it can
            // count as a wrong password.
            if(!adminpass[0] || !hash[0]) return false;
            // While the address is locked even the right hash is refused, because it is never
            // compared.
            if(passwordlocked(getclientip(p->clientnumber))) return false;
            if(checkpassword(p, adminpass, hash)) return true;
            notepasswordfailure(p, "admin");
            return false;
        }

        // Text, master mode and the whole list of privilege holders travel in one reliable packet,
        // so `mastermode` must have its new value before this runs. The list is pairs of client
        // number and privilege closed by -1: with client 3 as the only holder it is 3, its
        // privilege, -1, and the length sent is 3.
        void announceprivileges(const char *text)
        {
            growarray<int> held;
            for(const servplayer *q : servplayers)
                if(q->privilege > privnone)
                {
                    held.add(q->clientnumber);
                    held.add(q->privilege);
                }
            held.add(-1);
            sendformatted(-1, channelmessages, "risiiv", msgservertext, text, msgprivileges, mastermode, held.length,
                          held.buf);
        }
    }

    // Resetting the master mode, the announcement and the pause check are left to the caller;
    // `claimprivilege` does all three after this returns.
    void dropprivilege(servplayer *p)
    {
        p->privilege = privnone;
        // Only privileged spectators may host bots.
        if(p->playstate == statespectator && !p->islocal) shiftbotsof(p);
    }

    void checkpausegame()
    {
        if(ispaused() && !anyoneholds(restrictlevel(restrictpausegame))) pausegame(false);
    }

    bool claimprivilege(servplayer *p, bool claim, const char *hash, const char *user, const char *domain, int wanted,
                        bool force, bool trial)
    {
        const char *name = nullptr;
        if(!claim)
        {
            // Authentication names belong only to a claim, so a release that carries them is
            // refused.
            if(user) return false;
            if(!p->privilege) return false;
            if(trial) return true;
            // The name is read first because `dropprivilege` clears the privilege it comes from.
            name = privilegename(p->privilege);
            dropprivilege(p);
        }
        else
        {
            // A local player or a matching hash gets admin whatever was asked for, which also
            // skips the master-only refusals below. A hash that does not match leaves `wanted`
            // alone, and the claim goes on as an ordinary one.
            if(p->islocal || adminhashmatches(p, hash ? hash : "")) wanted = privadmin;
            // Success without change or announcement: an admin who claims master stays admin.
            if(wanted <= p->privilege) return true;
            if(wanted <= privmaster && !force)
            {
                const char *refusal = nullptr;
                if(p->playstate == statespectator) refusal = "Spectators may not claim master.";
                else
                {
                    for(const servplayer *q : servplayers)
                        if(q != p && q->privilege > privnone) refusal = "Master is already claimed.";
                    // With `publicserver` 1 the mask is 0x3, which lacks `mastermaskfree`, so a
                    // claim without `user` ends here.
                    if(!refusal && !user && !(mastermask & mastermaskfree) && !p->privilege && !p->islocal)
                        refusal = "This server requires you to use the \"/auth\" command to claim master.";
                }
                if(refusal)
                {
                    tellplayer(p, refusal);
                    return false;
                }
            }
            if(trial) return true;
            p->privilege = wanted;
            name = privilegename(wanted);
        }
        // Once neither a master nor a local player is left, the server falls back to open. This
        // has to come before the announcement, which sends `mastermode`.
        if(!anyoneholds(privmaster))
        {
            mastermode = 0;
            allowedips.shrink(0);
        }
        char text[1024];
        if(claim && user && domain && domain[0])
            snprintf(text, sizeof(text), "%s claimed %s as '\fs\f5%s\fr' [\fs\f0%s\fr]", displayname(p), name, user, domain);
        else if(claim && user)
            snprintf(text, sizeof(text), "%s claimed %s as '\fs\f5%s\fr'", displayname(p), name, user);
        else snprintf(text, sizeof(text), "%s %s %s", displayname(p), claim ? "claimed" : "relinquished", name);
        announceprivileges(text);
        checkpausegame();
        return true;
    }

    void changemastermode(servplayer *p, int mode)
    {
        // The range check also keeps the shift below valid.
        if(mode < 0 || mode > 3) return;
        // With a mask of 0x3, mode 2 tests bit 0x4 and is refused to a master, while an admin or
        // local player passes.
        if(!hasprivilege(p, privadmin) && !(mastermask & (1 << mode)))
        {
            char text[64];
            snprintf(text, sizeof(text), "mastermode %d is disabled on this server", mode);
            tellplayer(p, text);
            return;
        }
        mastermode = mode;
        // The list is rebuilt on each change; going private records the addresses of the players
        // present, so that they can come back after a disconnect.
        allowedips.shrink(0);
        if(mode >= 3)
            for(const servplayer *q : servplayers)
            {
                uint address = q->isbot() ? 0 : getclientip(q->clientnumber);
                if(address) allowedips.add(address);
            }
        sendformatted(-1, channelmessages, "rii", msgmastermode, mastermode);
    }

    bool trykick(servplayer *p, int target, const char *reason, const char *user, const char *domain, int authprivilege,
                 bool trial)
    {
        int priv = p->privilege;
        if(user)
        {
            // An authentication counts only when it raises p above its own privilege. Otherwise
            // the names are cleared, and the kick runs and is reported under p's own rank.
            if(p->privilege >= authprivilege || p->islocal) user = domain = nullptr;
            else priv = authprivilege;
        }
        if(!(priv > privnone || p->islocal) || target == p->clientnumber) return false;
        servplayer *q = target >= 0 && target < botnumberbase ? getclientrecord(target) : nullptr;
        if(!q || !q->joined) return false;
        // Equal ranks may kick each other below admin: a master can remove another master. Admins
        // and local players cannot be kicked, not even by a local player.
        if((priv < q->privilege && !p->islocal) || q->privilege >= privadmin || q->islocal) return false;
        if(trial) return true;

        char kicker[512];
        if(user && domain && domain[0])
            snprintf(kicker, sizeof(kicker), "%s as '\fs\f5%s\fr' [\fs\f0%s\fr]", displayname(p), user, domain);
        else if(user) snprintf(kicker, sizeof(kicker), "%s as '\fs\f5%s\fr'", displayname(p), user);
        else snprintf(kicker, sizeof(kicker), "%s", displayname(p));
        static char text[6000];
        if(reason && reason[0]) snprintf(text, sizeof(text), "%s kicked %s because: %s", kicker, displayname(q), reason);
        else snprintf(text, sizeof(text), "%s kicked %s", kicker, displayname(q));
        sendservertext(text);

        // The address is read while q is still connected, and the ban is in place before anyone is
        // dropped. `priv` is passed on, so a rank gained by authentication also decides which
        // others at that address go.
        uint address = getclientip(q->clientnumber);
        addban(address, kickbantime);
        kickbyaddress(address, p, priv);
        return false;
    }
}
