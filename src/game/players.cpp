// Player records, the player tables and display names.
#include "game/players.h"

#include <cstring>

#include "game/bots.h"
#include "edit/copybuffers.h"
#include "effects/dynlights.h"
#include "effects/particles/particles.h"
#include "game/modeinterface.h"
#include "game/monsters.h"
#include "game/movables.h"
#include "game/projectiles.h"
#include "game/session.h"
#include "script/script.h"
#include "shared/charset.h"
#include "shell/sound.h"
#include "ui/console.h"

// Creates, copies, finds and frees the records of everyone in the game, and builds the names shown
// for them. A remote record enters both tables through clientslot and leaves them through
// clientdisconnected, which first drops what still points at it. The local record stands in
// playerlist alone, so the lookups by number compare against it before they consult playersbynum.
// For physics, the players are joined with monsters and movables into one running index.
gameplayer::~gameplayer()
{
    freecopybuffer(copybuffer);
    // Sounds are stopped by channel. A corpse copy takes the sound numbers but keeps its channels
    // at -1, so deleting it does not cut off the sound of the player it was copied from.
    if(attackchannel >= 0) stopsound(attacksound, attackchannel);
    if(idlechannel >= 0) stopsound(idlesound, idlechannel);
    botmind::destroy(botmindpointer);
    // The ragdoll goes with the dynent.
}

void gameplayer::reset()
{
    dynent::reset();
    lifestate::reset();
    // Read after lifestate::reset, so it follows whatever gun the fresh life state holds.
    lastattackgun = gunselect;
    respawnkey = suicidekey = -1;
    lastaction = 0;
    attacking = attackclicked = false;
    lasttaunt = 0;
    lasttouchtype = -1;
    lasttouchmillis = 0;
    modefield1 = modefield2 = -1;
    carriedflags = carriedtokens = 0;
    lastbase = lastrepammo = -1;
    lastcollectpos = vec3f(-1e10f, -1e10f, -1e10f);
    // The constructor runs this reset too; the member initialisers have already set the channel to
    // -1 by then, so a new record stops nothing.
    if(attackchannel >= 0) stopsound(attacksound, attackchannel, 250);
    attacksound = attackchannel = -1;
    lastwaypoint = -1;
}

gameplayer *gameplayer::corpsecopy()
{
    gameplayer *c = new gameplayer;
    // These two assignments copy just the physobj and lifestate parts. The dynent fields follow
    // one by one, because the ragdoll pointer among them must move and not be shared.
    static_cast<physobj &>(*c) = *this;
    static_cast<lifestate &>(*c) = *this;
    c->keyleft = keyleft;
    c->keyright = keyright;
    c->keyforward = keyforward;
    c->keybackward = keybackward;
    c->light = light;
    for(int i = 0; i < maxanimblends; i++) c->animblends[i] = animblends[i];
    c->ragdoll = ragdoll;
    // Cleared so that the two records do not both hold, and later free, the same ragdoll.
    ragdoll = nullptr;
    c->renderstamp = renderstamp;
    c->occluded = occluded;
    c->lastdrawn = lastdrawn;

    c->bottype = bottype;
    c->skill = skill;
    c->weight = weight;
    c->clientnum = clientnum;
    c->privilege = privilege;
    c->lastupdate = lastupdate;
    c->poslag = poslag;
    c->ping = ping;
    c->lifesequence = lifesequence;
    c->respawnkey = respawnkey;
    c->suicidekey = suicidekey;
    c->lastpain = lastpain;
    c->lastaction = lastaction;
    c->lastattackgun = lastattackgun;
    c->attacking = attacking;
    c->attackclicked = attackclicked;
    c->attacksound = attacksound;
    c->idlesound = idlesound;
    c->lasttaunt = lasttaunt;
    c->lasttouchtype = lasttouchtype;
    c->lasttouchmillis = lasttouchmillis;
    c->modefield1 = modefield1;
    c->modefield2 = modefield2;
    c->carriedflags = carriedflags;
    c->lastbase = lastbase;
    c->lastrepammo = lastrepammo;
    c->carriedtokens = carriedtokens;
    c->lastcollectpos = lastcollectpos;
    c->frags = frags;
    c->flags = flags;
    c->deaths = deaths;
    c->totaldamage = totaldamage;
    c->totalshots = totalshots;
    c->deltayaw = deltayaw;
    c->deltapitch = deltapitch;
    c->deltaroll = deltaroll;
    c->newyaw = newyaw;
    c->newpitch = newpitch;
    c->newroll = newroll;
    c->smoothmillis = smoothmillis;
    copybounded(c->name, name);
    copybounded(c->team, team);
    copybounded(c->label, label);
    c->playermodelindex = playermodelindex;
    c->ownernum = ownernum;
    c->lastwaypoint = lastwaypoint;
    c->muzzle = muzzle;
    return c;
}

namespace game
{
    gameplayer *localgameplayer = nullptr;
    growarray<gameplayer *> playerlist;
    growarray<gameplayer *> playersbynum;

    VARP(teamcolortext, 0, 1, 1);

    void createlocalplayer()
    {
        if(localgameplayer) return;
        gameplayer *d = new gameplayer;
        d->reset();
        d->givespawnkit(activemode);
        sanitizetext(d->name, "unnamed", false, false, 15);
        localgameplayer = d;
        playerlist.add(d);
    }

    // Grows the table with nulls up to cn: a first number of 5 leaves slots 0 to 4 empty. The
    // local number is answered before that, so no remote record is made for it.
    gameplayer *clientslot(int cn)
    {
        if(cn < 0 || cn > 255)
        {
            conprintf(conmsgerror, "\f3illegal network message (%s)", "clientnum");
            return nullptr;
        }
        if(localgameplayer && cn == localgameplayer->clientnum) return localgameplayer;
        while(playersbynum.length <= cn) playersbynum.add(nullptr);
        // A reference into the table, so the assignment below fills the slot. The table must not
        // grow while it is in use.
        gameplayer *&d = playersbynum[cn];
        if(!d)
        {
            d = new gameplayer;
            d->clientnum = cn;
            playerlist.add(d);
        }
        return d;
    }

    // While the local player has no number its clientnum is -1, and looking up -1 then finds it.
    gameplayer *playerbynum(int cn)
    {
        if(localgameplayer && cn == localgameplayer->clientnum) return localgameplayer;
        return playersbynum.inrange(cn) ? playersbynum[cn] : nullptr;
    }

    gameplayer *asplayer(const physobj &obj)
    {
        // Both sides are compared as physobj addresses, so an object that is not in the list is
        // never cast to a player.
        for(gameplayer *d : playerlist)
            if(static_cast<const physobj *>(d) == &obj) return d;
        return nullptr;
    }

    bool ownbot(const gameplayer *d)
    {
        // The test for ownernum >= 0 keeps an unowned bot (-1) from matching a local player that
        // has no number yet (-1 as well).
        return d->bottype && d->ownernum >= 0 && localgameplayer && d->ownernum == localgameplayer->clientnum;
    }

    int numdynents() { return playerlist.length + monsterlist.length + movablelist.length; }

    // Subtracts each list's length in turn. With 2 players and 3 monsters, index 4 becomes 2 and
    // gives monsterlist[2]; index 5 becomes 3, then 0, and gives the first movable, if there is
    // one.
    dynent *dynentbyindex(int index)
    {
        if(index < 0) return nullptr;
        if(index < playerlist.length) return playerlist[index];
        index -= playerlist.length;
        if(index < monsterlist.length) return monsterlist[index];
        index -= monsterlist.length;
        return index < movablelist.length ? movablelist[index] : nullptr;
    }

    namespace
    {
        physobj *gridobject(int index) { return dynentbyindex(index); }

        void standson(physobj &obj, physobj &under)
        {
            // The cast holds because gridobject gives the grid nothing but dynents.
            dynent &other = static_cast<dynent &>(under);
            if(obj.kind == physmonster) static_cast<monsterent &>(obj).standon(other);
            else if(obj.kind == physmovable) static_cast<movableent &>(obj).standon(other);
        }

        // The physics' object grid walks the game's bodies in this order and
        // tells monsters and movables what they stand on.
        bool gridhooked = (dynobjgame = {gridobject, standson}, true);
    }

    void clientdisconnected(int cn, bool notify)
    {
        if(!playersbynum.inrange(cn)) return;
        // A later player given this number is somebody else.
        ignorelist.removevalue(cn);
        gameplayer *d = playersbynum[cn];
        if(!d) return;
        // Printed while the record is still listed and whole, since colorname reads its name and
        // number.
        if(notify && d->name[0]) conprintf(conmsginfo, "\f4leave:\f7 %s", colorname(d));
        // Projectiles and bouncers keep a pointer to their owner, so they must go before the
        // record is freed.
        removeshotsby(*d);
        removetrackedparticles(d);
        removetrackeddynlights(d);
        if(activeclientmode) activeclientmode->onplayerremoved(d);
        playerlist.removevalue(d);
        delete d;
        // The slot is emptied, not removed, so the other client numbers keep their places and
        // clearclients can go on counting up.
        playersbynum[cn] = nullptr;
        // No grid cell may still name the freed record.
        cleardynobjgrid();
    }

    void clearclients(bool notify)
    {
        for(int cn = 0; cn < playersbynum.length; cn++)
            if(playersbynum[cn]) clientdisconnected(cn, notify);
    }

    bool duplicatename(const gameplayer *d, const char *name, const char *alt)
    {
        if(!name) name = d->name;
        // An alternative name stands for the local player's own, so somebody else using it counts
        // as a duplicate.
        if(alt && d != localgameplayer && !strcmp(name, alt)) return true;
        for(const gameplayer *o : playerlist)
            if(o != d && !strcmp(name, o->name)) return true;
        return false;
    }

    namespace
    {
        fixedstring namebufs[3];
        int namebufnext = 0;

        char *nextnamebuf()
        {
            char *buf = namebufs[namebufnext];
            // Up to three names can be used in one message; a fourth call overwrites the first.
            namebufnext = (namebufnext + 1) % 3;
            return buf;
        }
    }

    const char *colorname(const gameplayer *d, const char *name, const char *prefix, const char *suffix, const char *alt)
    {
        if(!name) name = alt && d == localgameplayer ? alt : d->name;
        if(!prefix) prefix = "";
        if(!suffix) suffix = "";
        char *buf = nextnamebuf();
        // For number 3, a human called bob shows as bob when the name is unique and as bob (3)
        // when it is shared; a bot shows as bob [3] either way.
        if(!name[0] || duplicatename(d, name, alt) || d->bottype)
            formatfixed(buf, d->bottype ? "%s%s \fs\f5[%d]\fr%s" : "%s%s \fs\f5(%d)\fr%s", prefix, name, d->clientnum, suffix);
        else if(prefix[0] || suffix[0]) formatfixed(buf, "%s%s%s", prefix, name, suffix);
        else copybounded(buf, name);
        return buf;
    }

    const char *teamcolorname(const gameplayer *d, const char *alt)
    {
        if(!teamcolortext || !m_teammode(activemode) || d->state == statespectator) return colorname(d, nullptr, "", "", alt);
        // Teams are compared by name, so the local player gets the own-team colour too.
        bool own = localgameplayer && !strcmp(d->team, localgameplayer->team);
        return colorname(d, nullptr, own ? "\fs\f1" : "\fs\f3", "\fr", alt);
    }
}
