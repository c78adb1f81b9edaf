// Characters' anim words from their state.
#include "models/character.h"

#include <algorithm>

#include "game/players.h"
#include "models/animmodel.h"
#include "models/ragdoll.h"
#include "models/rendermodel.h"
#include "physics/dynent.h"
#include "render/camera.h"
#include "script/script.h"
#include "shell/clock.h"

// Works out how a character looks from its state and hands that to the model renderer.
// characterposeof picks one main animation by priority (override, death, editing, lag, then pain
// or attack over the held one); in the last of these cases movementanim's result joins the same
// word, shifted up by animsecondary. renderdynentmodel asks for that pose and passes it to
// rendermodel. Asking for a pose also changes the entity: a ragdoll that no longer fits is
// dropped.
VAR(animoverride, -1, 0, numanims - 1);
VAR(testanims, 0, 0, 1);
VAR(testpitch, -90, 0, 90);

namespace {

enum
{
    animdead = 0, animdying = 1, animidle = 2, animforward = 3, animbackward = 4, animleft = 5, animright = 6,
    animpain = 21, animjump = 22, animsink = 23, animswim = 24, animedit = 25, animlag = 26
};
const int secondarymask = 0x7ff << animsecondary;

// Viewing a model preview (the renderer's view target).
const int viewmodelpreview = 3;

bool islocal(const dynent *d) { return d == game::localgameplayer; }

// A lasttaunt of 0 counts as no taunt; without that test players would seem to taunt during the
// first second of game time. The kind test comes first because the cast is valid only for a
// player.
bool taunting(const dynent *d)
{
    return d->kind == physplayer && gamemillis - static_cast<const gameplayer *>(d)->lasttaunt < 1000 &&
           static_cast<const gameplayer *>(d)->lasttaunt;
}

// The movement overlay: swimming or sinking, jumping, or the way d moves.
int movementanim(const dynent *d)
{
    bool taunt = taunting(d);
    if(d->inliquid && d->physstate <= physfall)
    {
        if((d->move || d->strafe) && !taunt) return animswim | animloop;
        return (d->vel.z + d->fallvel.z > 0 ? animswim : animsink) | animloop;
    }
    if(d->airtime > 100) return animjump | animlast;
    if(taunt) return 0;
    if(d->move > 0) return animforward | animloop;
    // Sideways is tested before backward, so backing off diagonally shows the strafe, while a
    // forward diagonal has already returned animforward.
    if(d->strafe) return (d->strafe > 0 ? animleft : animright) | animloop;
    if(d->move < 0) return animbackward | animloop;
    return 0;
}

} // namespace

characterpose characterposeof(dynent *d, int hold, int attack, int attackdelay, int lastaction, int lastpain, float fade,
                              bool ragdoll)
{
    characterpose c;
    int anim = hold ? hold : animidle | animloop;
    c.yaw = testanims && islocal(d) ? 0 : d->yaw + 90;
    c.pitch = testpitch && islocal(d) ? testpitch : d->pitch;
    c.o = d->pos - vec3f(0, 0, d->eyeheight);
    if(animoverride) anim = (animoverride < 0 ? animall : animoverride) | animloop;
    else if(d->state == statedead)
    {
        c.basetime = lastpain;
        if(ragdoll)
        {
            // A ragdoll from an earlier death goes; this death makes its own.
            if(d->ragdoll && d->ragdoll->millis < lastpain) cleanragdoll(d);
            anim = animdying | animnopitch | (d->ragdoll ? 0 : animragdoll);
        }
        else anim = gamemillis - lastpain > 1000 ? animdead | animloop | animnopitch : animdying | animnopitch;
    }
    else if(d->state == stateediting || d->state == statespectator) anim = animedit | animloop;
    else if(d->state == statelagged) anim = animlag | animloop;
    else
    {
        if(gamemillis - lastpain < 300)
        {
            anim = animpain;
            c.basetime = lastpain;
        }
        else if(lastpain < lastaction)
        {
            // A negative attack has no time limit while lastaction is the later time; a positive
            // one ends after attackdelay ms and is skipped for monsters.
            if(attack < 0)
            {
                anim = -attack;
                c.basetime = lastaction;
            }
            else if(d->kind != physmonster && gamemillis - lastaction < attackdelay)
            {
                anim = attack;
                c.basetime = lastaction;
            }
        }
        if(int overlay = movementanim(d)) anim |= overlay << animsecondary;
        // When the main animation is only idling, the movement takes its place: idle with
        // animforward above it becomes animforward alone, and idle then fills the empty secondary
        // bits below. An attack on the run stays main, with the movement second.
        if((anim & animindex) == animidle && anim & secondarymask) anim >>= animsecondary;
    }
    if(d->ragdoll && !(ragdoll && (anim & animindex) == animdying)) cleanragdoll(d);
    if(!(anim & secondarymask)) anim |= (animidle | animloop) << animsecondary;

    c.flags = modellight;
    if(!islocal(d) && !(anim & animragdoll)) c.flags |= modelcullvfc | modelcullocclude | modelcullquery;
    c.flags |= d->kind == physplayer ? modelfullbright : modelculldist;
    if(d->state == statelagged) fade = std::min(fade, 0.3f);
    else c.flags |= modeldynshadow;
    // A preview is drawn with no flags at all, so neither culling nor the dynamic shadow is asked
    // for.
    if(viewtarget == viewmodelpreview) c.flags = 0;
    c.fade = fade;
    c.anim = anim;
    return c;
}

void renderdynentmodel(dynent *d, const char *name, modelattach *attachments, int hold, int attack, int attackdelay,
                       int lastaction, int lastpain, float fade, bool ragdoll)
{
    characterpose c = characterposeof(d, hold, attack, attackdelay, lastaction, lastpain, fade, ragdoll);
    rendermodel(nullptr, name, c.anim, c.o, c.yaw, c.pitch, c.flags, d, attachments, c.basetime, 0, c.fade);
}
