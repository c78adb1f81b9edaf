// Ragdoll corpses: the bodies of dead players that keep falling and fade out
// after the player has respawned.
#include <algorithm>

#include "game/playermodels.h"
#include "game/players.h"
#include "models/ragdoll.h"
#include "script/script.h"
#include "shell/clock.h"

namespace game
{
    VARP(ragdollmillis, 0, 10000, 300000);
    VARP(ragdollfade, 0, 1000, 300000);

    growarray<gameplayer *> ragdollcorpses;

    namespace
    {
        // How long a corpse is shown in full before it fades.
        int fullmillis() { return std::max(ragdollmillis - ragdollfade, 0); }
    }

    void saveragdoll(gameplayer &d)
    {
        if(!d.ragdoll || !ragdollmillis || (!ragdollfade && gamemillis > d.lastpain + ragdollmillis)) return;
        gameplayer *c = d.corpsecopy();
        // A body already past its full time starts fading now.
        c->lastupdate = ragdollfade && gamemillis > d.lastpain + fullmillis() ? gamemillis - fullmillis() : d.lastpain;
        if(&d == localgameplayer) c->playermodelindex = playermodel;
        ragdollcorpses.add(c);
    }

    void updatecorpses()
    {
        for(int i = 0; i < ragdollcorpses.length; i++)
        {
            gameplayer *c = ragdollcorpses[i];
            if(c->lastupdate + ragdollmillis < gamemillis)
            {
                delete ragdollcorpses.remove(i--);
                continue;
            }
            updateragdoll(c);
        }
    }

    void clearcorpses()
    {
        while(ragdollcorpses.length) delete ragdollcorpses.pop();
    }

    float corpsefade(const gameplayer &corpse)
    {
        if(!ragdollmillis || !ragdollfade) return 1;
        float t = float(gamemillis - fullmillis() - corpse.lastupdate) / std::min(ragdollmillis, ragdollfade);
        return 1 - std::clamp(t, 0.0f, 1.0f);
    }

    bool hasragdoll(const gameplayer *d) { return d->ragdoll != nullptr; }
    void moveragdoll(gameplayer *d) { updateragdoll(d); }
    void deleteragdoll(gameplayer *d) { cleanragdoll(d); }
}
