// The game server's answers to info queries: the ordinary reply server
// browsers show and the extended info (uptime, player records, team scores).
#include <cstring>

#include "game/modeinterface.h"
#include "game/tables.h"
#include "net/damage.h"
#include "net/gameserver.h"
#include "net/joining.h"
#include "net/messages.h"
#include "net/privileges.h"
#include "net/server.h"
#include "net/servplayer.h"
#include "physics/physics.h"
#include "script/script.h"
#include "shared/packing.h"

namespace server
{
    // Answers one info query from the live match state, caching nothing between queries. The first
    // int of the request picks the ordinary reply or the extended one, and both append to a buffer
    // that already begins with the echoed request. Single replies are filled in and sent once; a
    // player listing instead reserves its datagrams and builds each from a copy of the same
    // prefix.
    VAR(extinfoip, 0, 0, 1);

    namespace
    {
        // These values travel in requests and replies, so changing one breaks the browsers that
        // know it.
        enum { extinfoack = -1, extinfoversion = 105, extinfouptime = 0, extinfoplayers = 1, extinfoteams = 2 };
        enum { extinfoerror = 1, extinfonoerror = 0, extinfoplayerlist = -10, extinfoplayerrecord = -11 };

        // Whole seconds, rounded down and never negative: a limit of 600000 at game time 590500
        // gives 9.
        int secondsleft() { return timelimit > gametime ? (timelimit - gametime) / 1000 : 0; }

        // The first match wins: a server with a password shows 4 even in a local mode. `validmode`
        // must come before `modeflags`, so that flags are looked up for known modes only.
        int shownmastermode()
        {
            if(serverpass[0]) return 4;
            if(!validmode(gamemode) || modeflags(gamemode) & modeflaglocal) return 3;
            if(mastermode == 0 && !(mastermask & mastermaskfree)) return -1;
            return mastermode;
        }

        void sendordinaryreply(bytebuf &reply)
        {
            int players = 0;
            // Spectators count as players here; bots do not.
            for(const servplayer *ci : servplayers) if(!ci->isbot() && ci->clientnumber != -1) players++;
            reply.packint(players);
            bool extra = gamepaused || gamespeed != 100;
            // The number of attributes that follow, which tells the reader where the map name
            // starts. It must change together with the `packint` calls below.
            reply.packint(extra ? 7 : 5);
            reply.packint(protocolversion);
            reply.packint(gamemode);
            reply.packint(validmode(gamemode) && timedmatch() ? secondsleft() : 0);
            reply.packint(maxclients);
            reply.packint(shownmastermode());
            if(extra)
            {
                reply.packint(gamepaused ? 1 : 0);
                reply.packint(gamespeed);
            }
            reply.packstring(mapname);
            reply.packstring(serverdesc);
            sendinforeply(reply);
        }

        // Compares the text, since players of one team each bear their own copy of its name.
        bool listedteam(const growarray<const char *> &teams, const char *team)
        {
            for(const char *t : teams) if(!strcmp(t, team)) return true;
            return false;
        }
    }

    // The version is the first attribute the ordinary reply writes; the count test keeps an empty
    // list from being read.
    bool replycompatible(int count, const int *attributes) { return count > 0 && attributes[0] == protocolversion; }

    void writeextteam(bytebuf &reply, const char *team, int score)
    {
        reply.packstring(team);
        reply.packint(score);
        // The mode writes into the same storage through a fixed writer.
        packetwriter w(reply.data, reply.size);
        // Position and flags go into the writer and come back, or the next `packint` would
        // overwrite the mode's bytes.
        w.position = reply.position;
        w.flags = reply.flags;
        bool wrote = activemode && activemode->writeextteaminfo(team, w);
        reply.position = w.position;
        reply.flags = w.flags;
        // Stands in for the mode's data. The position has already been taken over, so a mode that
        // returns false must have written nothing.
        if(!wrote) reply.packint(-1);
    }

    void writeextteams(bytebuf &reply)
    {
        bool teams = validmode(gamemode) && m_teammode(gamemode);
        // An error flag like the other extended replies carry: 1 without teams, where mode and
        // time still follow but no records.
        reply.packint(teams ? 0 : 1);
        reply.packint(gamemode);
        reply.packint(secondsleft());
        if(!teams) return;
        // Holds pointers into the score list and the player records, so neither may change before
        // the function ends.
        growarray<const char *> listed;
        growarray<teamscore> modescores;
        bool modescored = activemode && activemode->hasteamscores();
        if(modescored)
        {
            activemode->listteamscores(modescores);
            for(const teamscore &t : modescores)
            {
                writeextteam(reply, t.team, t.score);
                listed.add(t.team);
            }
        }
        for(const servplayer *ci : servplayers)
        {
            // Adds teams the mode did not list, once each: players on "good", "evil" and "good"
            // give two records.
            if(ci->playstate == statespectator || !ci->team[0] || listedteam(listed, ci->team)) continue;
            int score = 0;
            // A team that a scoring mode left out keeps 0, even if `teamscores` has an entry for
            // it.
            if(!modescored)
                if(const teamscoreentry *e = teamscores.find(ci->team)) score = e->score;
            writeextteam(reply, ci->team, score);
            listed.add(ci->team);
        }
    }

    void sendextplayer(bytebuf &reply, servplayer &ci)
    {
        // Writing to a copy leaves the caller's position behind the shared prefix, where the next
        // record starts again.
        bytebuf p = reply;
        p.packint(extinfoplayerrecord);
        p.packint(ci.clientnumber);
        p.packint(ci.ping);
        p.packstring(ci.name);
        p.packstring(ci.team);
        p.packint(ci.frags);
        p.packint(ci.flags);
        p.packint(ci.deaths);
        p.packint(ci.teamkills);
        // Accuracy in percent: 150 dealt of 400 fired gives 37. The divisor is at least 1, so a
        // player who has not fired causes no division by zero.
        p.packint(ci.damagedealt * 100 / (ci.damagefired < 2 ? 1 : ci.damagefired));
        p.packint(ci.life.health);
        p.packint(ci.life.armour);
        p.packint(ci.life.gunselect);
        p.packint(ci.privilege);
        p.packint(ci.playstate);
        // The address stays the server's to tell unless asked for.
        uint ip = extinfoip && !ci.islocal && !ci.isbot() ? getclientip(ci.clientnumber) : 0;
        const uchar *b = reinterpret_cast<const uchar *>(&ip);
        // Three bytes go out in every case, zeros when the address is withheld, so the record
        // keeps its layout.
        for(int i = 0; i < 3; i++) p.putbyte(b[i]);
        sendinforeply(p);
    }

    void answerextinfo(bytebuf &request, bytebuf &reply)
    {
        reply.packint(extinfoack);
        reply.packint(extinfoversion);
        switch(request.unpackint())
        {
            case extinfouptime:
                reply.packint(serverseconds);
                break;
            case extinfoplayers:
            {
                // A negative number asks for all players; one that no player bears gets the error
                // reply.
                int cn = request.unpackint();
                servplayer *one = nullptr;
                if(cn >= 0)
                {
                    for(servplayer *ci : servplayers) if(ci->clientnumber == cn) { one = ci; break; }
                    if(!one)
                    {
                        reply.packint(extinfoerror);
                        break;
                    }
                }
                // Written before the copies are made, so the list and each record carry it.
                reply.packint(extinfonoerror);
                // The list and every record go out together or not at all.
                if(!reserveinforeplies(1 + (one ? 1 : servplayers.length))) return;
                bytebuf list = reply;
                list.packint(extinfoplayerlist);
                if(one) list.packint(one->clientnumber);
                else for(const servplayer *ci : servplayers) list.packint(ci->clientnumber);
                sendinforeply(list);
                if(one) sendextplayer(reply, *one);
                else for(servplayer *ci : servplayers) sendextplayer(reply, *ci);
                // Leaves here because the send after the switch would add a datagram that was not
                // reserved.
                return;
            }
            case extinfoteams:
                writeextteams(reply);
                break;
            default:
                reply.packint(extinfoerror);
                break;
        }
        sendinforeply(reply);
    }

    void answerinfoquery(bytebuf &request, bytebuf &reply)
    {
        // An empty request gets the ordinary reply. Reading the 0 also moves the request on to the
        // kind that `answerextinfo` expects next.
        if(request.remaining() > 0 && request.unpackint() == 0) answerextinfo(request, reply);
        else sendordinaryreply(reply);
    }
}
