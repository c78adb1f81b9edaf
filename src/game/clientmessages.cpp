// The client's message handler: the dispatch loop over a message packet,
// the nested blocks of the other clients, and the messages of the
// connection and its players.
#include "game/session.h"

#include <cstring>

#include <enet/enet.h>

#include "edit/editmode.h"
#include "effects/particles/particles.h"
#include "game/authkeys.h"
#include "game/bots.h"
#include "game/chat.h"
#include "game/editing.h"
#include "game/gamemessages.h"
#include "game/life.h"
#include "game/messagequeue.h"
#include "game/playermodels.h"
#include "game/players.h"
#include "game/scoreboard.h"
#include "game/positions.h"
#include "game/spectating.h"
#include "game/tables.h"
#include "net/client.h"
#include "net/messages.h"
#include "render/camera.h"
#include "script/script.h"
#include "shared/charset.h"
#include "shared/crypto.h"
#include "shared/packing.h"
#include "shell/clock.h"
#include "shell/sound.h"
#include "ui/console.h"
#include "ui/menus.h"

namespace game
{
    void setconnected();
    int leavecount();

    namespace
    {
        // maxtextlength is one less than the buffer size, leaving room for the terminator.
        enum { maxnamelength = 15, maxteamlength = 4, maxtextlength = messagebufsize - 1 };

        // Strings are read here whole before they are cut to their fields.
        char textbuf[messagebufsize];

        // Types only clients send, and 0; any of them from the server is a
        // protocol error.
        bool clientonlytype(int type)
        {
            // The scan compares whole ints, so a type outside the range of a byte matches nothing;
            // handlemessages checks the upper bound separately.
            static const unsigned char types[] = {0,  4,  8,  9,  10, 16, 23, 26, 28, 29, 30, 34, 54, 55, 59, 60, 63,
                                                  71, 73, 74, 76, 77, 78, 83, 89, 90, 92, 96, 97, 99, 100, 101, 102, 103, 106};
            for(unsigned char t : types)
                if(t == type) return true;
            return false;
        }

        // A name or team from the server: printable characters only, each
        // colour code dropped with the character after it.
        void filtername(char *dst, const char *src, size_t len, const char *empty)
        {
            sanitizetext(dst, src, false, false, len);
            // Passing null for empty lets the result stay empty, which the callers use for teams;
            // names get a fallback instead.
            if(!dst[0] && empty) copybounded(dst, empty, len + 1);
        }

        // Chat: other white space becomes blanks.
        void filterchat(char *dst, const char *src) { sanitizetext(dst, src, true, true, maxtextlength); }

        // A server's own text may colour itself: colour codes (a form feed
        // and a digit, "s" or "r") stay, every other control character goes.
        void filtercoloured(char *dst, const char *src, size_t len)
        {
            // n counts the bytes written. dst needs len + 1 bytes, since the terminator may land
            // at dst[len].
            size_t n = 0;
            for(const uchar *s = reinterpret_cast<const uchar *>(src); *s && n < len; s++)
            {
                if(*s == '\f')
                {
                    uchar c = s[1];
                    // A form feed at the very end has the terminator as its next character;
                    // stepping over that would run past the string.
                    if(!c) break;
                    s++;
                    // The pair is written whole or not at all: with len 10 and n 9 it is dropped
                    // rather than leaving a lone form feed. An unknown code is dropped along with
                    // its form feed.
                    if(((c >= '0' && c <= '9') || c == 's' || c == 'r') && n + 2 <= len)
                    {
                        dst[n++] = '\f';
                        dst[n++] = char(c);
                    }
                    continue;
                }
                if(ischarprint(*s)) dst[n++] = char(*s);
                else if(ischarspace(*s)) dst[n++] = ' ';
            }
            dst[n] = '\0';
        }

        // The record for a client number from the server: the local player
        // for its own number, else the remote record, created when new.
        gameplayer *newclient(int cn)
        {
            // The test for cn >= 0 matters while the local player has no number yet: a negative
            // number from the server must not match it.
            if(cn >= 0 && cn == localgameplayer->clientnum) return localgameplayer;
            return clientslot(cn);
        }

        // Unlike newclient this creates nothing, so an unknown number gives null and the callers
        // have to test for it.
        gameplayer *getclient(int cn)
        {
            if(cn >= 0 && cn == localgameplayer->clientnum) return localgameplayer;
            return playerbynum(cn);
        }

        bool singleplayermode() { return (activemodeflags() & (modeflagdmsp | modeflagclassicsp)) != 0; }

        // Hooks such as demostart are optional, so a name that is not defined is passed over
        // silently.
        void runaliasifexists(const char *name)
        {
            if(identexists(name)) runscript(name);
        }

        const char *mastermodename(int mode)
        {
            static const char *const names[] = {"auth", "open", "veto", "locked", "private", "password"};
            // The names are shifted by one because modes begin at -1: -1 is "auth", 0 is "open"
            // and 4 is "password".
            return mode >= -1 && mode <= 4 ? names[mode + 1] : "unknown";
        }

        void stopfollowing()
        {
            if(following < 0) return;
            following = -1;
            coninfo("follow off");
        }

        // A chat line rises above a living speaker's head.
        void chatparticle(const gameplayer *d, const char *text, int colour)
        {
            if(d->state == statedead || d->state == statespectator) return;
            vec3f pos = d->pos;
            pos.z += d->headroom + 4;
            particletextcopy(pos, text, 2000, colour, 4.0f, -8);
        }

        void serverinfo(bytebuf &p)
        {
            // Separate declarators are initialised from left to right, so the reads follow the
            // order on the wire. As arguments of a single call their order would not be
            // guaranteed.
            int mycn = p.unpackint(), protocol = p.unpackint();
            if(protocol != protocolversion)
            {
                conprintf(conmsgerror, "you are using a different game protocol (you: %d, server: %d)", int(protocolversion),
                          protocol);
                closeconnection(false, true);
                return;
            }
            sessionid = p.unpackint();
            // Own number, session and announced domain are all stored before sendintro runs, and a
            // protocol mismatch returns before any of them is touched.
            localgameplayer->clientnum = mycn;
            if(p.unpackint() > 0) coninfo("this server is password protected");
            unpackstring(textbuf, p);
            // textbuf is shared by the readers here, so each string must be filtered into its own
            // place before the next one is unpacked.
            sanitizetext(servdesc, textbuf, true, true, sizeof(servdesc) - 1);
            unpackstring(textbuf, p);
            sanitizetext(servauth, textbuf, false, false, sizeof(servauth) - 1);
            sendintro();
        }

        void initclient(bytebuf &p)
        {
            int cn = p.unpackint();
            fixedstring name, team;
            unpackstring(textbuf, p);
            filtername(name, textbuf, maxnamelength, "unnamed");
            unpackstring(textbuf, p);
            filtername(team, textbuf, maxteamlength, nullptr);
            int model = p.unpackint();
            // The record is fetched after all fields have been read, so giving up here leaves the
            // buffer at the next message.
            gameplayer *d = clientslot(cn);
            if(!d) return;
            // An empty name marks a record that has not been introduced yet. filtername supplies
            // "unnamed", so a later message for the same player is taken as a rename, not a second
            // join.
            if(d->name[0])
            {
                if(strcmp(d->name, name) && !isignored(cn))
                    coninfo("%s is now known as %s", colorname(d), colorname(d, name));
            }
            else
            {
                conprintf(conmsginfo, "\f0join:\f7 %s", colorname(d, name));
                // The newcomer has not seen the clipboard.
                if(clipboardunsent >= 0) clipboardunsent++;
            }
            // Copied after the notices, because colorname(d) has to show the old name in them.
            copybounded(d->name, name);
            copybounded(d->team, team);
            d->playermodelindex = model;
        }

        void switchname(gameplayer *d, bytebuf &p)
        {
            // Read before the null test, so that the string is consumed even when there is no
            // player to rename.
            unpackstring(textbuf, p);
            if(!d) return;
            fixedstring name;
            filtername(name, textbuf, maxnamelength, "unnamed");
            if(strcmp(name, d->name) && !isignored(d->clientnum))
                coninfo("%s is now known as %s", colorname(d), colorname(d, name));
            copybounded(d->name, name);
        }

        void initbot(bytebuf &p)
        {
            int cn = p.unpackint(), owner = p.unpackint(), type = p.unpackint(), skill = p.unpackint(),
                model = p.unpackint();
            fixedstring name, team;
            unpackstring(textbuf, p);
            filtername(name, textbuf, maxnamelength, "unnamed");
            unpackstring(textbuf, p);
            filtername(team, textbuf, maxteamlength, nullptr);
            // Only bot numbers, hosted by nobody or by a known client.
            if(p.overread() || cn < 128 || cn > 255 || (owner != -1 && (owner < 0 || !playerbynum(owner)))) return;
            gameplayer *d = clientslot(cn);
            if(!d) return;
            assignbot(d, owner, type, skill, model, name, team);
        }

        void privileges(bytebuf &p)
        {
            int mode = p.unpackint();
            // The message lists the holders of privileges, so everyone is reset first; a player
            // missing from the list thereby loses its privilege.
            for(gameplayer *d : playerlist) d->privilege = 0;
            for(;;)
            {
                int cn = p.unpackint();
                // A negative number ends the list. The overread test ends it too when the data
                // stops before that mark.
                if(cn < 0 || p.overread()) break;
                int privilege = p.unpackint();
                if(gameplayer *d = newclient(cn)) d->privilege = privilege;
            }
            if(mode != curmastermode)
            {
                curmastermode = mode;
                coninfo("mastermode is %s (%d)", mastermodename(mode), mode);
            }
        }

        void spectator(bytebuf &p)
        {
            int cn = p.unpackint(), on = p.unpackint();
            gameplayer *local = localgameplayer;
            // An unprivileged player sent to spectate on a remote server drops its pending item
            // list.
            if(on && cn == local->clientnum && isremote() && !local->privilege) senditemspending = false;
            gameplayer *d = newclient(cn);
            if(!d) return;
            if(on)
            {
                if(d == local)
                {
                    if(editmode) switcheditmode(true);
                    // This needs the previous state, which is why d->state is set only after the
                    // local clean-up.
                    if(d->state == statedead) hidescoreboard();
                    disablezoom();
                }
                d->state = statespectator;
            }
            else if(d->state == statespectator)
            {
                if(d == local) stopfollowing();
                // Leaving spectating does not bring the player straight to life: it goes through
                // markdead first.
                markdead(d, true);
            }
        }

        void setteam(bytebuf &p)
        {
            int cn = p.unpackint();
            unpackstring(textbuf, p);
            int reason = p.unpackint();
            gameplayer *d = getclient(cn);
            if(!d) return;
            filtername(d->team, textbuf, maxteamlength, nullptr);
            // Any other reason changes the team without a notice.
            if(reason == 0) coninfo("%s switched to team %s", colorname(d), d->team);
            else if(reason == 1) coninfo("%s forced to team %s", colorname(d), d->team);
        }

        void demolist(bytebuf &p)
        {
            int count = p.unpackint();
            if(count <= 0)
            {
                coninfo("no demos available");
                return;
            }
            // The count is only a bound: each description must be present (a
            // string read at the very end gives no error, so the end is
            // tested first).
            for(int i = 0; i < count && p.remaining() > 0; i++)
            {
                unpackstring(textbuf, p);
                if(p.overread()) break;
                fixedstring desc;
                sanitizetext(desc, textbuf, true, true, sizeof(desc) - 1);
                coninfo("%d. %s", i + 1, desc);
            }
        }

        void demoplaybackstate(messagecontext &c, bytebuf &p)
        {
            bool on = p.unpackint() != 0;
            if(on) localgameplayer->state = statespectator;
            else clearclients(true);
            // clearclients may have removed the record that c.d points to, so the sender is looked
            // up afresh for the rest of the buffer.
            c.d = c.sender >= 0 ? getclient(c.sender) : nullptr;
            demoplayback = on;
            localgameplayer->clientnum = p.unpackint();
            ispaused = false;
            runaliasifexists(on ? "demostart" : "demoend");
        }

        // The speaker is named inside the message, unlike msgtext, which relies on the player of
        // the surrounding block.
        void teamtext(bytebuf &p)
        {
            int cn = p.unpackint();
            unpackstring(textbuf, p);
            gameplayer *d = getclient(cn);
            if(!d || isignored(d->clientnum)) return;
            char text[messagebufsize];
            filterchat(text, textbuf);
            chatparticle(d, text, 0x6496FF);
            conprintf(conmsgteamchat, "\fs\f8[team]\fr %s: \f8%s", chatname(d), text);
        }

        void requestauth(bytebuf &p)
        {
            unpackstring(textbuf, p);
            fixedstring domain;
            sanitizetext(domain, textbuf, false, false, sizeof(domain) - 1);
            // Only the domain the server announced: any other would tell the
            // server which names this player holds keys under.
            if(!autoauth || !domain[0] || strcmp(domain, servauth)) return;
            authkey *key = findauthkey(domain);
            if(!key) return;
            // At least 1, because authchallenge reads 0 as no attempt made and gamemillis can
            // still be 0.
            key->lastauth = maximum(gamemillis, 1);
            composemessage(msgauthtry, "rss", key->domain, key->name);
            coninfo("server requested authkey \"%s\"", domain);
        }

        void authchallenge(bytebuf &p)
        {
            unpackstring(textbuf, p);
            fixedstring domain;
            // The domain is copied out here because textbuf is about to receive the challenge.
            sanitizetext(domain, textbuf, false, false, sizeof(domain) - 1);
            int id = p.unpackint();
            unpackstring(textbuf, p);
            authkey *key = findauthkey(domain);
            // An answer is given only to a login this client tried within the last minute. After
            // an attempt at 5000, a challenge at 64999 is answered and one at 65000 is not.
            if(!key || !key->lastauth || gamemillis - key->lastauth >= 60000) return;
            growarray<char> answer;
            if(!solvechallenge(key->privkey, textbuf, answer)) return;
            // The answer is sent at once in a reliable packet of its own, not through
            // composemessage.
            packetwriter q(messagebufsize, ENET_PACKET_FLAG_RELIABLE);
            if(!q.packet) return;
            q.packint(msgauthanswer);
            q.packstring(key->domain);
            q.packint(id);
            q.packstring(answer.buf);
            sendpackettoserver(q.finishpacket(), channelmessages);
        }

        void pausegame(const messagecontext &c, bytebuf &p)
        {
            bool paused = p.unpackint() > 0;
            int cn = p.unpackint();
            // A pause recorded in a demo is reported but does not pause the viewer's own game.
            if(!c.demo)
            {
                ispaused = paused;
                // Held fire is released on pausing and on resuming alike, so a button pressed
                // before the change does not go on firing.
                localgameplayer->attacking = localgameplayer->attackclicked = false;
            }
            const char *what = paused ? "paused" : "resumed";
            if(gameplayer *d = getclient(cn)) coninfo("%s %s the game", colorname(d), what);
            else coninfo("game is %s", what);
        }

        void setgamespeed(const messagecontext &c, bytebuf &p)
        {
            // The speed is held to 10..1000, so 5 from the server becomes 10.
            int speed = clampvalue(p.unpackint(), 10, 1000), cn = p.unpackint();
            if(!c.demo) gamespeed = speed;
            // The new speed is already in force here; slow motion in single player only suppresses
            // the notice.
            if(singleplayermode() && slowmosp) return;
            if(gameplayer *d = getclient(cn)) coninfo("%s set gamespeed to %d", colorname(d), speed);
            else coninfo("gamespeed is %d", speed);
        }

        // One message of this part; false ends the buffer.
        bool handlemessage(int type, messagecontext &c, bytebuf &p)
        {
            gameplayer *d = c.d;
            switch(type)
            {
                case msgserverinfo: serverinfo(p); return true;
                case msgwelcome:
                    setconnected();
                    closeserversmenu();
                    return true;
                case msginitclient: initclient(p); return true;
                case msgtext:
                {
                    // Chat without a known speaker cannot be attributed, and since its text has
                    // not been read yet, the rest of the buffer is given up.
                    if(!d) return false;
                    unpackstring(textbuf, p);
                    // Checked after the string is read, so that ignoring a player does not disturb
                    // the messages that follow.
                    if(isignored(d->clientnum)) return true;
                    char text[messagebufsize];
                    filterchat(text, textbuf);
                    chatparticle(d, text, 0x32FF64);
                    conprintf(conmsgchat, "%s:\f0 %s", chatname(d), text);
                    return true;
                }
                case msgsound:
                {
                    if(!d) return false;
                    int n = p.unpackint();
                    // Relayed from any client: only sounds this client has.
                    if(n >= 0 && n < gamesounds.configs.length) playsound(n, &d->pos);
                    return true;
                }
                case msgclientleft:
                    clientdisconnected(p.unpackint());
                    // The client that left may be the sender of this very block, so the old
                    // pointer must not be used again.
                    c.d = c.sender >= 0 ? getclient(c.sender) : nullptr;
                    return true;
                case msgpong:
                {
                    // The echoed stamp is the server's to mangle: a round trip
                    // outside 0..a minute counts as a minute.
                    gameplayer *local = localgameplayer;
                    // Subtracting in long long keeps an extreme stamp from overflowing an int
                    // before the clamp takes effect.
                    long long trip = clampvalue((long long)totalmillis - p.unpackint(), 0LL, 60000LL);
                    // A running average in which the new trip weighs one sixth: a ping of 60 and a
                    // trip of 120 give (300 + 120) / 6 = 70.
                    local->ping = int((local->ping * 5LL + trip) / 6);
                    composemessage(msgclientping, "i", local->ping);
                    return true;
                }
                case msgclientping:
                    if(!d) return false;
                    d->ping = p.unpackint();
                    return true;
                case msgservertext:
                {
                    unpackstring(textbuf, p);
                    char text[messagebufsize];
                    filtercoloured(text, textbuf, maxtextlength);
                    coninfo("%s", text);
                    return true;
                }
                case msgmastermode:
                    curmastermode = p.unpackint();
                    coninfo("mastermode is %s (%d)", mastermodename(curmastermode), curmastermode);
                    return true;
                case msgprivileges: privileges(p); return true;
                case msgspectator: spectator(p); return true;
                case msgsetteam: setteam(p); return true;
                case msgdemolist: demolist(p); return true;
                case msgdemoplayback: demoplaybackstate(c, p); return true;
                case msgteamtext: teamtext(p); return true;
                case msgfromclient:
                {
                    int cn = p.unpackint();
                    int length = p.unpackuint();
                    // The stated length is cut to what the packet still holds, and a value that
                    // turned negative as an int becomes 0, so the block cannot reach past the
                    // buffer.
                    int n = clampvalue(length, 0, p.remaining());
                    bytebuf block(p.data + p.position, n);
                    // The outer position passes the whole block before it is handled. Whatever the
                    // inner loop leaves unread then cannot shift the outer messages.
                    p.position += n;
                    handlemessages(cn, getclient(cn), block);
                    return true;
                }
                case msgrequestauth: requestauth(p); return true;
                case msgauthchallenge: authchallenge(p); return true;
                case msgpausegame: pausegame(c, p); return true;
                case msggamespeed: setgamespeed(c, p); return true;
                case msginitbot: initbot(p); return true;
                case msgswitchname: switchname(d, p); return true;
                case msgswitchmodel:
                {
                    int model = p.unpackint();
                    if(d)
                    {
                        d->playermodelindex = model;
                        // The ragdoll belongs to the previous model, so it goes when the model
                        // changes.
                        deleteragdoll(d);
                    }
                    return true;
                }
                // Has no effect in this client, but the string must be consumed to reach the next
                // message.
                case msgservcmd: unpackstring(textbuf, p); return true;
                // Holds for the rest of this buffer, where pausegame and setgamespeed consult it.
                case msgdemopacket: c.demo = true; return true;
            }
            return handlegamemessage(type, c, p);
        }
    }

    void handlemessages(int sender, gameplayer *d, bytebuf &p)
    {
        // Nothing is applied before the local player exists (start-up).
        if(!localgameplayer) return;
        messagecontext c = {sender, d, false, false};
        // Once the connection has ended nothing further of it applies.
        int leaves = leavecount();
        while(p.remaining() > 0 && leavecount() == leaves)
        {
            int type = p.unpackint();
            // A block never holds another: the server does not nest them, and
            // nesting without end would only exhaust the stack.
            bool nested = sender >= 0 && type == msgfromclient;
            if(type <= 0 || type >= nummessagetypes || clientonlytype(type) || nested)
            {
                // Messages carry no common length field, so an unusable type leaves no way to find
                // the next message and the rest is dropped.
                illegalnetmessage("type", sender < 0);
                return;
            }
            if(!handlemessage(type, c, p)) return;
        }
    }

    void receivepacket(int channel, bytebuf &p, int packetflags)
    {
        if(packetflags & ENET_PACKET_FLAG_UNSEQUENCED) return;
        switch(channel)
        {
            case channelpositions: handlepositions(p); break;
            // Sender -1 with no player marks the server's own level; blocks of other clients come
            // in through msgfromclient with their number.
            case channelmessages: handlemessages(-1, nullptr, p); break;
            case channelfiles: storereceivedfile(p); break;
            default: break;
        }
    }
}
