// The game server's reader of client packets.
//
// A joined client's packet is read message by message: each type passes the
// message filter, then a case of its own below reads, checks and applies it,
// or the default path skips it by its size and relays it. The player the
// messages speak for (the speaker) starts as the sender and changes with
// `msgfrombot`. Every count and length read from the packet is checked
// against the bytes present before it is used.
#include "net/gameserver.h"

#include <cstring>

#include <enet/enet.h>

#include "game/modeinterface.h"
#include "game/positions.h"
#include "game/tables.h"
#include "net/auth.h"
#include "net/bots.h"
#include "net/damage.h"
#include "net/demos.h"
#include "net/gameevents.h"
#include "net/joining.h"
#include "net/mapstore.h"
#include "net/messages.h"
#include "net/privileges.h"
#include "net/server.h"
#include "net/serverlog.h"
#include "net/servplayer.h"
#include "net/worldstate.h"
#include "physics/physics.h"
#include "shared/charset.h"
#include "shared/packing.h"
#include "shell/clock.h"
#include "shell/serverwindow.h"
#include "world/entities.h"
#include "world/mapfile.h"

namespace server
{
    // Read by `msgaddbot` as the limit for masters and changed by `msgbotlimit`, which keeps it
    // within 0..32.
    extern int serverbotlimit;

    namespace
    {
        // One packet being read.
        struct packetread
        {
            // The one read position that the cases share. What a case leaves unread is taken as
            // the type of the next message.
            bytebuf &p;
            // May be null when the client number has no record. The cases then still read their
            // fields but must not act.
            servplayer *sender;
            // Null after `msgfrombot` named a player the sender may not speak for; what follows is
            // then read without acting for anyone until another `msgfrombot`.
            servplayer *speaker;
            int speakernumber;  // the speaker's, to find it again
            int start = 0;     // the current message's first byte
            bool dropped = false;

            // Marks the packet as finished as well as dropping the client. A caller must return at
            // once, and code that goes on after a helper that can drop has to test `dropped` or
            // the helper's result.
            void drop(int reason)
            {
                dropped = true;
                if(sender) dropclient(sender->clientnumber, reason);
            }
        };

        bool privileged(const servplayer *ci) { return hasprivilege(ci, privmaster); }
        // Spectators count as playing when they hold at least master privilege.
        bool playing(const servplayer *ci) { return ci->playstate != statespectator || privileged(ci); }
        // A client speaks for itself and for the bots it hosts. `q` may be null, but `s` must not
        // be when `q` is a player.
        bool speaksfor(const servplayer *s, const servplayer *q)
        {
            return q && (q == s || (q->isbot() && q->hostnumber == s->clientnumber));
        }
        // A local player's messages are worth buffering only when a demo or a remote client will
        // receive them.
        bool relaycondition(const servplayer *ci) { return !ci->islocal || demorecording() || hasremoteclients(); }

        // Appends bytes to a player's waiting messages; false when that would
        // pass the cap, which drops the sender.
        bool relaybytes(packetread &r, servplayer *into, const uchar *data, int length)
        {
            // Nothing to do counts as success: false is kept for the dropped sender, so a caller
            // can stop on it.
            if(!into || !relaycondition(into) || length <= 0) return true;
            // The message may fill the buffer exactly to the cap. When it would go beyond, the
            // sender is dropped even if the buffer belongs to one of its bots.
            if(into->msgbuffer.length + length > maxrelaybuffer)
            {
                r.drop(disconnectoverflow);
                return false;
            }
            into->msgbuffer.putbytes(data, length);
            return true;
        }
        // Copies the bytes from the message's type up to the read position, so it may be called
        // only once the last field has been read; an earlier call would relay a cut message.
        bool relaymessage(packetread &r, servplayer *into)
        {
            return relaybytes(r, into, r.p.data + r.start, r.p.position - r.start);
        }
        // The message's type followed by a string, as relayed after filtering.
        bool relaytext(packetread &r, servplayer *into, int type, const char *text)
        {
            // The text is packed anew because filtering may have changed it, so the bytes in the
            // packet are not what the others should get.
            growarray<uchar> b;
            appendpackedint(b, type);
            appendpackedstring(b, text);
            return relaybytes(r, into, b.buf, b.length);
        }

        void skipints(bytebuf &p, int n)
        {
            // Stopping at the first overread keeps a large `n` from spinning on an exhausted
            // packet.
            for(int i = 0; i < n && !p.overread(); i++) p.unpackint();
        }
        // Skips up to n bytes, never past the end.
        void skipbytes(bytebuf &p, int n) { p.position += clampvalue(n, 0, p.remaining()); }
        // Reads `count` records of `fields` ints each, stopping at the end.
        void skiprecords(bytebuf &p, int count, int fields)
        {
            // The count comes from the packet and may be huge, so the packet's end bounds the
            // loop. A count of 1000 with two records present stops after the second, without an
            // overread.
            for(int i = 0; i < count && !p.overread() && p.remaining() > 0; i++) skipints(p, fields);
        }

        // Hands a mode's message to that mode's reader, which acts only while
        // its mode is active and the sender plays (or is local or
        // privileged); false when the mode has no reader.
        bool routemodemessage(int kind, servplayer *s, int type, bytebuf &p)
        {
            // On false nothing has been read yet, and the caller has to skip the message's fields
            // itself.
            if(!modemessagereaders[kind]) return false;
            // The reader is called even when it may not act, since the message's bytes still have
            // to be read. A null `s` gives false here.
            bool act = s && activemode == servmodeobjects[kind] &&
                       (s->playstate != statespectator || s->islocal || privileged(s));
            modemessagereaders[kind](s, type, p, act);
            return true;
        }

        // Chat: printable characters, white space as blanks.
        void readchat(bytebuf &p, char *out)
        {
            // One static buffer serves all calls, which is fine on a single thread. `out` needs
            // room for 4999 characters and the terminating 0.
            static char text[5000];
            unpackstring(text, p);
            sanitizetext(out, text, true, true, 4999);
        }
        // Printable characters only, at most `len`.
        void readprintable(bytebuf &p, char *out, size_t len, bool keepspace = false)
        {
            // `len` leaves out the terminating 0, so `out` must be one byte larger: the team names
            // pass 4 with an array of 5, the player name 15 with one of 16.
            static char text[5000];
            unpackstring(text, p);
            sanitizetext(out, text, keepspace, false, len);
        }

        void texttoclient(const servplayer *ci, const char *text)
        {
            // A bot has no connection of its own, so its text goes to the client that hosts it.
            int to = ci->isbot() ? ci->hostnumber : ci->clientnumber;
            if(to >= 0) sendformatted(to, channelmessages, "ris", msgservertext, text);
        }

        // Turns a restriction setting into the privilege it asks for, so the demo, pause and speed
        // messages follow the server's settings instead of a fixed level.
        bool mayact(const servplayer *s, int restrict) { return hasprivilege(s, restrictlevel(restrict)); }

        void releaseclipboard(servplayer *ci)
        {
            // ENet packets are reference counted. The player holds one reference, so a packet
            // still queued for sending survives this call and only the last holder destroys it.
            if(ci->clipboardpacket && --ci->clipboardpacket->referenceCount == 0)
                enet_packet_destroy(ci->clipboardpacket);
            ci->clipboardpacket = nullptr;
        }

        // False leaves the player's team as it was. The mode's veto and the team's score entry
        // come first, because killing the player cannot be undone.
        bool switchteam(servplayer *ci, const char *team)
        {
            if(activemode && !activemode->mayswitchteam(ci, ci->team, team)) return false;
            if(!addteamscore(team)) return false;
            // An alive player dies before the team name changes, so the death is still handled
            // under the old team.
            if(ci->playstate == statealive) killself(ci);
            copybounded(ci->team, team, 5);
            return true;
        }

        // Takes a movement record for the sender or one of its bots. The record is read whole
        // before any check, so that a refused one still leaves the read position at the next
        // message.
        void readposition(packetread &r)
        {
            game::positionrecord rec;
            game::readpositionrecord(r.p, rec);
            servplayer *s = r.sender;
            if(!s || r.p.overread()) return;
            servplayer *q = playerbynumber(rec.cn);
            if(!speaksfor(s, q)) return;
            if(relaycondition(s) && (q->playstate == statealive || q->playstate == stateediting))
            {
                // Speed is checked only for remote clients outside the edit modes.
                if(!s->islocal && !m_edit(gamemode)) checkmovespeed(q, rec.vel);
                // A new record replaces the waiting one instead of joining it: only the latest
                // position matters to the others.
                q->posbuffer.setlength(0);
                q->posbuffer.putbytes(r.p.data + r.start, r.p.position - r.start);
            }
            bool clip = (rec.flags & 0x80) != 0;
            // The mode is given both the old and the new position, so this call has to come before
            // `lastpos` and `clipflag` are overwritten.
            if(activemode && q->playstate == statealive) activemode->onmoved(q, q->lastpos, q->clipflag, rec.pos, clip);
            q->lastpos = rec.pos;
            q->clipflag = clip;
        }

        void readitemlist(packetread &r)
        {
            servplayer *s = r.sender;
            // The list counts only while the server waits for one and the client has reported the
            // map the server runs. Otherwise the pairs are read and thrown away.
            bool take = s && playing(s) && waitingforitems && !strcmp(s->reportedmap, mapname);
            while(!r.p.overread())
            {
                int index = r.p.unpackint();
                // A negative index ends the list.
                if(index < 0 || r.p.overread()) break;
                // The list stops at an absurd index; what follows is read as messages.
                if(index >= 10000) break;
                int type = r.p.unpackint();
                if(take) prepareitem(index, type);
            }
            // The first list taken ends the wait, so later ones from other clients change nothing.
            if(take) waitingforitems = false;
        }

        // Switches the sender in or out of editing. A request that changes nothing, such as
        // leaving when not editing, is not relayed.
        void readeditmode(packetread &r)
        {
            int on = r.p.unpackint();
            servplayer *s = r.sender;
            if(!s || (!s->islocal && !m_edit(gamemode))) return;
            if(on && (s->playstate == statealive || s->playstate == statedead))
            {
                // The mode is told before the state changes, while the player still counts as
                // alive or dead.
                if(activemode) activemode->leaveplay(s, false);
                // Kept so that leaving the editor restores it: a player who entered dead comes
                // back dead.
                s->editprevstate = s->playstate;
                while(!s->events.empty()) delete s->events.pop();
                // The queued events are deleted and the projectile lists emptied, so shots from
                // before the switch cannot be played out or claimed later.
                s->rocketids.count = s->grenadeids.count = 0;
                s->playstate = stateediting;
            }
            else if(!on && s->playstate == stateediting)
            {
                if(activemode) activemode->enterplay(s);
                s->playstate = s->editprevstate;
            }
            else return;
            relaymessage(r, s);
        }

        // Relays an entity edit and keeps the server's item list in step. The reads add up to the
        // table's size of 11: the type, the index, 3 ints, the entity type and 5 more.
        void readeditent(packetread &r)
        {
            int index = r.p.unpackint();
            skipints(r.p, 3);
            int type = r.p.unpackint();
            skipints(r.p, 5);
            servplayer *s = r.sender;
            if(!s || s->playstate == statespectator || r.p.overread()) return;
            // False means the sender was just dropped, so the item list must not be touched on its
            // behalf.
            if(!relaymessage(r, s)) return;
            if(index < 0 || index > 9999) return;
            bool allowed = itemallowed(type);
            // An entity that is no item does not make the list grow; one already inside the list
            // is still updated, since it may have been an item before.
            if(index >= serveritems.length && !allowed) return;
            while(serveritems.length <= index) serveritems.add() = serveritem();
            serveritem &it = serveritems[index];
            // Must be read before the type is replaced: only an entity that turns into an item
            // gets the respawn time of 1, while an existing item keeps its state and timer.
            bool was = itemallowed(it.type);
            it.type = type;
            if(!allowed)
            {
                it.spawned = false;
                it.respawntime = 0;
            }
            else if(!was && !it.spawned) it.respawntime = 1;
        }

        // Edits with a block of raw bytes after their fixed part.
        void readeditblock(packetread &r, int type)
        {
            skipints(r.p, messagesize(type) - 1);
            // The block's length is two bytes, low byte first: 0x34 then 0x12 gives 0x1234, or
            // 4660. It is at most 65535 and cannot be negative.
            int lo = r.p.getbyte();
            int count = lo | (r.p.getbyte() << 8);
            if(r.p.overread()) return;
            // A block that claims more than the packet holds leaves no known start for the next
            // message, so the client is dropped.
            if(count > r.p.remaining())
            {
                r.drop(disconnectmessageerror);
                return;
            }
            r.p.position += count;
            if(r.sender && r.sender->playstate != statespectator) relaymessage(r, r.sender);
        }

        void readundo(packetread &r, int type)
        {
            // Declarations separated by commas run from left to right, so the reads follow the
            // packet's order. Moved into the arguments of one call they would have no fixed order.
            int unpacked = r.p.unpackint(), packed = r.p.unpackint();
            servplayer *s = r.sender;
            if(r.p.overread()) return;
            if(!s || s->playstate == statespectator || packed < 1 || packed > 65536 || unpacked < 1)
            {
                // `packed` may be negative or too large here; `skipbytes` clamps it to what is
                // left, so the position moves neither backwards nor past the end.
                skipbytes(r.p, packed);
                return;
            }
            if(packed > r.p.remaining())
            {
                r.drop(disconnectmessageerror);
                return;
            }
            const uchar *data = r.p.data + r.p.position;
            r.p.position += packed;
            // Sent at once to everyone but the sender, with the sender's number added after the
            // type, and so without going through `msgbuffer` and its cap.
            sendformatted(-1, channelmessages, "ri4mx", type, s->clientnumber, unpacked, packed, packed, data,
                          s->clientnumber);
        }

        // Stores the sender's copied blocks as a ready packet that a later paste sends out. The
        // old packet goes first, even when the new one is then refused.
        void readclipboard(packetread &r)
        {
            int unpacked = r.p.unpackint(), packed = r.p.unpackint();
            servplayer *s = r.sender;
            if(r.p.overread()) return;
            if(s) releaseclipboard(s);
            if(!s || s->playstate == statespectator)
            {
                skipbytes(r.p, packed);
                return;
            }
            bool valid = packed >= 1 && packed <= 65536 && unpacked >= 1;
            if(valid && packed > r.p.remaining())
            {
                r.drop(disconnectmessageerror);
                return;
            }
            if(!valid)
            {
                // The bytes are skipped by the claimed length before it is set to 0. The player
                // then gets a clipboard packet with no data, which replaces the earlier copy.
                skipbytes(r.p, packed);
                packed = unpacked = 0;
            }
            packetwriter q(16 + packed, ENET_PACKET_FLAG_RELIABLE);
            if(!q.packet) return;
            q.packint(msgclipboard);
            q.packint(s->clientnumber);
            q.packint(unpacked);
            q.packint(packed);
            q.putbytes(r.p.data + r.p.position, packed);
            r.p.position += packed;
            s->clipboardpacket = q.finishpacket();
            // A new ENet packet starts with no references. This one belongs to the player, so ENet
            // does not free the packet after sending it; `releaseclipboard` gives it back.
            s->clipboardpacket->referenceCount++;
        }

        void readspectator(packetread &r)
        {
            int cn = r.p.unpackint(), value = r.p.unpackint();
            servplayer *s = r.sender;
            if(!s || r.p.overread()) return;
            // Without privilege a client may move only itself, and in master mode 2 or above it
            // may not leave the spectators.
            if(!privileged(s) && (cn != s->clientnumber || (s->playstate == statespectator && mastermode >= 2))) return;
            servplayer *t = cn >= 0 && cn < botnumberbase ? getclientrecord(cn) : nullptr;
            if(!t || !t->joined) return;
            // A request for the state the player is already in falls through both tests and does
            // nothing.
            if(t->playstate == statespectator && !value) leavespectator(t);
            else if(t->playstate != statespectator && value) forcespectator(t);
        }

        // With its own number the sender claims or gives up privilege by the hash; with another
        // number it grants or takes it, which needs privilege of its own.
        void readsetmaster(packetread &r)
        {
            int cn = r.p.unpackint(), value = r.p.unpackint();
            static char hash[5000];
            unpackstring(hash, r.p);
            servplayer *s = r.sender;
            if(!s || r.p.overread()) return;
            if(cn == s->clientnumber)
            {
                claimprivilege(s, value != 0, hash, nullptr, nullptr, privmaster, false, false);
                return;
            }
            if(!privileged(s)) return;
            servplayer *t = cn >= 0 && cn < botnumberbase ? getclientrecord(cn) : nullptr;
            if(!t || !t->joined) return;
            // A remote master cannot touch someone of equal or higher privilege; the local player
            // can.
            if(!s->islocal && t->privilege >= s->privilege) return;
            // Granting is refused for a player who already holds a privilege, so the grant cannot
            // change an existing level.
            if(value && t->privilege) return;
            claimprivilege(t, value != 0, "", nullptr, nullptr, privmaster, true, false);
        }

        void readsetteam(packetread &r)
        {
            int cn = r.p.unpackint();
            char team[5];
            readprintable(r.p, team, 4);
            servplayer *s = r.sender;
            if(!s || r.p.overread() || !privileged(s) || !m_teammode(gamemode) || !team[0]) return;
            servplayer *t = playerbynumber(cn);
            if(!t || !t->joined || !strcmp(t->team, team)) return;
            // The mode may refuse the switch. The broadcast below sends `t->team` as it then
            // stands, so clients hear the real team in either case.
            switchteam(t, team);
            // Set only when a human moved, so that the bots are looked at again after the teams
            // changed.
            if(!t->isbot()) botrefresh = true;
            sendformatted(-1, channelmessages, "riisi", msgsetteam, t->clientnumber, t->team, 1);
        }

        void readswitchteam(packetread &r)
        {
            char team[5];
            readprintable(r.p, team, 4);
            servplayer *s = r.sender;
            if(!s || r.p.overread() || !m_teammode(gamemode) || !team[0] || !strcmp(team, s->team)) return;
            if(!switchteam(s, team)) return;
            if(!s->isbot()) botrefresh = true;
            // The last number tells how the change came about: 0 for a player's own switch, -1 for
            // a spectator's, and 1 in `readsetteam`, where a privileged client ordered it.
            sendformatted(-1, channelmessages, "riisi", msgsetteam, s->clientnumber, s->team,
                          s->playstate == statespectator ? -1 : 0);
        }

        void readteamtext(packetread &r)
        {
            static char text[5000];
            readchat(r.p, text);
            servplayer *s = r.sender, *p = r.speaker;
            if(!s || !p || r.p.overread()) return;
            // Spectators may not use team chat unless the sending client is privileged.
            if(p->playstate == statespectator && !privileged(s)) return;
            if(!m_teammode(gamemode) || !p->team[0]) return;
            // Goes directly to each human teammate who is not spectating; bots are left out, as is
            // the speaker.
            for(const servplayer *q : servplayers)
                if(q != p && !q->isbot() && q->playstate != statespectator && !strcmp(q->team, p->team))
                    sendformatted(q->clientnumber, channelmessages, "riis", msgteamtext, p->clientnumber, text);
            if(dedicatedserver) serverlog("%s <%s>: %s", displayname(p), p->team, text);
        }

        void readauthkick(packetread &r)
        {
            char domain[260], user[260];
            static char reason[5000];
            unpackstring(domain, r.p);
            unpackstring(user, r.p);
            int target = r.p.unpackint();
            readprintable(r.p, reason, 4999, true);
            servplayer *s = r.sender;
            if(!s || r.p.overread()) return;
            // The level the kick is made with: the one configured for this user when a domain is
            // named, else `privauth`. A negative result ends the request.
            int needed = domain[0] ? localuserprivilege(user, domain) : int(privauth);
            if(needed < 0) return;
            // A sender who already has that level needs no authentication, so the kick is tried at
            // once.
            if(s->islocal || s->privilege >= needed)
            {
                trykick(s, target, reason, user, domain, needed, false);
                return;
            }
            // The target is checked before the authentication starts, so none is begun for a kick
            // that its target's privilege already rules out.
            servplayer *t = target >= 0 && target < botnumberbase ? getclientrecord(target) : nullptr;
            if(!t || !t->joined || t == s || t->islocal || t->privilege > needed || t->privilege > privauth) return;
            if(!startauth(s, user, domain)) return;
            // Target and reason wait on the player while the authentication runs. The reason is an
            // owned copy, so the previous one is freed first.
            s->authkicktarget = target;
            deletearray(s->authkickreason);
            s->authkickreason = dupstring(reason);
        }

        // Records which map the client says it has loaded and its checksum. `readitemlist` relies
        // on this report before it takes a client's items.
        void readmapcrc(packetread &r)
        {
            static char name[5000];
            unpackstring(name, r.p);
            int crc = r.p.unpackint();
            servplayer *s = r.sender;
            if(!s || r.p.overread()) return;
            if(!strcmp(name, mapname))
            {
                copybounded(s->reportedmap, name);
                // When the server has no map name, an empty one matches it, and the checksum is
                // stored as 1 whatever was sent.
                s->reportedcrc = name[0] ? crc : 1;
                checkmapcrcs(-1);
            }
            else if(s->reportedmap[0])
            {
                // A report for another map cancels the earlier one, so an outdated checksum is not
                // compared with the current map's.
                s->reportedmap[0] = '\0';
                s->reportedcrc = 0;
            }
            else if(s->reportedcrc > 0) s->reportedcrc = 0;
        }

        // A message without a case of its own: skipped by its size and relayed.
        void readdefault(packetread &r, int type)
        {
            int size = messagesize(type);
            // Without a fixed size the message's end is unknown and the rest of the packet cannot
            // be read, so the client is dropped. A size of 2 leaves one int to skip.
            if(size <= 0)
            {
                r.drop(disconnectmessageerror);
                return;
            }
            skipints(r.p, size - 1);
            servplayer *s = r.sender;
            if(!s || r.p.overread()) return;
            // Needs no range check: a positive size means the type is in the catalogue.
            int cls = clientmsgclasses[type];
            // Edit messages belong to the client itself, even after a `msgfrombot`, so they go
            // into the sender's buffer and not the speaker's.
            if(cls == 2 || cls == 3)
            {
                if(s->playstate != statespectator) relaymessage(r, s);
                return;
            }
            // A spectating sender's own messages are not passed on, but those of a bot it hosts
            // are.
            if(r.speaker && !(r.speaker == s && s->playstate == statespectator)) relaymessage(r, r.speaker);
        }

        // One message after its type.
        void readmessage(packetread &r, int type)
        {
            bytebuf &p = r.p;
            servplayer *s = r.sender, *sp = r.speaker;
            // Each case reads its fields first and only then tests for a null player, an overread
            // or missing rights. A break before the last field would make the rest of the message
            // look like new ones.
            switch(type)
            {
                case msgposition: readposition(r); break;

                case msgtext:
                {
                    static char text[5000];
                    readchat(p, text);
                    if(!sp || p.overread()) break;
                    if(dedicatedserver) serverlog("%s: %s", displayname(sp), text);
                    relaytext(r, sp, msgtext, text);
                    break;
                }

                case msgfire: receivefire(p, sp); break;
                case msgexplode: receiveexplode(p, sp); break;
                // Has no fields, so a null speaker can be passed over here; the calls beside it
                // receive the null together with the bytes to read.
                case msgsuicide: if(sp) receivesuicide(sp); break;
                case msgitempickup: receivepickup(p, sp); break;

                case msgtryspawn:
                    if(s && sp) trytospawn(s, sp);
                        // The break belongs to the case, not to the `if`: it is reached whether or
                        // not the spawn was tried.
                        break;

                case msgspawn:
                {
                    int lifeseq = p.unpackint(), gun = p.unpackint();
                    if(sp && !p.overread()) confirmspawn(sp, lifeseq, gun);
                    break;
                }

                case msggunselect:
                {
                    int gun = p.unpackint();
                    if(!sp || sp->playstate != statealive || p.overread()) break;
                    // A number outside the guns is stored as 0, since `gunselect` has to stay a
                    // valid gun index.
                    sp->life.gunselect = gun >= 0 && gun < numplayerguns ? gun : 0;
                    relaymessage(r, sp);
                    break;
                }

                case msgmapvote:
                {
                    static char name[5000];
                    readprintable(p, name, 4999);
                    int mode = p.unpackint();
                    // Votes name map files: the map-name filter's characters only.
                    filtermapname(name);
                    if(s && !p.overread()) onmapvote(name, mode, s->clientnumber);
                    break;
                }

                case msgrelaythree:
                case msgrelaytwo:
                {
                    // `msgrelaytwo` has one field less, so `b` is read only for `msgrelaythree`;
                    // reading it for both would take the next message's type.
                    int cn = p.unpackint(), a = p.unpackint(), b = type == msgrelaythree ? p.unpackint() : 0;
                    if(!s || p.overread()) break;
                    servplayer *q = playerbynumber(cn);
                    if(!speaksfor(s, q) || (s->islocal && !relaycondition(s))) break;
                    if(q->playstate != statealive && q->playstate != stateediting) break;
                    if(type == msgrelaytwo) q->notepush();
                    // The player's waiting position goes out first, so the others see where it was
                    // before this notice arrives on the same channel.
                    flushposition(q);
                    if(type == msgrelaythree)
                        sendformatted(-1, channelpositions, "ri4x", msgrelaythree, cn, a, b, q->hostnumber);
                    else sendformatted(-1, channelpositions, "ri3x", msgrelaytwo, cn, a, q->hostnumber);
                    break;
                }

                case msgping:
                {
                    int stamp = p.unpackint();
                    if(s && !p.overread()) sendformatted(s->clientnumber, channelmessages, "i2", msgpong, stamp);
                    break;
                }

                case msgclientping:
                {
                    int ping = p.unpackint();
                    if(!s || p.overread()) break;
                    s->ping = ping;
                    // The bots run on the sender's machine and share its ping. Slots in the list
                    // may be null.
                    for(servplayer *bot : s->bots)
                        if(bot) bot->ping = ping;
                    relaymessage(r, s);
                    break;
                }

                case msgforceintermission:
                    // The local player may end the match only while no remote client is on the
                    // server.
                    if(s && s->islocal && !hasremoteclients()) forceintermission();
                    break;

                case msgitemlist: readitemlist(r); break;
                case msgeditmode: readeditmode(r); break;
                case msgeditent: readeditent(r); break;

                case msgedittex:
                case msgreplace:
                case msgeditvslot: readeditblock(r, type); break;

                case msgcopy:
                    readdefault(r, type);
                    // `readdefault` may have dropped the sender, so the clipboard is touched only
                    // after this test.
                    if(!s || r.dropped || p.overread()) break;
                    releaseclipboard(s);
                    // A time of 0 means nothing was copied, as `msgpaste` tests it, so a copy in
                    // the very first millisecond is stored as 1.
                    s->clipboardtime = totalmillis ? totalmillis : 1;
                    break;

                case msgpaste:
                {
                    // The copy buffer goes out before the paste is relayed.
                    skipints(p, messagesize(type) - 1);
                    if(!s || p.overread()) break;
                    if(s->playstate != statespectator && s->clipboardtime && s->clipboardpacket) relayclipboard(s);
                    if(s->playstate != statespectator) relaymessage(r, s);
                    break;
                }

                case msgundo:
                case msgredo: readundo(r, type); break;

                case msgnewmap:
                {
                    int size = p.unpackint();
                    if(!s || p.overread() || !(privileged(s) || s->playstate != statespectator)) break;
                    // Only a size of 0 or more clears the map's state; a negative one is just
                    // relayed. With the wait for items ended, a late item list cannot fill the new
                    // map.
                    if(size >= 0)
                    {
                        resetmapstate();
                        waitingforitems = false;
                        if(activemode) activemode->clearmapspots();
                    }
                    relaymessage(r, s);
                    break;
                }

                case msggetmap:
                    if(s) sendmapfile(s);
                    break;

                case msgclipboard: readclipboard(r); break;

                case msgeditvar:
                {
                    int kind = p.unpackint();
                    static char text[5000];
                    unpackstring(text, p);
                    // The kind decides how the value is packed: 0 an int, 1 a float, 2 a string.
                    // The name in `text` may be overwritten because the relay copies the packet's
                    // own bytes.
                    if(kind == 0) p.unpackint();
                    else if(kind == 1) p.unpackfloat();
                    else if(kind == 2) unpackstring(text, p);
                    if(s && !p.overread() && s->playstate != statespectator) relaymessage(r, s);
                    break;
                }

                case msgmastermode:
                {
                    int mode = p.unpackint();
                    if(s && !p.overread() && privileged(s) && mode >= 0 && mode <= 3) changemastermode(s, mode);
                    break;
                }

                case msgkick:
                {
                    int target = p.unpackint();
                    static char reason[5000];
                    readprintable(p, reason, 4999, true);
                    if(s && !p.overread()) trykick(s, target, reason, nullptr, nullptr, privnone, false);
                    break;
                }

                case msgclearbans:
                    if(s && privileged(s)) clearbans();
                    break;

                case msgspectator: readspectator(r); break;
                case msgsetmaster: readsetmaster(r); break;
                case msgsetteam: readsetteam(r); break;

                // The game modes' own messages go to their mode's reader
                // for the player they speak for (a bot's touches are the
                // bot's), which acts only while its mode is active and that
                // player plays (or is local or privileged); a kind without a
                // reader has them read whole and skipped.
                case msgtakeflag:
                case msgdropflag:
                case msgflaglist:
                    if(routemodemessage(ctfmodeobject, sp, type, p)) break;
                    // Skips by the sizes in the table: `msgtakeflag` has two fields, `msgdropflag`
                    // none, and `msgflaglist` a count with four ints for each entry.
                    if(type == msgtakeflag) skipints(p, 2);
                    else if(type == msgflaglist) skiprecords(p, p.unpackint(), 4);
                    break;
                case msgbaselist:
                case msgrepammo:
                    if(routemodemessage(capturemodeobject, sp, type, p)) break;
                    if(type == msgbaselist) skiprecords(p, p.unpackint(), 4);
                    break;
                case msgtokenlist:
                case msgtaketoken:
                case msgdeposittokens:
                    if(routemodemessage(collectmodeobject, sp, type, p)) break;
                    if(type == msgtokenlist) skiprecords(p, p.unpackint(), 4);
                    else skipints(p, 1);
                    break;

                case msglistdemos:
                    if(s && playing(s)) listdemos(s);
                    break;
                case msggetdemo:
                {
                    int n = p.unpackint();
                    // One download at a time: a request is ignored while `demodownload` is still
                    // set.
                    if(s && !p.overread() && playing(s) && !s->demodownload) senddemo(s, n);
                    break;
                }
                case msgrecorddemo:
                {
                    int v = p.unpackint();
                    if(s && !p.overread() && mayact(s, restrictdemos)) recordnextmatch(s, v);
                    break;
                }
                case msgstopdemo:
                    if(s && mayact(s, restrictdemos)) stopdemo();
                    break;
                case msgcleardemos:
                {
                    int n = p.unpackint();
                    if(s && !p.overread() && mayact(s, restrictdemos)) cleardemos(n);
                    break;
                }

                case msgteamtext: readteamtext(r); break;

                case msgauthtry:
                {
                    char domain[260], user[260];
                    unpackstring(domain, p);
                    unpackstring(user, p);
                    if(s && !p.overread()) startauth(s, user, domain);
                    break;
                }
                case msgauthkick: readauthkick(r); break;
                case msgauthanswer:
                {
                    char domain[260], answer[260];
                    unpackstring(domain, p);
                    uint id = uint(p.unpackint());
                    unpackstring(answer, p);
                    if(s && !p.overread()) onauthanswer(s, id, answer, domain);
                    break;
                }

                case msgpausegame:
                {
                    int v = p.unpackint();
                    if(s && !p.overread() && mayact(s, restrictpausegame)) pausegame(v > 0, s->clientnumber);
                    break;
                }
                case msggamespeed:
                {
                    int v = p.unpackint();
                    if(s && !p.overread() && mayact(s, restrictgamespeed)) setgamespeed(v, s->clientnumber);
                    break;
                }

                case msgaddbot:
                {
                    int skill = p.unpackint();
                    if(!s || p.overread() || !privileged(s)) break;
                    // The local player and admins pass -1 in place of the bot limit that binds
                    // masters.
                    int limit = s->islocal || s->privilege >= privadmin ? -1 : serverbotlimit;
                    if(!createbot(skill, limit)) texttoclient(s, "failed to create or assign bot");
                    break;
                }
                case msgdelbot:
                    if(s && privileged(s) && !removelastbot()) texttoclient(s, "failed to remove any bots");
                    break;

                case msgfrombot:
                {
                    int cn = p.unpackint();
                    if(!s || p.overread()) break;
                    // A negative number gives the speech back to the sender itself.
                    if(cn < 0) r.speaker = s;
                    else
                    {
                        servplayer *q = playerbynumber(cn);
                        // Someone else's bot or an unknown number leaves no speaker, so the
                        // messages that follow cannot act for a player the sender does not
                        // control.
                        r.speaker = speaksfor(s, q) ? q : nullptr;
                    }
                    r.speakernumber = r.speaker ? r.speaker->clientnumber : -1;
                    break;
                }

                case msgbotlimit:
                {
                    int limit = p.unpackint();
                    if(!s || p.overread() || !(s->islocal || s->privilege >= privadmin)) break;
                    // A request for 50 becomes 32 and one for -4 becomes 0.
                    serverbotlimit = clampvalue(limit, 0, 32);
                    botrefresh = true;
                    broadcasttext("bot limit is now %d", serverbotlimit);
                    break;
                }
                case msgbotbalance:
                {
                    int v = p.unpackint();
                    if(!s || p.overread() || !privileged(s)) break;
                    botbalance = v != 0;
                    botrefresh = true;
                    broadcasttext("bot team balancing is now %s", botbalance ? "enabled" : "disabled");
                    break;
                }

                case msgmapcrc: readmapcrc(r); break;
                case msgcheckmaps:
                    if(s) checkmapcrcs(s->clientnumber);
                    break;

                case msgswitchname:
                {
                    char name[16];
                    readprintable(p, name, 15);
                    if(!s || p.overread()) break;
                    copybounded(s->name, name[0] ? name : "unnamed", 16);
                    // Relays the stored name and not the sent one, so the others see the filtered
                    // text or "unnamed".
                    relaytext(r, s, msgswitchname, s->name);
                    break;
                }
                case msgswitchmodel:
                {
                    int model = p.unpackint();
                    if(!s || p.overread()) break;
                    s->modelindex = model;
                    relaymessage(r, s);
                    break;
                }
                case msgswitchteam: readswitchteam(r); break;

                case msgservcmd:
                {
                    static char text[5000];
                    // The string is read only to reach the next message; nothing is done with it.
                    unpackstring(text, p);
                    break;
                }

                default: readdefault(r, type); break;
            }
        }
    }

    // Reads one packet from a joined client, or from a number without a record when `ci` is null.
    // Messages before a bad one have already taken effect when the loop stops.
    void parsegamepacket(servplayer *ci, int channel, bytebuf &p, uint flags)
    {
        // Map uploads have their own bound and are never relayed.
        if(ci && !ci->islocal && channel != channelfiles)
        {
            // Everything a client sends in one world-state interval is
            // bounded, since most of it is copied to every other client.
            ci->bytesreceived += p.size;
            // The whole packet is charged before any of it is read, so the one that passes the
            // budget has no effect at all.
            if(ci->bytesreceived > (m_edit(gamemode) ? editbytebudget : bytebudget))
            {
                dropclient(ci->clientnumber, disconnectoverflow);
                return;
            }
        }
        if(channel == channelfiles)
        {
            if(!ci) return;
            // On this channel the packet is the map file itself, without a type in front, so it
            // does not go through the message loop or its filter.
            if(m_edit(gamemode) && p.size >= 1 && p.size <= maxmapupload && playing(ci)) receivemap(ci, p.data, p.size);
            // Marks the packet as read to its end, whether or not the map was taken.
            p.position = p.size;
            return;
        }
        if(flags & ENET_PACKET_FLAG_RELIABLE) reliablenext = true;
        packetread r{p, ci, ci, ci ? ci->clientnumber : -1};
        while(p.remaining() > 0)
        {
            // Has to be set before the type is read, since `relaymessage` copies from here and the
            // type belongs to the relayed bytes.
            r.start = p.position;
            int type = p.unpackint();
            if(p.overread()) return;
            int accepted = filtermessage(type, ci);
            if(accepted == -1) r.drop(disconnectmessageerror);
            else if(accepted == -2) r.drop(disconnectoverflow);
            else readmessage(r, type);
            // A dropped sender or a field past the end stops the packet here, before the speaker
            // is looked up again.
            if(r.dropped || p.overread()) return;
            // A message may have handed the bot the packet speaks for to
            // another host or removed it (a map change clears the bots):
            // it is found again by its number, never through the old record.
            if(r.speaker && r.speaker != ci)
            {
                servplayer *q = playerbynumber(r.speakernumber);
                r.speaker = speaksfor(ci, q) ? q : nullptr;
            }
        }
    }

    void parseclientpacket(int sender, int channel, bytebuf &p, uint flags)
    {
        if(sender < 0 || channel < 0 || channel > channelfiles || (flags & ENET_PACKET_FLAG_UNSEQUENCED)) return;
        servplayer *ci = getclientrecord(sender);
        // A null record also goes to `parsegamepacket`, which reads the messages without acting
        // for a player.
        if(ci && !ci->joined) parseconnecting(ci, channel, p);
        else parsegamepacket(ci, channel, p, flags);
    }
}
