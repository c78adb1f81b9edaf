// Joining, the welcome packet, saved scores, spawn states, spectators and
// leaving.
#include "net/joining.h"

#include <cstdio>
#include <cstring>

#include <enet/enet.h>

#include "game/modeinterface.h"
#include "game/tables.h"
#include "net/auth.h"
#include "net/bots.h"
#include "net/damage.h"
#include "net/demos.h"
#include "net/gameevents.h"
#include "net/gameserver.h"
#include "net/mapstore.h"
#include "net/messages.h"
#include "net/privileges.h"
#include "net/worldstate.h"
#include "net/server.h"
#include "net/serverlog.h"
#include "net/servplayer.h"
#include "physics/physics.h"
#include "script/script.h"
#include "shared/packing.h"
#include "shared/strings.h"
#include "shared/tiger.h"
#include "shell/clock.h"

// Takes a client from its first connection to its departure. clientconnect or localconnect fills
// in the record and queues it, parseconnecting judges what it sends, and onclientjoined moves it
// among the players and sends it the game state. Spawning is an exchange: the server sends a life
// numbered by lifeseq and marks it pending in spawnsent, and confirmspawn accepts the reply that
// names that life. Playtime is brought up to gametime by addplaytime, which has to run before
// playtime is read or saved. onclientleft undoes the joining and files the scores that
// restorescore looks up on a later join.
SVAR(serverdesc, "");
SVAR(servermotd, "");
SVAR(serverpass, "");
SVAR(adminpass, "");
SVAR(serverauth, "");

namespace server
{
    char mapname[260] = "";
    growarray<savedscore> savedscores;

    namespace
    {
        // Failed password hashes of one address.
        struct passwordfailures
        {
            // The key failuresof searches by; an address has at most one entry.
            uint address = 0;
            int count = 0;
            int firstmillis = 0;   // start of the counting window
            int lockeduntil = 0;   // totalmillis until which attempts are ignored; 0 none
        };
        growarray<passwordfailures> failures;
        // Entries beyond this go oldest first, so the list cannot grow without end.
        const int maxfailureentries = 1024;

        // Linear search by address. With create false an unknown address gives null, so merely
        // asking about a lock adds no entry. With create true the result is never null, and the
        // counting window starts now. The pointer leads into the list, so use it before the list
        // changes again.
        passwordfailures *failuresof(uint address, bool create)
        {
            for(passwordfailures &f : failures)
                if(f.address == address) return &f;
            if(!create) return nullptr;
            // New entries are added at the end, so index 0 is the one created longest ago, even if
            // it was updated recently or is still locked.
            if(failures.length >= maxfailureentries) failures.remove(0);
            passwordfailures &f = failures.add();
            f.address = address;
            f.firstmillis = totalmillis;
            return &f;
        }

        // Bots do not count, so a server left with nothing but bots has zero humans; onclientleft
        // relies on that to detect an empty server.
        int joinedhumans()
        {
            int n = 0;
            for(const servplayer *ci : servplayers)
                if(ci->clientnumber >= 0 && !ci->isbot()) n++;
            return n;
        }

        // Removes the first match and keeps quiet when ci is not in the list.
        void removefrom(growarray<servplayer *> &list, servplayer *ci)
        {
            for(int i = 0; i < list.length; i++)
                if(list[i] == ci)
                {
                    list.remove(i);
                    return;
                }
        }

        // Copies at most 15 printable bytes plus the terminator, so dst needs room for 16. Reading
        // the bytes as unsigned keeps those from 0x80 up, which would compare as negative where
        // char is signed. "\f3Bob" becomes "Bob", and "\f3" alone leaves nothing and becomes
        // "unnamed".
        void filtername(char *dst, const char *src)
        {
            int n = 0;
            for(const uchar *s = reinterpret_cast<const uchar *>(src); *s && n < 15; s++)
            {
                if(*s == '\f')
                {
                    // The byte after '\f' belongs to the escape and goes with it. When '\f' is the
                    // last byte there is nothing to skip, and stepping further would carry the
                    // loop past the terminator.
                    if(s[1]) s++;
                    continue;
                }
                if(*s < 0x20 || *s == 0x7F) continue;
                dst[n++] = char(*s);
            }
            dst[n] = '\0';
            if(!n) copybounded(dst, "unnamed", 16);
        }

        // Must keep the same fields in the same order as lifefieldvalues: the welcome packet's
        // spawn state is written here, while sendspawnstate sends the same message type from that
        // array.
        void packlifefields(packetwriter &p, const servplayer *ci)
        {
            p.packint(ci->lifeseq);
            p.packint(ci->life.health);
            p.packint(ci->life.maxhealth);
            p.packint(ci->life.armour);
            p.packint(ci->life.armourtype);
            p.packint(ci->life.gunselect);
            for(int g = 1; g <= 6; g++) p.packint(ci->life.ammo[g]);
        }

        // Writes 12 values, six single fields and then ammo for guns 1 to 6, and returns that
        // count. Callers pass arrays of exactly 12 and split them at index 6, so a new field means
        // changing those arrays, their format strings and packlifefields together.
        int lifefieldvalues(const servplayer *ci, int *out)
        {
            int n = 0;
            out[n++] = ci->lifeseq;
            out[n++] = ci->life.health;
            out[n++] = ci->life.maxhealth;
            out[n++] = ci->life.armour;
            out[n++] = ci->life.armourtype;
            out[n++] = ci->life.gunselect;
            for(int g = 1; g <= 6; g++) out[n++] = ci->life.ammo[g];
            return n;
        }

        // Adds the stretch since playstart and moves playstart to now, so repeated calls never
        // count time twice. With playstart 10000 and gametime 25000 it adds 15000, and a second
        // call at once adds 0.
        void addplaytime(servplayer *ci)
        {
            ci->playtime += gametime - ci->playstart;
            ci->playstart = gametime;
        }

        bool ismultiplayermode() { return validmode(gamemode) && !modehas(gamemode, modeflaglocal); }
        bool maploaded() { return mapname[0] != '\0'; }
    }

    // Client number 3, session 77 and password "abc" hash the text "3 77 abc". Mixing in the
    // number and session ties the result to one connection, so the same password gives different
    // hashes for different clients. out is emptied first, so each failure path leaves an empty
    // string.
    void passwordhash(int cn, int sessionid, const char *password, char out[49])
    {
        char text[520];
        int n = snprintf(text, sizeof(text), "%d %d ", cn, sessionid);
        out[0] = '\0';
        if(n < 0 || n >= int(sizeof(text))) return;
        copybounded(text + n, password, sizeof(text) - size_t(n));
        if(!tigerhexhash(text, out)) out[0] = '\0';
    }

    bool checkpassword(const servplayer *ci, const char *password, const char *hash)
    {
        char want[49];
        passwordhash(ci->clientnumber, int(ci->sessionid), password, want);
        // Without the want[0] test, a failed hash, which is empty, would equal the empty hash of a
        // client that sent no password.
        return want[0] && !strcmp(want, hash);
    }

    bool passwordlocked(uint address)
    {
        const passwordfailures *f = failuresof(address, false);
        // Comparing the difference with zero, rather than the two times directly, asks whether the
        // end of the lock still lies ahead. An expired lock stays in the entry but no longer has
        // effect.
        return f && f->lockeduntil && totalmillis - f->lockeduntil < 0;
    }

    void clearpasswordfailures() { failures.setlength(0); }

    void notepasswordfailure(const servplayer *ci, const char *what)
    {
        uint address = getclientip(ci->clientnumber);
        passwordfailures *f = failuresof(address, true);
        // The window is fixed at its first failure and does not slide. Failures at 0, 10, 20, 30
        // and 59 seconds lock the address; if the fifth comes at 61 seconds instead, the count
        // restarts and stands at 1.
        if(totalmillis - f->firstmillis > passwordwindow)
        {
            f->count = 0;
            f->firstmillis = totalmillis;
        }
        f->count++;
        serverlog("client %d (%s) sent a wrong %s password (%d in a row)", ci->clientnumber,
                  getclienthostname(ci->clientnumber), what, f->count);
        if(f->count >= maxpasswordfailures)
        {
            // The maximum keeps the end time from being 0, which would read as no lock.
            f->lockeduntil = maximum(totalmillis + passwordlockout, 1);
            // Counting starts afresh after a lockout, so it takes another full set of failures to
            // lock the address again.
            f->count = 0;
            serverlog("ignoring password attempts from %s for %d minutes", getclienthostname(ci->clientnumber),
                      passwordlockout / 60000);
        }
    }

    // The order of the tests decides which reason a client is given: a banned address hears of the
    // ban before a wrong password. A failed hash is counted even when a ban then decides the
    // outcome.
    int checkconnect(servplayer *ci, const char *hash)
    {
        if(!ismultiplayermode()) return disconnectlocalmode;
        uint address = getclientip(ci->clientnumber);
        // A locked-out address's hashes are not looked at: they match nothing.
        bool locked = passwordlocked(address);
        bool adminmatch = !locked && adminpass[0] && checkpassword(ci, adminpass, hash);
        bool servermatch = !locked && serverpass[0] && checkpassword(ci, serverpass, hash);
        // With a server password set, any hash that matches neither password counts, an empty one
        // included. With only an admin password set, an empty hash means the client did not try
        // one, and it joins as an ordinary player. Attempts made during a lock are not counted, so
        // they do not prolong it.
        if(!locked && !adminmatch && !servermatch && (serverpass[0] || (adminpass[0] && hash[0])))
            notepasswordfailure(ci, serverpass[0] ? "server" : "admin");
        // The admin password lets its holder past bans and private mode; the
        // server password alone does not.
        if(!adminmatch)
        {
            if(isbanned(address)) return disconnectipbanned;
            if(mastermode >= 3 && !isallowedip(address)) return disconnectprivate;
        }
        // A server password settles the matter by itself: an admin match does not replace it, and
        // maxclients is not consulted. Without one, an admin match gets in even when the server is
        // full.
        if(serverpass[0]) return servermatch ? disconnectnone : disconnectpassword;
        if(adminmatch) return disconnectnone;
        if(joinedhumans() >= maxclients) return disconnectfull;
        return disconnectnone;
    }

    // The client needs its number and session id from here to compute the hash that checkpassword
    // expects. The flag tells it whether a server password is set without sending the password.
    void sendserverinfo(const servplayer *ci)
    {
        sendformatted(ci->clientnumber, channelmessages, "ri5ss", msgserverinfo, ci->clientnumber, int(protocolversion),
                      int(ci->sessionid), serverpass[0] ? 1 : 0, serverdesc, serverauth);
    }

    namespace
    {
        // Common start of remote and local connections. The record enters connectingplayers here,
        // so later refusals and timeouts find it there and onclientleft can take it out.
        servplayer *setuprecord(int n)
        {
            servplayer *ci = getclientrecord(n);
            if(!ci) return nullptr;
            // A human is its own host, so messages addressed to hostnumber, such as the spawn
            // state, reach the player itself; for a bot they go to the client that runs it.
            ci->clientnumber = ci->hostnumber = n;
            ci->connecttime = totalmillis;
            ci->sessionid = uint(newsessionid());
            connectingplayers.add(ci);
            return ci;
        }
    }

    int clientconnect(int n)
    {
        servplayer *ci = setuprecord(n);
        if(!ci) return disconnectnone;
        if(!ismultiplayermode()) return disconnectlocalmode;
        sendserverinfo(ci);
        return disconnectnone;
    }

    void localconnect(int n)
    {
        servplayer *ci = setuprecord(n);
        if(!ci) return;
        // Set before any packet is parsed, because parseconnecting lets a local client in without
        // calling checkconnect.
        ci->islocal = true;
        sendserverinfo(ci);
    }

    void clientdisconnect(int n)
    {
        if(modehas(gamemode, modeflagdemo)) stopdemoplayback();
        onclientleft(n);
    }

    void dropstaleconnects()
    {
        // Runs backwards because dropping a client can take its entry out of this list; going
        // forwards, the next entry would then slide into the freed place and be missed.
        for(int i = connectingplayers.length - 1; i >= 0; i--)
        {
            servplayer *ci = connectingplayers[i];
            if(totalmillis - ci->connecttime > 15000) dropclient(ci->clientnumber, disconnecttimeout);
        }
    }

    // Reads messages until the packet is used up, the client is dropped or it has to wait for
    // authentication. A packet that ends in the middle of a message is abandoned without dropping
    // the client.
    void parseconnecting(servplayer *ci, int channel, bytebuf &p)
    {
        // Position updates are ignored rather than treated as an error; other channels than the
        // message channel drop the client.
        if(channel == channelpositions) return;
        int cn = ci->clientnumber;
        if(channel != channelmessages)
        {
            dropclient(cn, disconnectmessageerror);
            return;
        }
        while(p.remaining() > 0)
        {
            int type = p.unpackint();
            if(p.overread()) return;
            if(type == msgping)
            {
                p.unpackint();
                continue;
            }
            // Accepted only while a refusal is being held, that is after startauth was called for
            // this client. At any other time the message falls through to the error below.
            if(type == msgauthanswer && !ci->joined && ci->pendingrefusal)
            {
                fixedstring domain, answer;
                unpackstring(domain, p);
                uint id = uint(p.unpackint());
                unpackstring(answer, p);
                if(p.overread()) return;
                if(!onauthanswer(ci, id, answer, domain))
                {
                    // A failed answer drops the client with the reason checkconnect gave first,
                    // such as a full server or a wrong password, and not with an authentication
                    // error.
                    dropclient(cn, ci->pendingrefusal);
                    return;
                }
                continue;
            }
            // Once joined by this packet's connect, nothing but pings may follow
            // in it (a second connect would join the client twice).
            if(ci->joined || type != msgconnect || ci->pendingrefusal)
            {
                dropclient(cn, disconnectmessageerror);
                return;
            }
            // The name is read into a large buffer and then cut down by filtername, so an overlong
            // or escape-filled name still yields a usable one.
            static char text[5000];
            fixedstring hash, domain, user;
            unpackstring(text, p);
            filtername(ci->name, text);
            ci->modelindex = p.unpackint();
            unpackstring(hash, p);
            unpackstring(domain, p);
            unpackstring(user, p);
            // Checked once all the fields are read and before any decision, so a truncated connect
            // neither joins the client nor counts as a wrong password.
            if(p.overread()) return;
            if(ci->islocal)
            {
                onclientjoined(ci);
                continue;
            }
            int reason = checkconnect(ci, hash);
            if(reason == disconnectnone)
            {
                onclientjoined(ci);
                continue;
            }
            // A client that authenticates for the server's own domain may
            // still come in; it waits with the refusal held.
            if(reason != disconnectlocalmode && serverauth[0] && !strcmp(serverauth, domain))
            {
                ci->pendingrefusal = reason;
                startauth(ci, user, domain);
                return;
            }
            dropclient(cn, reason);
            return;
        }
    }

    // Compares the human, non-spectating players of "good" and "evil" and returns the team a
    // newcomer should strengthen. ci itself is left out because onclientjoined has already added
    // it to servplayers. A complete tie, as on an empty server, gives "evil".
    const char *weakerteam(const servplayer *ci)
    {
        float strength[2] = {0, 0};
        int count[2] = {0, 0};
        for(servplayer *q : servplayers)
        {
            if(q == ci || q->isbot() || q->playstate == statespectator || !q->team[0]) continue;
            // Brings the playtime up to date first, since the strength below is a rating per unit
            // of time. This changes q, although the method looks like a pure query.
            addplaytime(q);
            int t = !strcmp(q->team, "good") ? 0 : !strcmp(q->team, "evil") ? 1 : -1;
            if(t < 0) continue;
            // The minimum of 1 avoids dividing by zero for a player who joined at this very
            // gametime.
            strength[t] += q->fragrating / maximum(q->playtime, 1);
            count[t]++;
        }
        bool good;
        // Modes with team scores balance head count first and use strength to break ties; the
        // others do the reverse. With 2 good against 3 evil, the first kind picks "good" however
        // strong those two are.
        if(activemode && activemode->hasteamscores())
            good = count[0] < count[1] || (count[0] == count[1] && strength[0] < strength[1]);
        else
            good = strength[0] < strength[1] || (strength[0] == strength[1] && count[0] < count[1]);
        return good ? "good" : "evil";
    }

    // False tells the callers to rotate to another map. Past the time limit, a finished match is
    // kept if ci is a plain spectator or someone else takes part or holds a privilege. Otherwise
    // ci would be alone on an ended match, so a new one should start.
    bool hasusablemap(const servplayer *ci)
    {
        if(modehas(gamemode, modeflagedit) && (servplayers.length || ci->islocal)) return true;
        if(!maploaded()) return false;
        if(!timedmatch() || gametime < timelimit) return true;
        if(ci->playstate == statespectator && !ci->privilege && !ci->islocal) return true;
        for(const servplayer *q : servplayers)
            if(q != ci && !q->isbot() && (q->playstate != statespectator || q->privilege || q->islocal)) return true;
        return false;
    }

    // Order matters here: the map is settled, then state and team are set, and then the welcome
    // packet reports them. Saved scores come after it because building the welcome hands out a
    // fresh life that restoring has to adjust.
    void onclientjoined(servplayer *ci)
    {
        if(modehas(gamemode, modeflagdemo)) stopdemoplayback();
        if(!hasusablemap(ci)) rotatemap(false);
        removefrom(connectingplayers, ci);
        servplayers.add(ci);
        ci->pendingrefusal = 0;
        ci->joined = true;
        // Kept nonzero even when the clock reads 0.
        ci->clipboardwanted = totalmillis ? totalmillis : 1;
        if(mastermode >= 2) ci->playstate = statespectator;
        ci->playstart = gametime;
        // The bound of 5 is four letters and the terminator, enough for "good" and "evil". Outside
        // team modes everybody gets "good".
        copybounded(ci->team, modehas(gamemode, modeflagteam) ? weakerteam(ci) : "good", 5);
        sendwelcome(ci);
        if(restorescore(ci)) broadcastplayerstate(ci);
        announceclient(ci);
        shouldstep = true;
        if(!ci->isbot()) botrefresh = true;
        if(modehas(gamemode, modeflagdemo)) startdemoplayback();
        if(servermotd[0]) sendformatted(ci->clientnumber, channelmessages, "ris", msgservertext, servermotd);
    }

    // Writes the game state as a run of messages, omitting those whose state is the ordinary one,
    // such as normal speed or no pause. Building it is not free of side effects: for a real client
    // it may start a new life or change the play state. A null ci leaves out the parts about the
    // receiving player.
    int buildwelcome(packetwriter &p, servplayer *ci)
    {
        p.packint(msgwelcome);
        p.packint(msgmapchange);
        p.packstring(mapname);
        p.packint(gamemode);
        p.packint(serveritems.length ? 0 : 1);
        if(!ci || (timedmatch() && maploaded()))
        {
            p.packint(msgtimeleft);
            // Whole seconds rounded down, but at least 1 while the match runs, because 0 says it
            // is over. With 500 ms left the division gives 0 and the client is sent 1.
            int left = gametime >= timelimit || intermission ? 0 : maximum((timelimit - gametime) / 1000, 1);
            p.packint(left);
        }
        if(serveritems.length)
        {
            p.packint(msgitemlist);
            for(int i = 0; i < serveritems.length; i++)
                if(serveritems[i].spawned)
                {
                    p.packint(i);
                    p.packint(serveritems[i].type);
                }
            // Closes the list of index and type pairs; item indices start at 0, so -1 cannot be
            // mistaken for one.
            p.packint(-1);
        }
        bool privileged = false;
        for(const servplayer *q : servplayers) privileged |= q->privilege > privnone;
        if(mastermode || privileged)
        {
            p.packint(msgprivileges);
            p.packint(mastermode);
            for(const servplayer *q : servplayers)
                if(q->privilege > privnone)
                {
                    p.packint(q->clientnumber);
                    p.packint(q->privilege);
                }
            p.packint(-1);
        }
        if(ispaused())
        {
            p.packint(msgpausegame);
            p.packint(1);
            p.packint(-1);
        }
        if(scaletime() != 100)
        {
            p.packint(msggamespeed);
            p.packint(scaletime());
            p.packint(-1);
        }
        if(modehas(gamemode, modeflagteam))
        {
            p.packint(msgteamscores);
            for(const teamscoreentry &e : teamscores)
                if(e.score)
                {
                    p.packstring(e.team);
                    p.packint(e.score);
                }
            p.packstring("");
        }
        if(ci)
        {
            p.packint(msgsetteam);
            p.packint(ci->clientnumber);
            p.packstring(ci->team);
            p.packint(-1);
        }
        bool wrotespectator = false;
        if(ci && (modehas(gamemode, modeflagdemo) || !modehas(gamemode, modeflaglocal)))
        {
            if(ci->playstate == statespectator)
            {
                p.packint(msgspectator);
                p.packint(ci->clientnumber);
                p.packint(1);
                // ci reads its spectator state from this packet, while players already in the game
                // learn it from a message of their own.
                sendformatted(-1, channelmessages, "ri3x", msgspectator, ci->clientnumber, 1, ci->clientnumber);
                wrotespectator = true;
            }
            else if(activemode && !activemode->mayspawn(ci, true))
            {
                ci->playstate = statedead;
                p.packint(msgforcedead);
                p.packint(ci->clientnumber);
                sendformatted(-1, channelmessages, "ri2x", msgforcedead, ci->clientnumber, ci->clientnumber);
            }
            else
            {
                startnewlife(ci);
                p.packint(msgspawnstate);
                p.packint(ci->clientnumber);
                packlifefields(p, ci);
                // Marks the life as sent, which confirmspawn requires before it accepts the
                // client's reply and which stops trytospawn from sending another meanwhile.
                ci->spawnsent = gametime;
            }
        }
        // Covers a spectator in a local mode, where the block above is skipped; the flag prevents
        // writing the message twice.
        if(ci && ci->playstate == statespectator && !wrotespectator)
        {
            p.packint(msgspectator);
            p.packint(ci->clientnumber);
            p.packint(1);
            sendformatted(-1, channelmessages, "ri3x", msgspectator, ci->clientnumber, 1, ci->clientnumber);
        }
        // The other players' states, left out when ci is alone. ci's own entry is skipped because
        // its state was written above.
        if(!ci || servplayers.length > 1)
        {
            p.packint(msgresume);
            for(const servplayer *q : servplayers)
            {
                if(q == ci) continue;
                p.packint(q->clientnumber);
                p.packint(q->playstate);
                p.packint(q->frags);
                p.packint(q->flags);
                p.packint(q->life.quadmillis);
                packlifefields(p, q);
            }
            p.packint(-1);
            writeclientinits(p, ci ? ci->clientnumber : -1);
        }
        if(activemode) activemode->writewelcomestate(ci, p, true);
        return channelmessages;
    }

    void sendwelcome(servplayer *ci)
    {
        packetwriter p(5000, ENET_PACKET_FLAG_RELIABLE);
        int chan = buildwelcome(p, ci);
        sendpackettoclients(ci->clientnumber, chan, p.finishpacket());
    }

    // A bot's entry also names its host, type and skill; a human's carries name, team and model.
    void writeclientinit(const servplayer *ci, packetwriter &p)
    {
        if(ci->isbot())
        {
            p.packint(msginitbot);
            p.packint(ci->clientnumber);
            p.packint(ci->hostnumber);
            p.packint(ci->bottype);
            p.packint(ci->skill);
            p.packint(ci->modelindex);
            p.packstring(ci->name);
            p.packstring(ci->team);
        }
        else
        {
            p.packint(msginitclient);
            p.packint(ci->clientnumber);
            p.packstring(ci->name);
            p.packstring(ci->team);
            p.packint(ci->modelindex);
        }
    }

    void writeclientinits(packetwriter &p, int skip)
    {
        for(const servplayer *q : servplayers)
            if(q->clientnumber != skip) writeclientinit(q, p);
    }

    void announceclient(const servplayer *ci)
    {
        packetwriter p(5000, ENET_PACKET_FLAG_RELIABLE);
        writeclientinit(ci, p);
        sendpackettoclients(-1, channelmessages, p.finishpacket(), ci->clientnumber);
    }

    void broadcastplayerstate(const servplayer *ci)
    {
        int fields[12];
        int n = lifefieldvalues(ci, fields);
        // Sends msgresume with a single player entry, in the order buildwelcome uses: number,
        // state, frags, flags, quad time, the 12 life fields, then -1 to end the list.
        sendformatted(-1, channelmessages, "ri3i9vi", msgresume, ci->clientnumber, ci->playstate, ci->frags, ci->flags,
                      ci->life.quadmillis, fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], n - 6,
                      fields + 6, -1);
    }

    void savedscore::save(const servplayer &ci)
    {
        maxhealth = ci.life.maxhealth;
        frags = ci.frags;
        flags = ci.flags;
        deaths = ci.deaths;
        teamkills = ci.teamkills;
        damagefired = ci.damagefired;
        damagedealt = ci.damagedealt;
        playtime = ci.playtime;
        fragrating = ci.fragrating;
    }

    void savedscore::restore(servplayer &ci) const
    {
        // Has to run before maxhealth is overwritten. A player at 100 of 100 with a saved maximum
        // of 150 becomes 150 of 150, while one at 60 of 100 keeps 60 health and gets the higher
        // maximum.
        if(ci.life.health == ci.life.maxhealth) ci.life.health = maxhealth;
        ci.life.maxhealth = maxhealth;
        ci.frags = frags;
        ci.flags = flags;
        ci.deaths = deaths;
        ci.teamkills = teamkills;
        ci.damagefired = damagefired;
        ci.damagedealt = damagedealt;
        ci.playtime = playtime;
        ci.fragrating = fragrating;
    }

    // With create false it looks for a score to restore, first among the players present and then
    // among the saved records; with create true it finds or adds the record to write. Returns null
    // for a remote client without a known address. The result points to shared storage, so use it
    // before the next call or change to savedscores.
    savedscore *findscore(servplayer *ci, bool create)
    {
        uint address = ci->islocal ? 0 : getclientip(ci->clientnumber);
        if(!address && !ci->islocal) return nullptr;
        if(!create)
        {
            // Someone of the same name and address may still be playing, for instance when a
            // client reconnects before its old connection is dropped. Its live scores are copied
            // into this one static record, which the next such call overwrites.
            static savedscore current;
            for(servplayer *q : servplayers)
                if(q != ci && !q->isbot() && getclientip(q->clientnumber) == address && !strcmp(q->name, ci->name))
                {
                    addplaytime(q);
                    current = savedscore();
                    current.address = address;
                    copybounded(current.name, q->name, sizeof(current.name));
                    current.save(*q);
                    return &current;
                }
        }
        int peraddress = 0, oldest = -1;
        for(int i = 0; i < savedscores.length; i++)
        {
            savedscore &s = savedscores[i];
            if(s.address != address) continue;
            if(!strcmp(s.name, ci->name)) return &s;
            // Records are appended, so the first one met for the address is the oldest. At 16
            // records it is removed to make room, and those of other addresses stay untouched.
            if(oldest < 0) oldest = i;
            peraddress++;
        }
        if(!create) return nullptr;
        // One address cannot fill the list with names of its choosing.
        if(peraddress >= maxsavedperaddress) savedscores.remove(oldest);
        savedscore &s = savedscores.add();
        s = savedscore();
        s.address = address;
        copybounded(s.name, ci->name, sizeof(s.name));
        return &s;
    }

    void savescore(servplayer *ci)
    {
        savedscore *s = findscore(ci, true);
        if(s) s->save(*ci);
    }

    bool restorescore(servplayer *ci)
    {
        const savedscore *s = findscore(ci, false);
        if(!s) return false;
        s->restore(*ci);
        return true;
    }

    void onclientleft(int n)
    {
        servplayer *ci = playerbynumber(n);
        if(!ci) return;
        // Pending authentications aimed at the leaving client are cleared, so they cannot act on a
        // later client that gets the same number.
        for(servplayer *q : servplayers)
            if(q->authkicktarget == n) q->clearauth(true);
        if(ci->joined)
        {
            if(ci->privilege) claimprivilege(ci, false, "", nullptr, nullptr, privnone, false, false);
            if(activemode) activemode->leaveplay(ci, true);
            // The last stretch of play has to be added before the scores are saved, or it would be
            // lost.
            addplaytime(ci);
            savescore(ci);
            sendformatted(-1, channelmessages, "ri2", msgclientleft, n);
            removefrom(servplayers, ci);
            ci->joined = false;
            shiftbotsof(ci);
            // Tested after the removal, since ci would otherwise still count itself as a human on
            // the server.
            if(!joinedhumans()) onserverempty();
            if(ci->islocal) checkpausegame();
        }
        else removefrom(connectingplayers, ci);
    }

    void startnewlife(servplayer *ci)
    {
        ci->life.givespawnkit(gamemode);
        // Counts from 0 to 127 and wraps, so 127 is followed by 0. The number lets confirmspawn
        // tell a reply for this life from one for an earlier life.
        ci->lifeseq = (ci->lifeseq + 1) & 127;
    }

    void sendspawnstate(servplayer *ci)
    {
        startnewlife(ci);
        int fields[12];
        int n = lifefieldvalues(ci, fields);
        sendformatted(ci->hostnumber, channelmessages, "rii7v", msgspawnstate, ci->clientnumber, fields[0], fields[1],
                      fields[2], fields[3], fields[4], fields[5], n - 6, fields + 6);
        ci->spawnsent = gametime;
    }

    // Answers a spawn request for a dead player that has no life pending; a repeated request is
    // ignored until the first is confirmed or reset. c and q differ when c asks for a bot it
    // hosts.
    void trytospawn(servplayer *c, servplayer *q)
    {
        if(q->playstate != statedead || q->spawnsent >= 0) return;
        if(activemode && !activemode->mayspawn(q, false)) return;
        // A client that never reported its map lacks it.
        if(!c->reportedmap[0] && !c->reportedcrc)
        {
            // Marks the map as answered for, so this branch runs once. The check may change play
            // states or move bots, so both are tested again before going on.
            c->reportedcrc = -1;
            checkmapcrcs(-1);
            if(q == c && c->playstate != statedead) return;
            if(q->isbot() && q->hostnumber != c->clientnumber) return;
        }
        if(q->flushuntil)
        {
            // Events still due from the old life are processed before freshlife and the new spawn
            // state replace what they refer to.
            flushevents(q, q->flushuntil);
            q->freshlife();
        }
        q->dropstaleevents();
        sendspawnstate(q);
    }

    void appendlifefields(growarray<uchar> &buf, const servplayer *ci)
    {
        int fields[12];
        int n = lifefieldvalues(ci, fields);
        for(int i = 0; i < n; i++) appendpackedint(buf, fields[i]);
    }

    // Completes a spawn. The reply must name the current lifeseq while a spawn is pending;
    // clearing spawnsent makes a duplicate reply harmless. A gun outside 0 to 6 is replaced by 0.
    void confirmspawn(servplayer *q, int lifeseq, int gun)
    {
        if(q->playstate != statealive && q->playstate != statedead && q->playstate != stateediting) return;
        if(lifeseq != q->lifeseq || q->spawnsent < 0) return;
        q->spawnsent = -1;
        q->playstate = statealive;
        q->life.gunselect = gun >= 0 && gun <= 6 ? gun : 0;
        q->overspeedtime = 0;
        if(activemode) activemode->onspawned(q);
        // With no remote clients there is nobody to relay the spawn to, so nothing is queued.
        if(q->islocal && !hasremoteclients()) return;
        appendpackedint(q->msgbuffer, msgspawn);
        appendlifefields(q->msgbuffer, q);
    }

    void forcespectator(servplayer *ci)
    {
        // The death is handled while the player still counts as alive, and leaveplay also runs
        // before the state changes to spectator.
        if(ci->playstate == statealive) killself(ci);
        if(activemode) activemode->leaveplay(ci, false);
        ci->playstate = statespectator;
        addplaytime(ci);
        sendformatted(-1, channelmessages, "ri3", msgspectator, ci->clientnumber, 1);
        // A spectator hosts bots only when local, or privileged with the map.
        if(!ci->islocal && (!ci->privilege || ci->mapwarned)) shiftbotsof(ci);
    }

    void leavespectator(servplayer *ci)
    {
        if(mustspectate(ci)) return;
        ci->playstate = statedead;
        ci->freshlife();
        // Restarts the stretch from now, so time spent watching since the last addplaytime is not
        // added to playtime.
        ci->playstart = gametime;
        sendformatted(-1, channelmessages, "ri3", msgspectator, ci->clientnumber, 0);
        if(!ci->isbot()) botrefresh = true;
        // The map check is repeated only for a client that has reported something; for one that
        // has not, trytospawn does it at the first spawn request.
        if(ci->reportedmap[0] || ci->reportedcrc) checkmapcrcs(-1);
        if(!hasusablemap(ci)) rotatemap(true);
    }
}
