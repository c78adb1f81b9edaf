// The active mode objects of client and server and the shared frag rule.
#include "game/modeinterface.h"

#include <cstring>

#include "net/servplayer.h"

namespace game
{
    // Constant-initialized, so the slots are null before any start-up code runs and a mode
    // registering then is not overwritten.
    clientmode *clientmodeobjects[nummodeobjects] = {};
    clientmode *activeclientmode = nullptr;

    clientmode *clientmodefor(int mode)
    {
        // Kind -1 must be caught before indexing the array.
        int kind = modeobjectof(mode);
        return kind == nomodeobject ? nullptr : clientmodeobjects[kind];
    }
}

namespace server
{
    servmode *servmodeobjects[nummodeobjects] = {};
    servmode *activemode = nullptr;
    modemessagereader modemessagereaders[nummodeobjects] = {};

    servmode *servmodefor(int mode)
    {
        int kind = modeobjectof(mode);
        return kind == nomodeobject ? nullptr : servmodeobjects[kind];
    }

    int servmode::fragpoints(servplayer *victim, servplayer *actor)
    {
        // Suicide is tested first, so it costs a frag in every mode. Teams are compared by name,
        // and in a team mode neither pointer may be null.
        if(victim == actor) return -1;
        if(m_teammode(gamemode) && !strcmp(victim->team, actor->team)) return -1;
        return 1;
    }
}
