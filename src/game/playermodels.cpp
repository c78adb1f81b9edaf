// The player model table, the model a player is drawn with and how: its
// animation, team model and attachments.
#include "game/playermodels.h"

#include <cstring>

#include "game/players.h"
#include "game/scoreboard.h"
#include "game/session.h"
#include "game/tables.h"
#include "models/animmodel.h"
#include "models/character.h"
#include "models/model.h"
#include "models/ragdoll.h"
#include "script/script.h"
#include "shell/clock.h"

namespace game
{
    // A row's position is the number that playermodel and playermodelindex hold, so reordering
    // rows changes the model a saved setting picks.
    const playermodelrow playermodeltable[numplayermodels] = {
        {"mrfixit", "mrfixit/blue", "mrfixit/red", "mrfixit/hudguns", nullptr, "mrfixit/horns",
         {"mrfixit/armor/blue", "mrfixit/armor/green", "mrfixit/armor/yellow"}, "mrfixit", "mrfixit_blue", "mrfixit_red", 1},
        {"snoutx10k", "snoutx10k/blue", "snoutx10k/red", "snoutx10k/hudguns", nullptr, "snoutx10k/wings",
         {"snoutx10k/armor/blue", "snoutx10k/armor/green", "snoutx10k/armor/yellow"}, "snoutx10k", "snoutx10k_blue",
         "snoutx10k_red", 1},
        {"ogro2", "ogro2/blue", "ogro2/red", "mrfixit/hudguns", nullptr, "ogro2/quad",
         {"ogro2/armor/blue", "ogro2/armor/green", "ogro2/armor/yellow"}, "ogro", "ogro_blue", "ogro_red", 1},
        {"inky", "inky/blue", "inky/red", "inky/hudguns", nullptr, "inky/quad",
         {"inky/armor/blue", "inky/armor/green", "inky/armor/yellow"}, "inky", "inky_blue", "inky_red", 1},
        {"captaincannon", "captaincannon/blue", "captaincannon/red", "captaincannon/hudguns", nullptr,
         "captaincannon/quad", {"captaincannon/armor/blue", "captaincannon/armor/green", "captaincannon/armor/yellow"},
         "captaincannon", "captaincannon_blue", "captaincannon_red", 1},
    };

    // The upper bound keeps the setting inside the table; playermodelfor uses it as the fallback
    // row without checking it again.
    VARFP(playermodel, 0, 0, numplayermodels - 1, playermodelchanged());
    VARP(forceplayermodels, 0, 0, 1);
    VARP(ragdoll, 0, 1, 1);
    VARP(hidedead, 0, 0, 2);
    VARP(teamskins, 0, 0, 1);
    VAR(testquad, 0, 0, 1);
    VAR(testarmour, 0, 0, 1);
    VAR(testteam, 0, 0, 3);

    namespace
    {
        // Animation ids of the models (their "hold 1".. and "attack 1"..
        // rows start at the fist).
        enum
        {
            animhold = 7, animattack = 14, animtaunt = 27, animwin = 28, animlose = 29,
            animvwepidle = 32, animvwepshoot = 33, animshield = 34, animpowerup = 35
        };

        bool validrow(int n) { return n >= 0 && n < numplayermodels; }

        // "vwep/<gun model folder>" of a player gun.
        const char *vwepmodel(int gun)
        {
            // Each name is built on first use and then kept, so the returned pointer stays valid
            // after the call and can be stored in an attachment. The gun must already be known to
            // lie in the player gun range.
            static fixedstring names[numplayerguns];
            if(!names[gun][0]) formatfixed(names[gun], "vwep/%s", guntable[gun].file);
            return names[gun];
        }
    }

    const playermodelrow *playermodelfor(const gameplayer &d)
    {
        int n = &d == localgameplayer || forceplayermodels ? playermodel : d.playermodelindex;
        return &playermodeltable[validrow(n) ? n : playermodel];
    }

    const char *playermodelicon(const gameplayer &d, int team)
    {
        const playermodelrow *row = playermodelfor(d);
        return team == 1 ? row->blueicon : team == 2 ? row->redicon : row->icon;
    }

    bool leadsintermission(const gameplayer &d)
    {
        if(m_teammode(activemode))
        {
            for(const char *team : bestteams) if(!strcmp(team, d.team)) return true;
            return false;
        }
        // Matches by address, so a copied record such as a corpse does not count as the player it
        // was copied from.
        return bestplayers.find(const_cast<gameplayer *>(&d)) >= 0;
    }

    void renderplayer(gameplayer &d, const playermodelrow *row, int team, float fade, bool mainpass)
    {
        int gun = d.gunselect, lastaction = d.lastaction;
        bool playergun = gun >= 0 && gun < numplayerguns;
        int hold = 0, attack = 0, delay = 0;
        if(playergun)
        {
            // The gun number is added to the first animation of each block, so gun 3 holds with 10
            // and attacks with 17. The pistol leaves hold at 0.
            if(gun != gunpistol && !row->vwep) hold = (animhold + gun) | animloop;
            attack = animattack + gun;
            // How long after lastaction the attack still shows: a gun with an attackdelay of 500
            // gets 550 ms.
            delay = row->vwep ? 300 : guntable[gun].attackdelay + 50;
        }
        bool alive = d.state == statealive;
        if(inintermission && d.state != statedead)
        {
            // Clearing these also keeps the weapon attachment below out of its shooting animation,
            // which needs a nonzero lastaction.
            lastaction = delay = 0;
            hold = attack = (leadsintermission(d) ? animwin : animlose) | animloop;
        }
        else if(alive && d.lasttaunt && gamemillis - d.lasttaunt < 1000 && gamemillis - lastaction > delay)
        {
            // Reached only once the attack's own delay is over: with a delay of 550, a shot 200 ms
            // ago still shows the attack, and the taunt gets what then remains of its 1000 ms.
            hold = attack = animtaunt;
            delay = 1000;
            lastaction = d.lasttaunt;
        }

        // At most four entries are filled: weapon, powerup, shield and muzzle. No count is handed
        // to renderdynentmodel, so the untouched entry after them has to mark the end; a further
        // attachment needs a larger array.
        modelattach a[5];
        int n = 0;
        if(playergun && !(row->vwep && gun == gunfist))
        {
            modelattach &w = a[n++];
            w.tag = "tag_weapon";
            w.name = row->vwep ? row->vwep : vwepmodel(gun);
            w.anim = animvwepidle | animloop;
            w.basetime = 0;
            if(lastaction && d.lastattackgun == gun && gamemillis < lastaction + delay)
            {
                w.anim = animvwepshoot;
                w.basetime = lastaction;
            }
        }
        if(alive && (testquad || d.quadmillis) && row->powerup)
        {
            a[n].tag = "tag_powerup";
            a[n].name = row->powerup;
            a[n++].anim = animpowerup | animloop;
        }
        if(alive && (testarmour || d.armour))
        {
            const char *armour = row->armour[clampvalue(d.armourtype, 0, 2)];
            if(armour)
            {
                a[n].tag = "tag_shield";
                a[n].name = armour;
                a[n++].anim = animshield | animloop;
            }
        }
        if(mainpass)
        {
            // Preset so that a place from an earlier frame does not linger if the tag is not
            // filled in. The attachment points into d itself, not at a copy.
            d.muzzle = vec3f(-1, -1, -1);
            a[n].tag = "tag_muzzle";
            a[n].pos = &d.muzzle;
            n++;
        }

        // Shifted by one so that 0 can mean off: 1 forces the plain model, 2 the blue and 3 the
        // red.
        if(testteam) team = testteam - 1;
        const char *name = team == 1 ? row->bluemodel : team == 2 ? row->redmodel : row->model;
        // Old pain is hidden during the intermission so that it cannot disturb the win or lose
        // animation.
        int lastpain = inintermission && d.state != statedead ? 0 : d.lastpain;
        renderdynentmodel(&d, name, n ? a : nullptr, hold, attack, delay, lastaction, lastpain, fade,
                          ragdoll && row->ragdoll);
    }

    void playermodelchanged()
    {
        // The setting may change before there is a local player. Nothing is lost then, as
        // playermodelfor reads it whenever a player is drawn.
        if(!localgameplayer) return;
        if(localgameplayer->clientnum < 0) localgameplayer->playermodelindex = playermodel;
        cleanragdoll(localgameplayer);
        auto drop = [](gameplayer *d)
        {
            // A body drawn with its own model is not affected by the change and keeps its ragdoll.
            // With forceplayermodels off, index 2 is kept, while index 9 lies outside the table,
            // falls back to the local choice and is dropped.
            if(!d->ragdoll || (!forceplayermodels && validrow(d->playermodelindex))) return;
            deleteragdolldata(d->ragdoll);
            // Cleared so that nothing reaches the freed ragdoll through this record.
            d->ragdoll = nullptr;
        };
        for(gameplayer *d : ragdollcorpses) drop(d);
        // The local player is left out because cleanragdoll has already dealt with it.
        for(gameplayer *d : playerlist) if(d != localgameplayer) drop(d);
    }
}
