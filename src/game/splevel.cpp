// A single-player level: setting up its monsters, the invasion's waves, the
// per-frame update, counting, the level's end and its time score, and how
// monsters are drawn and preloaded.
#include "game/monsters.h"

#include <cstdio>
#include <cstdlib>

#include "effects/dynlights.h"
#include "effects/particles/particles.h"
#include "game/mapchange.h"
#include "game/projectiles.h"
#include "game/session.h"
#include "game/tables.h"
#include "models/character.h"
#include "models/model.h"
#include "physics/physics.h"
#include "script/script.h"
#include "shared/random.h"
#include "shell/clock.h"
#include "shell/sound.h"
#include "ui/console.h"
#include "world/entities.h"
#include "world/worldops.h"

namespace game
{
    // Runs the single-player rules on one shared list of monsters and a few counters.
    // `resetmonsters` empties and refills that state for a level, so it has to run before
    // `updatemonsters`, which spawns the invasion, lets the living think, moves fresh corpses and
    // tests whether the level is cleared. Both ways of finishing, all killed or exit reached, meet
    // in `endlevel`. Drawing and counting only read the list, which owns its monsters.
    growarray<monsterent *> monsterlist;
    growarray<int> teleportindexes;
    // `nextspawn` and `levelstart` are points on the `gamemillis` clock, not durations.
    // `monstertotal` includes invasion monsters still to come, which `spawnsleft` counts down.
    int monstertotal = 0, monsterskilled = 0, monstersleft = 0, spawnsleft = 0, nextspawn = 0, levelstart = 0;
    bool monsterhurt = false;
    vec3f monsterhurtpos(0, 0, 0);

    // Scales the invasion and the score: at 3 an invasion has 30 monsters and the time score gains
    // (10 - 3) * 20 = 140 seconds.
    VAR(skill, 1, 3, 10);
    VAR(killsendsp, 0, 1, 1);

    namespace
    {
        enum { soundinvasion = 54, soundrespawnpoint = 59, animvwepidle = 160, animfirstattack = -14 };
        // Invasion monsters come this long after the start, then one a second.
        enum { invasiondelay = 10000, invasioninterval = 1000 };

        void deletemonsters()
        {
            for(monsterent *m : monsterlist)
            {
                // Has to come before the delete, because it is handed the monster itself.
                removeshotsby(*m);
                delete m;
            }
            // Drops the dangling pointers, so a second call finds an empty list and does nothing.
            monsterlist.shrink(0);
        }
    }

    void resetmonsters()
    {
        removetrackedparticles(nullptr);
        removetrackeddynlights(nullptr);
        deletemonsters();
        // Placed monsters are entered in this grid below, so the entries of the deleted ones must
        // go before new ones are added.
        cleardynobjgrid();
        monsterskilled = monstertotal = spawnsleft = monstersleft = 0;
        monsterhurt = false;
        if(m_dmsp(activemode))
        {
            levelstart = nextspawn = gamemillis + invasiondelay;
            // No monster is created yet. Equal values here are how `updatemonsters` recognises the
            // first spawn.
            monstertotal = spawnsleft = skill * 10;
        }
        else if(m_classicsp(activemode))
        {
            levelstart = gamemillis;
            for(const worldent *e : worldents)
            {
                if(e->type != entmonster) continue;
                // Placed monsters start asleep, while those of the invasion start out searching.
                monsterent *m = new monsterent(e->attr2, e->attr1, e->attr3, monstersleep, 100, 0);
                monsterlist.add(m);
                m->pos = e->o;
                findfreespot(m, false);
                // Copied after `findfreespot`, which may move the monster; the grid entry also
                // waits for the final position.
                m->simpos = m->pos;
                griddynobj(*m);
                monstertotal++;
            }
        }
        // These are indexes into `worldents`, so they are collected anew at each reset and stay
        // empty outside the single-player modes.
        teleportindexes.shrink(0);
        if(m_sp(activemode))
            for(int i = 0; i < worldents.length; i++)
                if(worldents[i]->type == entteleport) teleportindexes.add(i);
    }

    namespace
    {
        // The list owns its monsters: they go at exit.
        struct monstersatexit
        {
            // This object is defined after `monsterlist` and so is destroyed before it, while the
            // list can still be walked.
            ~monstersatexit() { deletemonsters(); }
        } freemonsters;
    }

    void spawnrandommonster()
    {
        // A weighted draw: the frequencies are summed until the sum exceeds n. With weights 3 and
        // 5 and n = 4, 3 is not enough but 8 is, so type 1 is taken.
        int n = randombelow(14), type = 0;
        for(int sum = 0; type < nummonstertypes; type++)
        {
            sum += monstertypetable[type].freq;
            if(sum > n) break;
        }
        // The minimum catches a loop that ran off the table because the frequencies summed to n or
        // less.
        monsterlist.add(new monsterent(minimum(type, nummonstertypes - 1), randombelow(360), 0, monstersearch, 1000, 1));
    }

    void updatemonsters(int millis)
    {
        if(m_dmsp(activemode) && spawnsleft > 0 && nextspawn < gamemillis)
        {
            if(spawnsleft == monstertotal)
            {
                conprintf(conmsggameinfo, "\f2The invasion has begun!");
                playsound(soundinvasion);
            }
            spawnsleft--;
            // Counted from now and not from the last due time, so a long pause delays the
            // remaining spawns instead of bunching them.
            nextspawn = gamemillis + invasioninterval;
            spawnrandommonster();
        }
        // A zero `monstertotal` blocks this test, both on a level without monsters and after
        // `endlevel` has run.
        if(killsendsp && monstertotal && !spawnsleft && monsterskilled == monstertotal) endlevel(true);
        // Read before the monsters think: if the flag was off and a hit sets it during the loop,
        // it survives until the next update, where the whole list can see it.
        bool washurt = monsterhurt;
        for(int i = 0; i < monsterlist.length; i++)
        {
            monsterent *m = monsterlist[i];
            if(m->state == statealive) m->think(millis);
            else if(m->state == statedead && gamemillis - m->lastpain < 2000)
            {
                // A dead monster slides and falls for two seconds, then stays.
                m->move = m->strafe = 0;
                if(physstepcount > 0) m->standingon = nullptr;
                stepphysobj(*m, 1, true);
            }
        }
        // A hit alerts sleeping monsters during the one update after it.
        if(washurt) monsterhurt = false;
    }

    void endlevel(bool allkilled)
    {
        conprintf(conmsggameinfo, allkilled ? "\f2you have cleared the map!" : "\f2you reached the exit!");
        // Keeps `updatemonsters` from ending the level again on its next call.
        monstertotal = 0;
        forceintermission();
    }

    // Adds penalties to the real time played, so a lower score is better, and keeps the lowest per
    // map in an alias. `accuracy` is a percentage.
    void savebestscore(int accuracy)
    {
        conprintf(conmsggameinfo, "\f2--- single player time score: ---");
        int played = gamemillis - maptime;
        // Turns game time into real seconds, `gamespeed` being a percentage: 120000 ms at speed
        // 200 gives 60 seconds. The product is 64-bit because 32 bits would overflow after about
        // six hours, and the maximum prevents a division by zero.
        int t = int((long long)played * 100 / (maximum(gamespeed, 1) * 1000LL));
        conprintf(conmsggameinfo, "\f2time taken: %d seconds (%d simulated seconds)", t, played / 1000);
        gameplayer *d = localgameplayer;
        int deaths = d->deaths * 60, remaining = monstersleft * 10, lowskill = (10 - skill) * 20, missed = 100 - accuracy;
        // Each penalty line only when its penalty is not 0.
        if(deaths)
            conprintf(conmsggameinfo, "\f2time penalty for %d deaths (1 minute each): %d seconds", d->deaths, deaths);
        if(remaining)
            conprintf(conmsggameinfo, "\f2time penalty for %d monsters remaining (10 seconds each): %d seconds", monstersleft,
                      remaining);
        if(lowskill) conprintf(conmsggameinfo, "\f2time penalty for lower skill level (20 seconds each): %d seconds", lowskill);
        if(missed) conprintf(conmsggameinfo, "\f2time penalty for missed shots (1 second each %%): %d seconds", missed);
        int score = t + deaths + remaining + lowskill + missed;
        fixedstring alias;
        formatfixed(alias, "bestscore_%s", curmapname);
        const ident *id = lookupident(alias);
        const char *stored = id && id->isalias() ? aliasstr(*id) : nullptr;
        // Without a stored value, or with an empty one, this score becomes the best.
        int best = stored && *stored ? minimum(score, atoi(stored)) : score;
        char text[16];
        snprintf(text, sizeof(text), "%d", best);
        scriptvalue v;
        v.setstring(dupstring(text));
        setalias(alias, v);
        conprintf(conmsggameinfo, "\f2TOTAL SCORE (time + time penalties): %d seconds (best so far: %d seconds)", score, best);
    }

    // Works through damage credited to the local player, so the death takes the same path as a
    // hit.
    void killmonster(monsterent &m) { m.takedamage(400, *localgameplayer); }

    int nummonsters(int tag, int which)
    {
        int n = 0;
        for(const monsterent *m : monsterlist)
        {
            if(m->tag != tag) continue;
            bool dead = m->state == statedead;
            // `which` 0 counts those not dead, 1 the dead, 2 or more both.
            if(which >= 2 || (which == 1) == dead) n++;
        }
        return n;
    }

    void rendermonsters()
    {
        for(monsterent *m : monsterlist)
        {
            bool dead = m->state == statedead;
            // Corpses vanish ten seconds after `lastpain`.
            if(dead && gamemillis - m->lastpain >= 10000) continue;
            if(!dead && m->state != statealive) continue;
            const monstertype &t = m->type();
            modelattach vwep[2];
            if(t.vwep)
            {
                vwep[0].tag = "tag_weapon";
                vwep[0].name = t.vwep;
                vwep[0].anim = animvwepidle;
            }
            float fade = 1;
            // Fades over the tenth second: 9500 ms after death the value is 0.5.
            if(dead) fade -= clampvalue(float(gamemillis - m->lastpain - 9000) / 1000, 0.0f, 1.0f);
            renderdynentmodel(m, t.model, vwep, 0, m->aistate == monsterattack ? animfirstattack : 0, 300, m->lastaction,
                              m->lastpain, fade, false);
        }
    }

    void preloadmonsters()
    {
        // All types are loaded because an invasion draws them at random.
        for(const monstertype &t : monstertypetable) preloadmodel(t.model);
        for(int i = 29; i <= 49; i++) preloadsound(i);
        if(m_dmsp(activemode)) preloadsound(soundinvasion);
        if(m_classicsp(activemode)) preloadsound(soundrespawnpoint);
    }
}

ICOMMAND(nummonsters, "ii", (int *tag, int *which), returnint(game::nummonsters(*tag, *which)));
ICOMMAND(endsp, "", (), game::endlevel(false));
