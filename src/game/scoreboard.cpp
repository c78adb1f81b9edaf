// The scoreboard page: the server and game line, the players by team with
// their columns, the spectators; showing and hiding it; the leaders at the
// intermission.
#include "game/scoreboard.h"

#include <climits>
#include <cmath>
#include <cstring>

#include <enet/enet.h>

#include "game/mapchange.h"
#include "game/playermodels.h"
#include "game/players.h"
#include "game/session.h"
#include "game/tables.h"
#include "net/client.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "script/script.h"
#include "shell/clock.h"
#include "ui/gui.h"
#include "ui/menus.h"

namespace game
{
    // Lays out the scoreboard page and collects the leading players and teams. While the page is
    // showing, addscoreboardgui hands it to the 3D GUI, whose call to gui builds everything anew
    // from the live player lists: the header, then the score groups two to a row, then the
    // spectators. Showing and hiding go through scoreboardgui::show, which also fixes the page's
    // place in the world. The two leader functions are separate from the page and append their
    // results to bestplayers and bestteams.
    VARP(scoreboard2d, 0, 1, 1);
    VARP(showservinfo, 0, 1, 1);
    VARP(showclientnum, 0, 0, 1);
    VARP(showpj, 0, 0, 1);
    // 0 shows no ping, 1 a ping column of its own, 2 one column with ping and pj together.
    VARP(showping, 0, 1, 2);
    VARP(showspectators, 0, 1, 1);
    VARP(showspectatorping, 0, 0, 1);
    VARP(highlightscore, 0, 1, 1);
    VARP(hidefrags, 0, 1, 1);

    // Borrowed player pointers: entries are valid only as long as the player records are.
    growarray<gameplayer *> bestplayers;
    // Holds pointers to team names, not copies; the strings must outlive their use here.
    growarray<const char *> bestteams;

    namespace
    {
        enum { headcolour = 0xFFFF80, cellcolour = 0xFFFFDD, highlightcolour = 0x808080 };

        // Connected to a remote server, remote clients on the own server, or
        // a demo playing: the ping columns mean something.
        bool networkgame() { return isremotegame() || demoplayback; }
        // The same, or more than one player here: the own row is worth
        // highlighting.
        bool multiplayer() { return networkgame() || playerlist.length > 1; }

        // Whose ping a row shows: a bot's owner's (itself when unknown).
        const gameplayer *pingsource(const gameplayer *d)
        {
            if(!d->bottype) return d;
            // The local player is matched by its own client number before the general lookup; a
            // number that finds nobody falls back to the bot's own record.
            if(d->ownernum >= 0 && localgameplayer && d->ownernum == localgameplayer->clientnum) return localgameplayer;
            const gameplayer *o = playerbynum(d->ownernum);
            return o ? o : d;
        }

        // False without a local player or for a null team, so every team then gets the other
        // side's colours.
        bool localteam(const char *team) { return localgameplayer && team && !strcmp(team, localgameplayer->team); }

        // A player's icon: the model row's blue icon for the local team's
        // group, red for other teams, plain outside team groups.
        const char *playericon(const gameplayer *d, const char *team)
        {
            return playermodelicon(*d, !team ? 0 : localteam(team) ? 1 : 2);
        }

        void fillheader(g3d_gui &g)
        {
            const ENetAddress *address = connectedaddress();
            char host[260];
            // enet_address_get_host_ip returns a negative value on failure; the title line is then
            // left out, even when the server has a description.
            if(showservinfo && isremote() && address && enet_address_get_host_ip(address, host, sizeof(host)) >= 0)
            {
                if(servdesc[0]) g.titlef("%.25s", headcolour, nullptr, servdesc);
                else g.titlef("%s:%d", headcolour, nullptr, host, address->port);
            }
            g.pushlist();
            g.spring(1);
            g.text(modename(activemode), headcolour);
            g.separator();
            g.text(curmapname[0] ? curmapname : "[new map]", headcolour);
            if(gamespeed != 100)
            {
                g.separator();
                // gamespeed is a percentage: 150 prints as 1.50x and 75 as 0.75x.
                g.textf("%d.%02dx", headcolour, nullptr, gamespeed / 100, gamespeed % 100);
            }
            bool timed = validmode(activemode) && !(modeflags(activemode) & (modeflagedit | modeflagdemo | modeflaglocal));
            // A negative maplimit means no clock, but the intermission is still announced.
            if(timed && curmapname[0] && (maplimit >= 0 || inintermission))
            {
                g.separator();
                if(inintermission) g.text("intermission", headcolour);
                else
                {
                    // Clamped so that an overrun limit reads 0:00. With 754000 ms left, 754
                    // seconds give 12:34. The strut's width depends only on whether the minutes
                    // have two digits, which keeps the row steady as the seconds change.
                    int secs = maximum(maplimit - gamemillis, 0) / 1000, mins = secs / 60;
                    g.pushlist();
                    g.strut(mins >= 10 ? 4.5f : 3.5f);
                    g.textf("%d:%02d", headcolour, nullptr, mins, secs % 60);
                    g.poplist();
                }
            }
            if(ispaused)
            {
                g.separator();
                g.text("paused", headcolour);
            }
            g.spring(1);
            g.poplist();
            g.separator();
        }

        // Draws one group as columns side by side, not row by row: each column is a list that
        // walks sg.players in the same order, and that shared order is what lines the rows up. A
        // new column must do the same and emit one cell per player. Each pushlist needs its
        // poplist on every path, including the two lists opened only for a team group.
        void fillgroup(g3d_gui &g, const scoregroup &sg, int groups)
        {
            const gameplayer *local = localgameplayer;
            bool teamgroup = sg.team && m_teammode(activemode);
            int levels = groups > 1 ? 3 : 5;
            g.pushlist();
            g.pushlist();
            g.pushlist();
            if(teamgroup)
            {
                g.pushlist();
                g.background(localteam(sg.team) ? 0x3030C0 : 0xC03030, levels, 0);
                g.strut(1);
                g.poplist();
            }
            // The blank cell takes the place of the heading that the other columns have, so the
            // icons sit level with their players.
            g.text("", 0, " ");
            bool highlightown = highlightscore && multiplayer();
            for(const gameplayer *d : sg.players)
            {
                bool highlight = d == local && highlightown;
                if(highlight)
                {
                    g.pushlist();
                    g.background(highlightcolour, levels, 0);
                }
                g.text("", 0, playericon(d, sg.team));
                if(highlight) g.poplist();
            }
            g.poplist();

            if(teamgroup)
            {
                g.pushlist();
                // Scores from 10000 up stand for a win and are not printed as numbers.
                if(sg.score >= 10000) g.textf("%s: WIN", headcolour, nullptr, sg.team);
                else g.textf("%s: %d", headcolour, nullptr, sg.team, sg.score);
                // Stays open, with the list around it, until the end of the group, so that the
                // columns come under the team's title.
                g.pushlist();
            }
            // Frags are hidden only if the mode keeps team scores and hidefrags is set; in other
            // modes the setting has no effect.
            if(!(activeclientmode && activeclientmode->hasteamscores() && hidefrags))
            {
                g.pushlist();
                g.strut(6);
                g.text("frags", headcolour);
                for(const gameplayer *d : sg.players) g.textf("%d", cellcolour, nullptr, d->frags);
                g.poplist();
            }
            g.pushlist();
            g.text("name", headcolour);
            g.strut(12);
            for(const gameplayer *d : sg.players) g.textf("%s ", statuscolor(d, cellcolour), nullptr, colorname(d));
            g.poplist();

            if(networkgame())
            {
                if(showpj || showping) g.space(1);
                // The combined column of showping 2 contains pj already, so the separate one is
                // dropped there, whatever showpj says.
                if(showpj && showping <= 1)
                {
                    g.pushlist();
                    g.strut(6);
                    g.text("pj", headcolour);
                    for(const gameplayer *d : sg.players)
                    {
                        if(d->state == statelagged) g.text("LAG", cellcolour);
                        else g.textf("%d", cellcolour, nullptr, d->poslag);
                    }
                    g.poplist();
                }
                if(showping == 2)
                {
                    g.pushlist();
                    g.strut(6);
                    g.pushlist();
                    g.text("ping", headcolour);
                    g.space(1);
                    g.spring(1);
                    g.text("pj", headcolour);
                    g.poplist();
                    for(const gameplayer *d : sg.players)
                    {
                        const gameplayer *p = pingsource(d);
                        g.pushlist();
                        if(p->state == statelagged) g.text("LAG", cellcolour);
                        else
                        {
                            // For a bot the ping is its owner's, while the pj value is the bot's
                            // own.
                            g.textf("%d", cellcolour, nullptr, p->ping);
                            g.space(1);
                            g.spring(1);
                            g.textf("%d", cellcolour, nullptr, d->poslag);
                        }
                        g.poplist();
                    }
                    g.poplist();
                }
                else if(showping)
                {
                    g.pushlist();
                    g.text("ping", headcolour);
                    g.strut(6);
                    for(const gameplayer *d : sg.players)
                    {
                        const gameplayer *p = pingsource(d);
                        // With showpj on, the pj column beside this one marks lagged players, so
                        // the last ping is printed here instead of a second LAG.
                        if(!showpj && p->state == statelagged) g.text("LAG", cellcolour);
                        else g.textf("%d", cellcolour, nullptr, p->ping);
                    }
                    g.poplist();
                }
            }
            // Client numbers also appear without the setting once the local player holds a
            // privilege of 1 or more.
            if(showclientnum || (local && local->privilege >= 1))
            {
                g.space(1);
                g.pushlist();
                g.text("cn", headcolour);
                for(const gameplayer *d : sg.players) g.textf("%d", cellcolour, nullptr, d->clientnum);
                g.poplist();
            }
            if(teamgroup)
            {
                g.poplist();
                g.poplist();
            }
            g.poplist();
            g.poplist();
        }

        // Has two layouts: names only, three to a row, or, when client numbers are to be shown, a
        // table with one spectator per row and an optional ping column. The own name is
        // highlighted even when nobody else is here, unlike in the player groups.
        void fillspectators(g3d_gui &g)
        {
            const gameplayer *local = localgameplayer;
            int count = spectatorlist.length;
            if(!showclientnum && !(local && local->privilege >= 1))
            {
                g.textf("%d spectator%s", headcolour, " ", count, count == 1 ? "" : "s");
                for(int i = 0; i < count; i++)
                {
                    const gameplayer *d = spectatorlist[i];
                    // A row opens at every third name and closes after its third or after the last
                    // name. With four spectators, indices 0 to 2 fill one row, and index 3 opens a
                    // second and closes it at once. Both conditions must change together or the
                    // lists no longer balance.
                    if(i % 3 == 0)
                    {
                        g.pushlist();
                        g.text("", cellcolour, "spectator");
                    }
                    bool highlight = d == local && highlightscore;
                    if(highlight)
                    {
                        g.pushlist();
                        g.background(highlightcolour, 0, 0);
                    }
                    g.text(colorname(d), statuscolor(d, cellcolour));
                    if(highlight) g.poplist();
                    if(i + 1 < count && (i + 1) % 3) g.space(1);
                    else g.poplist();
                }
                return;
            }
            g.pushlist();
            g.pushlist();
            g.text("spectator", headcolour, " ");
            g.strut(12);
            for(const gameplayer *d : spectatorlist)
            {
                bool highlight = d == local && highlightscore;
                if(highlight)
                {
                    g.pushlist();
                    g.background(highlightcolour, 3, 0);
                }
                g.text(colorname(d), statuscolor(d, cellcolour), "spectator");
                if(highlight) g.poplist();
            }
            g.poplist();
            if(networkgame() && showspectatorping)
            {
                g.space(1);
                g.pushlist();
                g.text("ping", headcolour);
                g.strut(6);
                for(const gameplayer *d : spectatorlist)
                {
                    const gameplayer *p = pingsource(d);
                    if(p->state == statelagged) g.text("LAG", cellcolour);
                    else g.textf("%d", cellcolour, nullptr, p->ping);
                }
                g.poplist();
            }
            g.space(1);
            g.pushlist();
            g.text("cn", headcolour);
            for(const gameplayer *d : spectatorlist) g.textf("%d", cellcolour, nullptr, d->clientnum);
            g.poplist();
            g.poplist();
        }
    }

    void fillscoreboard(g3d_gui &g)
    {
        fillheader(g);
        // Must come before scoregroups is read: it forms the groups and returns how many entries
        // are valid for this page.
        int groups = groupplayers();
        for(int k = 0; k < groups; k++)
        {
            // Even indices open a row; odd ones and the last close it. With three groups, 0 and 1
            // share a row and 2 gets one to itself.
            if(!(k % 2)) g.pushlist();
            fillgroup(g, *scoregroups[k], groups);
            if(k + 1 < groups && (k + 1) % 2) g.space(2);
            else g.poplist();
        }
        if(showspectators && spectatorlist.length) fillspectators(g);
    }

    void scoreboardgui::gui(g3d_gui &g, bool firstpass)
    {
        (void)firstpass;
        // Passes the time stored by show, not the current one, so the start time stays the same
        // over all the calls while the page is up.
        g.start(menustart, 0.03f, nullptr, false);
        fillscoreboard(g);
        g.end();
    }

    // Place and start time are set only on the change from hidden to shown. Repeated calls with
    // true leave the page where it opened, even if the camera has moved since.
    void scoreboardgui::show(bool on)
    {
        if(on && !showing)
        {
            if(curcamera)
            {
                float yaw = curcamera->yaw * float(M_PI / 180);
                float eye = localgameplayer ? localgameplayer->eyeheight : 0;
                // Puts the page menudistance ahead of the camera on the horizontal plane, ignoring
                // pitch, with its height one unit above the camera less the eye height. At yaw 0
                // the offset is along +y, at yaw 90 along -x. Without a camera the previous place
                // is kept.
                menupos = curcamera->pos + vec3f(-std::sin(yaw) * menudistance, std::cos(yaw) * menudistance, 1 - eye);
            }
            menustart = totalmillis;
        }
        showing = on;
    }

    scoreboardgui scoreboardpage;

    namespace
    {
        VARCHANGED(scoreboardshown, "scoreboard", 0, 0, 0, 1, scoreboardpage.show(scoreboardshown != 0));

        void showscores(int *down)
        {
            // Assigning the variable from C++ does not run its change action, so show is called
            // explicitly; the assignment keeps the script's view in step with the key.
            scoreboardshown = *down ? 1 : 0;
            scoreboardpage.show(*down != 0);
        }
        COMMAND(showscores, "D");
    }

    void addscoreboardgui()
    {
        if(scoreboardpage.showing) gui3dadd(&scoreboardpage, scoreboardpage.menupos, scoreboard2d ? 12 : 11);
    }

    // These two act on the page alone and leave scoreboardshown as it is, so ask
    // scoreboardpage.showing whether the page is up.
    void showscoreboard() { scoreboardpage.show(true); }
    void hidescoreboard() { scoreboardpage.show(false); }

    // Keeps everyone tied for the lead: after sorting, entries are popped from the end while they
    // have fewer frags than the first. Frags of 12, 12 and 9 leave two players. The list is not
    // cleared here, so it must be empty on entry, or old entries are sorted in with the new; with
    // no players it stays empty.
    void getbestplayers()
    {
        for(gameplayer *d : playerlist)
            if(d->state != statespectator) bestplayers.add(d);
        sortrange(bestplayers.begin(), bestplayers.end(), playersort);
        while(bestplayers.length > 1 && bestplayers.last()->frags < bestplayers[0]->frags) bestplayers.pop();
    }

    // Appends every team tied for the lead. A mode with team scores supplies its own list, trimmed
    // from the end like the players; otherwise teaminfos decides. bestteams must be empty on
    // entry.
    void getbestteams()
    {
        if(activeclientmode && activeclientmode->hasteamscores())
        {
            growarray<teamscore> scores;
            activeclientmode->listteamscores(scores);
            sortrange(scores.begin(), scores.end(), teamscorecmp);
            while(scores.length > 1 && scores.last().score < scores[0].score) scores.pop();
            for(const teamscore &t : scores) bestteams.add(t.team);
            return;
        }
        int best = INT_MIN;
        for(const teaminfo &t : teaminfos) best = maximum(best, t.score);
        // A team may have players but no entry in teaminfos; it counts as having score 0, so it
        // can lead only when no recorded score is above 0.
        if(best <= 0)
        {
            bool added = false;
            for(const gameplayer *d : playerlist)
            {
                if(d->state == statespectator || teaminfos.find(d->team)) continue;
                bool listed = false;
                // Several players share a team, so a name already in the list is not added again.
                for(const char *team : bestteams) listed = listed || !strcmp(team, d->team);
                if(listed) continue;
                bestteams.add(d->team);
                added = true;
            }
            // Raises the bar to the 0 of the teams just added. If one recorded team stands at -2
            // and another has players but no entry, only the latter is listed; without such a team
            // best stays at -2 and the recorded one leads.
            if(added) best = 0;
        }
        for(const teaminfo &t : teaminfos)
            if(t.score >= best) bestteams.add(t.name);
    }
}
