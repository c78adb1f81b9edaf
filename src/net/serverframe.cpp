// The game server's frame step, its command-line options, game speed and
// pause, the server texts, team assignment and the team-score records.
#include "net/gameserver.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "game/modeinterface.h"
#include "game/tables.h"
#include "net/auth.h"
#include "net/bots.h"
#include "net/damage.h"
#include "net/demos.h"
#include "net/gameevents.h"
#include "net/joining.h"
#include "net/messages.h"
#include "net/privileges.h"
#include "net/server.h"
#include "net/servplayer.h"
#include "physics/physics.h"
#include "script/script.h"
#include "shell/clock.h"
#include "shell/startup.h"
#include "ui/console.h"
#include "world/entities.h"
#include "world/mapfile.h"

namespace server
{
    // shouldstep is set at the end of advanceframe and read by the next call, so each frame acts
    // on the player count its predecessor left: the first frame after someone arrives on an empty
    // server still adds no game time.
    bool shouldstep = false, botrefresh = false, waitingforitems = false;
    // A percentage that setgamespeed keeps between 10 and 1000; the dedicated clock multiplies
    // elapsed milliseconds by it and divides by 100.
    int gamespeed = 100;
    bool gamepaused = false;

    VAR(serverbotbalance, 0, 1, 1);

    namespace
    {
        void respawnitems(int step)
        {
            for(int i = 0; i < serveritems.length; i++)
            {
                serveritem &it = serveritems[i];
                // Zero or less means that no countdown is running. Without this test an item
                // already lying there would be announced as spawned again in every frame.
                if(it.respawntime <= 0) continue;
                // Kept so that the announcement goes out once, on the step that crosses the bound:
                // 10020 less a step of 33 gives 9987 and is announced, while the next step starts
                // below 10000 and is not.
                int before = it.respawntime;
                it.respawntime -= step;
                if(it.respawntime <= 0)
                {
                    it.respawntime = 0;
                    it.spawned = true;
                    sendformatted(-1, channelmessages, "ri2", msgitemspawn, i);
                }
                else if(before > 10000 && it.respawntime <= 10000 &&
                        (it.type == enthealthboost || it.type == entquaddamage))
                    sendformatted(-1, channelmessages, "ri2", msgannounce, it.type);
            }
        }

        bool maploaded() { return mapname[0] != '\0'; }
    }

    void advanceframe()
    {
        // The time before this frame's step. The match-end check below needs it above zero, so a
        // frame that starts at game time zero cannot end the match.
        int before = gametime;
        if(shouldstep && !gamepaused)
        {
            gametime += framestep;
            if(modehas(gamemode, modeflagdemo)) demoplaybackstep();
            else if(matchrunning())
            {
                runclientevents();
                // At low game speed a short frame can round down to a step of zero, which leaves
                // nothing to count down.
                if(framestep) respawnitems(framestep);
                if(botrefresh) checkbots();
                if(activemode) activemode->updatemode();
            }
        }
        // Bans, stale connects, the speed check and the team-kill check stand outside the pause
        // test, so they go on while the game is paused or the server empty.
        expirebans();
        dropstaleconnects();
        runspeedcheck();
        if(teamkillcheckdue) checkteamkills();
        // Evaluated afresh, so a pause that sets in during the calls above already holds here.
        if(shouldstep && !gamepaused)
        {
            if(validmode(gamemode) && timedmatch() && maploaded() && before > 0) checkmatchend();
            // A positive value is the game time at which the intermission ends.
            if(intermission > 0 && intermission < gametime)
            {
                if(demorecording()) stopdemorecord();
                // Marked as over before the votes are tallied, so the next frame does not enter
                // this branch a second time.
                intermission = -1;
                tallyvotes(true);
            }
        }
        shouldstep = servplayers.length > 0;
    }

    void setgamespeed(int speed, int by)
    {
        // Clamping comes before the comparison, so a request for 5 while the speed is already 10
        // changes nothing and sends no message.
        speed = clampvalue(speed, 10, 1000);
        if(speed == gamespeed) return;
        gamespeed = speed;
        sendformatted(-1, channelmessages, "ri3", msggamespeed, gamespeed, by);
    }

    void pausegame(bool paused, int by)
    {
        // A repeated request for the state already in force is dropped, so clients hear of changes
        // only.
        if(paused == gamepaused) return;
        gamepaused = paused;
        sendformatted(-1, channelmessages, "ri3", msgpausegame, gamepaused ? 1 : 0, by);
    }

    bool ispaused() { return gamepaused; }
    // Returns the speed percentage, not a time: 100 leaves elapsed milliseconds as they are.
    int scaletime() { return gamespeed; }

    // Takes a writable string because a password is wiped from it in place. False means the option
    // was not recognised, which parsegameoptions reports.
    bool parsegameoption(char *arg)
    {
        if(arg[0] != '-') return false;
        // For a bare "-" this points just past the terminator. The switch then takes the default
        // branch, so the pointer is not read.
        char *value = arg + 2;
        switch(arg[1])
        {
            case 'n': setsvar("serverdesc", value); return true;
            case 'o': setvar("publicserver", atoi(value)); return true;
            case 'p':
            case 'y':
            {
                // Has to come before the memset below, after which value reads as an empty string.
                setsvar(arg[1] == 'p' ? "adminpass" : "serverpass", value);
                if(*value)
                {
                    conprintf(conmsgwarning, "a password given on the command line (-%c) is visible to every local "
                              "user; set it in server-init.cfg instead", arg[1]);
                    memset(value, 0, strlen(value));
                }
                return true;
            }
            default: return false;
        }
    }

    void parsegameoptions()
    {
        for(char *arg : gameargs)
            if(!parsegameoption(arg)) conprintf(conmsgerror, "unknown command-line option: %s", arg);
    }

    void sendservertext(const char *text) { sendformatted(-1, channelmessages, "ris", msgservertext, text); }

    void broadcasttext(const char *fmt, ...)
    {
        // Longer texts are cut to 259 characters and the terminator.
        char text[260];
        va_list args;
        va_start(args, fmt);
        vsnprintf(text, sizeof(text), fmt, args);
        va_end(args);
        // The finished text travels as an argument of its own, so a percent sign in it is not read
        // as a format again.
        sendservertext(text);
    }

    // A null name tests the player's own current name; any other name can be tested before it is
    // taken. The player itself is skipped, and the comparison is case-sensitive.
    bool duplicatename(const servplayer *ci, const char *name)
    {
        if(!name) name = ci->name;
        for(const servplayer *q : servplayers)
            if(q != ci && !strcmp(q->name, name)) return true;
        return false;
    }

    // A player with a unique, non-empty name gets the stored name itself, while a bot, a nameless
    // player or a duplicate gets the client number appended. Two players called bob with numbers 3
    // and 5 show as bob (3) and bob (5); bots have square brackets.
    const char *displayname(const servplayer *ci)
    {
        if(!ci->isbot() && ci->name[0] && !duplicatename(ci)) return ci->name;
        static char buffers[3][260];
        static int next = 0;
        char *out = buffers[next];
        // The three buffers take turns, so up to three results can be used in one formatted call.
        // A fourth numbered name overwrites the first, so callers must not keep the pointer.
        next = (next + 1) % 3;
        snprintf(out, 260, ci->isbot() ? "%s \fs\f5[%d]\fr" : "%s \fs\f5(%d)\fr", ci->name, ci->clientnumber);
        return out;
    }

    const char *modename(int mode, const char *fallback)
    {
        return validmode(mode) ? gamemodetable[mode - firstgamemode].name : fallback;
    }

    const char *mastermodename(int mode, const char *fallback)
    {
        static const char *const names[] = {"auth", "open", "veto", "locked", "private", "password"};
        // The modes start at -1, hence the shift by one: -1 gives "auth", 0 gives "open" and 4
        // gives "password".
        return mode >= -1 && mode <= 4 ? names[mode + 1] : fallback;
    }

    int numclients(int exclude, bool nospectators, bool nobots, bool privspectators)
    {
        int n = 0;
        for(const servplayer *ci : servplayers)
        {
            if(ci->clientnumber == exclude) continue;
            if(nobots && ci->isbot()) continue;
            // privspectators matters only together with nospectators: it lets spectators who hold
            // a privilege or are local count after all.
            if(nospectators && ci->playstate == statespectator && !(privspectators && (ci->privilege || ci->islocal)))
                continue;
            n++;
        }
        return n;
    }

    // sendpackettoclients asks this for each slot of a broadcast, so a client that has not
    // finished joining gets no broadcast traffic.
    bool allowbroadcast(int n)
    {
        const servplayer *ci = playerbynumber(n);
        return ci && ci->joined;
    }

    void resetmapstate()
    {
        // An empty name makes maploaded false, which keeps advanceframe from checking for the
        // match's end until a map is named again.
        mapname[0] = '\0';
        servmapname[0] = '\0';
        servmapcrc = 0;
        servmapentities.setlength(0);
        serveritems.setlength(0);
    }

    void masterdisconnected()
    {
        // Both loops run from the end, so an entry that leaves its list during the call does not
        // make the loop skip another.
        for(int i = servplayers.length - 1; i >= 0; i--)
            if(servplayers[i]->authrequest) servplayers[i]->clearauth(true);
        for(int i = connectingplayers.length - 1; i >= 0; i--)
            if(connectingplayers[i]->authrequest) abortauth(connectingplayers[i]);
    }

    void onmasterline(const char *line, int wordlength, const char *args)
    {
        uint id = 0;
        char text[256];
        // The word is compared by length and bytes because line continues after it. The length
        // test also keeps a mere prefix of a command from matching.
        auto is = [&](const char *word) { return size_t(wordlength) == strlen(word) && !memcmp(line, word, size_t(wordlength)); };
        // A command whose arguments cannot be read fails its condition, matches none of the later
        // words and is dropped.
        if(is("succauth") && sscanf(args, "%u", &id) == 1) onauthsuccess(id);
        else if(is("failauth") && sscanf(args, "%u", &id) == 1) onauthfailure(id);
        else if(is("chalauth") && sscanf(args, "%u %255s", &id, text) == 2) relaychallenge(id, text);
        else if(is("cleargbans")) masterbans.shrink(0);
        else if(is("addgban"))
        {
            char text[101];
            // A mask without any octet is ignored rather than banning everyone.
            if(sscanf(args, "%100s", text) == 1) addipmask(masterbans, text);
        }
    }

    // Teams -------------------------------------------------------------

    servplayer *bestunassigned(float &rating)
    {
        servplayer *best = nullptr;
        rating = 0;
        for(servplayer *ci : servplayers)
        {
            // A negative playtime marks a player autoteam has already placed, so no separate list
            // is needed.
            if(ci->playtime < 0) continue;
            // Spectators rank below every player with a rating of zero or more. The minimum of 1
            // avoids a division by zero for someone who has just joined.
            float r = ci->playstate == statespectator ? -1.0f : ci->fragrating / maximum(ci->playtime, 1);
            if(!best || r > rating)
            {
                best = ci;
                rating = r;
            }
        }
        return best;
    }

    // The teams take turns, and each picks the best player left until its rating sum exceeds the
    // other's. With ratings 5, 3, 2 and 1, good takes 5; evil takes 3 and 2, is level at 5, and
    // also takes 1.
    void autoteam()
    {
        static const char *const names[2] = {"good", "evil"};
        growarray<servplayer *> teams[2];
        float sums[2] = {0, 0};
        int remaining = servplayers.length;
        for(int round = 0; remaining >= 0; round++)
        {
            int t = round & 1, assigned = 0;
            while(sums[t] <= sums[1 - t])
            {
                float rating;
                servplayer *pick = bestunassigned(rating);
                if(!pick) break;
                // Where the mode keeps team scores each pick weighs 1, so the turns balance head
                // counts instead of ratings.
                if(activemode && activemode->hasteamscores()) rating = 1;
                else if(assigned && rating <= 0) break;
                pick->playtime = -1;
                teams[t].add(pick);
                if(rating > 0) sums[t] += rating;
                assigned++;
                // Such a player adds nothing to the sum, so the while test would stay true and one
                // team would collect everybody left.
                if(rating <= 0) break;
            }
            if(!assigned) break;
            remaining -= assigned;
        }
        for(int t = 0; t < 2; t++)
        {
            addteamscore(names[t]);
            for(servplayer *ci : teams[t])
            {
                if(!strcmp(ci->team, names[t])) continue;
                // The bound of 5 fits the four letters of either name and the terminator.
                copybounded(ci->team, names[t], 5);
                sendformatted(-1, channelmessages, "riisi", msgsetteam, ci->clientnumber, ci->team, -1);
            }
        }
    }

    bool teamhasplayers(const char *team)
    {
        for(const servplayer *ci : servplayers)
            if(!strcmp(ci->team, team)) return true;
        return false;
    }

    bool purgeteamscores()
    {
        // Keys are gathered first and removed afterwards, because removing entries would disturb
        // the walk over the table. A team with a non-zero score stays even when nobody is on it.
        growarray<const char *> unused;
        for(const teamscoreentry &e : teamscores)
            if(!e.score && !teamhasplayers(e.team)) unused.add(e.key);
        for(const char *key : unused) teamscores.remove(key);
        return unused.length > 0;
    }
}
