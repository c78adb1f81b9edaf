// The server's player records: defaults, resets, lookups, the push window and
// the speed check.
#include "net/servplayer.h"

#include <cmath>
#include <enet/enet.h>

#include "net/bots.h"
#include "net/gameevents.h"
#include "net/server.h"
#include "physics/physics.h"
#include "shared/crypto.h"

namespace server
{
    // Keeps the match state and creates, resets and frees player records. A new record runs
    // resetgame, which in turn runs freshlife, so whatever a new life clears is also cleared for a
    // new match. The speed check is spread over three functions sharing gametime: checkmovespeed
    // stamps a movement and may bring speedcheckdue forward, notepush can erase the stamp
    // afterwards, and runspeedcheck drops the client or sets a later check.
    growarray<servplayer *> servplayers, connectingplayers;
    int gamemode = 0, gametime = 0, timelimit = 0, intermission = 0;
    growarray<serveritem> serveritems;
    int speedcheckdue = 0;

    namespace
    {
        // Horizontal or vertical speed that running and falling never reach.
        const float overspeed = 180;
        const vec3f unknownpos(-1e10f, -1e10f, -1e10f);

        // Whether `time` lies within the push window around the last push.
        bool withinpush(const servplayer &ci, int time)
        {
            int window = ci.pushwindow();
            return time >= ci.pushtime - window && time <= ci.pushtime + window;
        }
    }

    servplayer::servplayer()
    {
        name[0] = team[0] = votedmap[0] = reportedmap[0] = authuser[0] = authdomain[0] = '\0';
        lastpos = unknownpos;
        resetgame();
    }

    servplayer::~servplayer()
    {
        while(!events.empty()) delete events.pop();
        // The record holds one reference of its own, so the packet is destroyed here only if no
        // queued send still refers to it.
        if(clipboardpacket && --clipboardpacket->referenceCount == 0) enet_packet_destroy(clipboardpacket);
        clipboardpacket = nullptr;
        clipboardtime = 0;
        clearauth(true);
    }

    void servplayer::resetgame()
    {
        votedmap[0] = '\0';
        votedmode = novotedmode;
        if(playstate != statespectator) playstate = editprevstate = statedead;
        rocketids.count = grenadeids.count = 0;
        playtime = 0;
        fragrating = 0;
        frags = flags = deaths = teamkills = damagefired = damagedealt = tokens = 0;
        deathtime = flushuntil = 0;
        freshlife();
        while(!events.empty()) delete events.pop();
        floodcount = 0;
        clocksynced = false;
        // With pushtime at 0 the window reaches to gametime 3000 or later, so fast movement before
        // that is not marked.
        lastrunevent = pushtime = overspeedtime = 0;
        reportedmap[0] = '\0';
        reportedcrc = 0;
        mapwarned = clipflag = false;
    }

    void servplayer::freshlife()
    {
        life.reset();
        lastpos = unknownpos;
        flushuntil = 0;
        spawnsent = -1;
        lastshottime = 0;
        tokens = 0;
    }

    void servplayer::clearauth(bool full)
    {
        authrequest = 0;
        delete authexpected;
        authexpected = nullptr;
        if(!full) return;
        authkicktarget = -1;
        delete[] authkickreason;
        authkickreason = nullptr;
    }

    int servplayer::pushwindow() const
    {
        // Looked up by host, so a bot is judged by the connection of the client that runs it.
        const ENetPeer *peer = getclientpeer(hostnumber);
        if(!peer) return 3500;
        return 3000 + int(peer->roundTripTime + peer->roundTripTimeVariance);
    }

    void servplayer::notepush()
    {
        pushtime = maximum(pushtime, gametime);
        // A push may be noted after the movement it explains: with a window of 3100, a push at
        // 12000 clears a mark made at 10000, since 8900 is the earliest time it covers.
        if(overspeedtime && withinpush(*this, overspeedtime)) overspeedtime = 0;
    }

    servplayer *playerbynumber(int number)
    {
        if(number >= botnumberbase) return botbyindex(number - botnumberbase);
        return number >= 0 ? getclientrecord(number) : nullptr;
    }

    servplayer *newservplayer() { return new servplayer; }
    void deleteservplayer(servplayer *ci)
    {
        if(!ci) return;
        // A slot freed without a leave (host shutdown) must not leave its
        // record behind in the lists.
        servplayers.removevalue(ci);
        connectingplayers.removevalue(ci);
        delete ci;
    }

    void checkmovespeed(servplayer *ci, const vec3f &velocity)
    {
        if(ci->playstate != statealive) return;
        float horizontal = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y);
        if(horizontal < overspeed && std::fabs(velocity.z) < overspeed) return;
        // An existing mark is kept, so continued fast movement cannot postpone the deadline.
        if(!ci->overspeedtime && !withinpush(*ci, gametime)) ci->overspeedtime = gametime;
        if(!ci->overspeedtime) return;
        int due = ci->overspeedtime + ci->pushwindow();
        if(!speedcheckdue || due < speedcheckdue) speedcheckdue = due;
    }

    void runspeedcheck()
    {
        if(!speedcheckdue || gametime <= speedcheckdue || !matchrunning()) return;
        // Cleared before the loop, which rebuilds it as the earliest deadline among the players
        // that stay.
        speedcheckdue = 0;
        // Walking backwards keeps the indices still to visit valid should dropclient take the
        // record out of the list.
        for(int i = servplayers.length - 1; i >= 0; i--)
        {
            servplayer *ci = servplayers[i];
            if(ci->isbot() || ci->playstate != statealive || !ci->overspeedtime) continue;
            // The window follows the current round trip, so a deadline of 13100 can have become
            // 13400 by now; the player is then checked again later.
            int due = ci->overspeedtime + ci->pushwindow();
            if(due < gametime) dropclient(ci->clientnumber, disconnectmessageerror);
            else if(!speedcheckdue || due < speedcheckdue) speedcheckdue = due;
        }
    }
}
