// The two-number score on the HUD: the leading score and the one that
// matters to the viewed player, each coloured by whose it is.
#include <cstdio>
#include <cstring>

#include "game/hud.h"
#include "game/players.h"
#include "game/scoreboard.h"
#include "game/spectating.h"
#include "game/tables.h"
#include "script/script.h"

namespace game
{
    VARP(hudscore, 0, 0, 1);
    FVARP(hudscorescale, 1e-3f, 1.0f, 1e3f);
    VARP(hudscorealign, -1, 0, 1);
    FVARP(hudscorex, 0, 0.50f, 1);
    FVARP(hudscorey, 0, 0.03f, 1);
    HVARP(hudscoreplayercolour, 0, 0x60A0FF, 0xFFFFFF);
    HVARP(hudscoreenemycolour, 0, 0xFF4040, 0xFFFFFF);
    VARP(hudscorealpha, 0, 255, 255);
    VARP(hudscoresep, 0, 200, 1000);

    namespace
    {
        // The team a player is grouped under; null for none.
        const char *groupteamof(const gameplayer *d) { return m_teammode(activemode) && d->team[0] ? d->team : nullptr; }

        // The pointer test also matches two nulls, the group without a team; a null against a name
        // is no match and never reaches `strcmp`.
        bool groupisteam(const scoregroup *g, const char *team)
        {
            return g->team == team || (g->team && team && !strcmp(g->team, team));
        }
    }

    void drawhudscore(int w, int h)
    {
        int groups = groupplayers();
        if(!groups) return;
        const gameplayer *f = followingplayer();
        // While following someone the score is shown from that player's side, not the local
        // player's.
        const gameplayer *v = f ? f : localgameplayer;
        if(!v) return;
        const scoregroup *first = scoregroups[0];
        int score1 = 0, score2 = 0;
        bool second = false, leading = false;
        if(!m_teammode(activemode))
        {
            const gameplayer *leader = first->players[0];
            score1 = leader->frags;
            leading = v == leader;
            if(first->players.length >= 2)
            {
                second = true;
                // A leader sees the runner-up, everyone else their own score: with frags 12, 9 and
                // 5 the first player reads 12 and 9, the third 12 and 5.
                score2 = leading ? first->players[1]->frags : v->frags;
            }
        }
        else
        {
            const char *team = groupteamof(v);
            score1 = first->score;
            leading = groupisteam(first, team);
            if(groups >= 2)
            {
                if(leading)
                {
                    second = true;
                    score2 = scoregroups[1]->score;
                }
                else
                    for(int i = 0; i < groups; i++)
                        if(groupisteam(scoregroups[i], team))
                        {
                            second = true;
                            score2 = scoregroups[i]->score;
                            break;
                        }
            }
        }
        // In a tie the order of the list decides who comes first; the viewed side is then treated
        // as leading, so at 10 to 10 the left number has the player colour whichever side is
        // listed first.
        if(second && score1 == score2) leading = true;

        char text1[16], text2[16];
        snprintf(text1, sizeof(text1), "%d", clampvalue(score1, -999, 9999));
        snprintf(text2, sizeof(text2), "%d", clampvalue(score2, -999, 9999));
        float w1 = 0, h1 = 0, w2 = 0, h2 = 0, w00 = 0, h00 = 0;
        hudpaint->measure(text1, w1, h1);
        if(second) hudpaint->measure(text2, w2, h2);
        hudpaint->measure("00", w00, h00);
        // Both numbers are centred in cells of equal width, at least that of "00", so going from 9
        // to 10 does not move the layout unless the font makes some number wider than that.
        float cell = maximum(maximum(w1, w2), w00);
        float s = hudscorescale;
        // Divided by the scale because `pushscale` multiplies it back: with w 3200, `hudscorex`
        // 0.5 and scale 2, x is 800 and lands at 1600.
        float x = hudscorex * w / s, y = hudscorey * h / s;
        // Counts both cells even when one number is shown, so the first stays put when a second
        // appears. With a cell of 100 and a gap of 200 the pair is 400 wide: alignment 1 moves it
        // left by 400, 0 by 200, -1 not at all.
        float pair = hudscoresep + 2 * cell;
        if(hudscorealign == 1) x -= pair;
        else if(hudscorealign == 0) x -= pair / 2;
        int colour1 = leading ? hudscoreplayercolour : hudscoreenemycolour;
        int colour2 = leading ? hudscoreenemycolour : hudscoreplayercolour;
        hudpaint->pushscale(s);
        hudpaint->text(text1, x + (cell - w1) / 2, y - h1 / 2, colour1, hudscorealpha);
        if(second) hudpaint->text(text2, x + (cell - w2) / 2 + hudscoresep + cell, y - h2 / 2, colour2, hudscorealpha);
        hudpaint->popscale();
    }
}
