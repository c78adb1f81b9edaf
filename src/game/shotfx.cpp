// Shot effects: the gun's sound, the quad overlay and the chainsaw loop.
#include "game/shotfx.h"

#include "game/players.h"
#include "game/tables.h"
#include "game/view_pending.h"
#include "physics/physics.h"
#include "shell/clock.h"
#include "shell/sound.h"

namespace game
{
    namespace
    {
        enum { soundquadshot = 12, soundchainsawattack = 66 };

        void shotsounds(int sound, gameplayer &d, int prevaction)
        {
            const vec3f *at = &d.pos;
            if(&d == viewedplayer()) at = nullptr;
            if(d.attacksound >= 0 && d.attacksound != sound)
            {
                if(d.attackchannel >= 0) stopsound(d.attacksound, d.attackchannel, 250);
                d.attacksound = d.attackchannel = -1;
            }
            if(d.idlesound >= 0)
            {
                if(d.idlechannel >= 0) stopsound(d.idlesound, d.idlechannel, 100);
                d.idlesound = d.idlechannel = -1;
            }
            bool looping = false;
            if(sound == soundchainsawattack)
            {
                looping = d.attacksound == soundchainsawattack;
                d.attacksound = soundchainsawattack;
                d.attackchannel = playsound(soundchainsawattack, at, nullptr, 0, -1, 100, d.attackchannel);
            }
            else if(sound >= 0) playsound(sound, at);
            if(d.quadmillis && gamemillis - prevaction > 200 && !looping) playsound(soundquadshot, at);
        }
    }

    void shoteffects(int gun, const vec3f &from, const vec3f &to, gameplayer &d, bool local, int id, int prevaction)
    {
        (void)from;
        (void)to;
        (void)local;
        (void)id;
        if(gun < 0 || gun >= numguns) return;
        int sound = guntable[gun].sound;
        if(gun == gunfist && d.kind == physplayer && chainsawhudgun) sound = soundchainsawattack;
        shotsounds(sound, d, prevaction);
    }
}
