// Grouping and sorting the players by team, the team-score table and the
// name colours by privilege.
#include "game/scoreboard.h"

#include <cstring>

#include "game/players.h"
#include "game/tables.h"
#include "physics/physics.h"
#include "script/script.h"

namespace game
{
    // Groups and spectators both skip players with an empty name while this is 0.
    VARP(showconnecting, 0, 0, 1);

    growarray<scoregroup *> scoregroups;
    growarray<gameplayer *> spectatorlist;
    chainedhash<teaminfo> teaminfos(1024);

    namespace
    {
        // The pooled groups go at exit, before the pool's own storage.
        struct grouppoolowner
        {
            // Walks the whole pool, so groups left over from a larger earlier pass are deleted as
            // well as those in use.
            ~grouppoolowner()
            {
                for(scoregroup *g : scoregroups) delete g;
                scoregroups.shrink(0);
            }
        } grouppool;
    }

    namespace
    {
        // Names and team names compare as unsigned bytes (strcmp's order).
        bool namebefore(const char *a, const char *b) { return strcmp(a, b) < 0; }

        // Null means no team: two nulls match, while null and a name do not. The pointer test
        // settles the first case before strcmp could receive a null.
        bool sameteam(const char *a, const char *b) { return a == b || (a && b && !strcmp(a, b)); }

        // The active mode's own team scores go before the table that setteamscore fills; a team
        // found in neither way scores 0.
        int groupscore(const char *team)
        {
            if(!team) return 0;
            if(activeclientmode && activeclientmode->hasteamscores()) return activeclientmode->teamscoreof(team);
            const teaminfo *t = teaminfos.find(team);
            return t ? t->score : 0;
        }
    }

    bool playersort(const gameplayer *a, const gameplayer *b)
    {
        bool aspec = a->state == statespectator, bspec = b->state == statespectator;
        // Exactly one of the two is a spectator here, and a goes first when that one is b.
        if(aspec != bspec) return bspec;
        if(aspec) return namebefore(a->name, b->name);
        if(m_ctf(activemode) || m_collect(activemode))
        {
            // In these modes 2 flags and 5 frags go before 1 flag and 30 frags; equal flags fall
            // through to the frags.
            if(a->flags != b->flags) return a->flags > b->flags;
        }
        if(a->frags != b->frags) return a->frags > b->frags;
        return namebefore(a->name, b->name);
    }

    bool scoregroupcmp(const scoregroup *a, const scoregroup *b)
    {
        // Past this test either both groups have a team or neither has, which the name comparison
        // below relies on.
        if(!a->team != !b->team) return a->team != nullptr;
        if(a->score != b->score) return a->score > b->score;
        if(a->players.length != b->players.length) return a->players.length > b->players.length;
        if(!a->team) return false;
        return namebefore(a->team, b->team);
    }

    bool teamscorecmp(const teamscore &a, const teamscore &b)
    {
        if(a.score != b.score) return a.score > b.score;
        return namebefore(a.team, b.team);
    }

    // The groups borrow their team names and players from the player records, so the result holds
    // only until those change.
    int groupplayers()
    {
        spectatorlist.shrink(0);
        int used = 0;
        bool teams = m_teammode(activemode);
        for(gameplayer *d : playerlist)
        {
            if(!d->name[0] && !showconnecting) continue;
            if(d->state == statespectator)
            {
                spectatorlist.add(d);
                continue;
            }
            // An empty team name counts as none, so outside team modes everyone who plays lands in
            // one group.
            const char *team = teams && d->team[0] ? d->team : nullptr;
            scoregroup *g = nullptr;
            for(int i = 0; i < used; i++)
                if(sameteam(scoregroups[i]->team, team))
                {
                    g = scoregroups[i];
                    break;
                }
            if(!g)
            {
                // Entries from `used` onward are leftovers of earlier passes and are taken again
                // first; with two pooled, only a third team allocates.
                if(used == scoregroups.length) scoregroups.add(new scoregroup);
                g = scoregroups[used++];
                g->team = team;
                g->score = groupscore(team);
                // A reused group still holds its players from an earlier pass.
                g->players.shrink(0);
            }
            g->players.add(d);
        }
        for(int i = 0; i < used; i++)
        {
            growarray<gameplayer *> &p = scoregroups[i]->players;
            sortrange(p.begin(), p.end(), playersort);
        }
        sortrange(spectatorlist.begin(), spectatorlist.end(), playersort);
        // Comes after the players are added, because their number breaks score ties. Only the used
        // part is sorted, or stale groups would mix in.
        sortrange(scoregroups.begin(), scoregroups.begin() + used, scoregroupcmp);
        return used;
    }

    void setteamscore(const char *team, int score)
    {
        char name[5];
        // Cut before the lookup, so that finding and inserting use the same key.
        copybounded(name, team, sizeof(name));
        teaminfo *t = teaminfos.find(name);
        if(!t)
        {
            t = teaminfos.insertnode(teaminfos.bucketof(name));
            memcpy(t->name, name, sizeof(name));
            // The key must point into the node itself, as the local buffer ends with this call.
            t->key = t->name;
        }
        t->score = score;
    }

    void clearteaminfos() { teaminfos.clear(); }

    int statuscolor(const gameplayer *d, int colour)
    {
        bool dead = d->state == statedead;
        switch(d->privilege)
        {
            case 0: return dead ? 0x606060 : colour;
            case 1: colour = 0x40FF80; break;
            case 2: colour = 0xC040C0; break;
            default: colour = 0xFF8000; break;
        }
        // The mask drops bits shifted in from the neighbouring channel: 0xFF8000 becomes 0x7FC000,
        // then 0x7F4000.
        return dead ? (colour >> 1) & 0x7F7F7F : colour;
    }
}
