// pending: until the handler's other parts exist their messages are read
// past (fixed-size ones by the size table, the few variable ones of a
// welcome by their fields) and anything else ends the buffer.
#include "game/gamemessages_pending.h"

#include "edit/editmode_pending.h"
#include "game/life.h"
#include "game/mapchange.h"
#include "game/messagequeue.h"
#include "game/session.h"
#include "game/tables.h"
#include "net/messages.h"
#include "shared/packing.h"
#include "world/entities.h"
#include "world/mapfile.h"
#include "world/worldops.h"

// A weak definition gives way at link time to an ordinary one of the same function, such as
// handlegamemessage() in gamemessages.cpp. Without the attribute, linking both would fail on a
// duplicate symbol.
#define PENDING __attribute__((weak))

namespace game
{
    PENDING bool handlegamemessage(int type, messagecontext &c, bytebuf &p)
    {
        switch(type)
        {
            case msgmapchange:
            {
                char name[messagebufsize];
                unpackstring(name, p);
                int mode = p.unpackint();
                if(p.overread()) return false;
                filtermapname(name);
                changemaplocal(name, mode);
                c.mapchanged = true;
                if(p.unpackint()) spawnitems(false);
                else senditemspending = false;
                return true;
            }
            case msgteamscores:
                for(;;)
                {
                    char team[messagebufsize];
                    unpackstring(team, p);
                    if(p.overread() || !team[0]) break;
                    p.unpackint();
                }
                return true;
            case msgresume:
                // The 16 ints are one player's state as parsestate() reads it in the resume form:
                // four resume fields, six more up to the gun, then the ammunition. Both places
                // must change together.
                while(p.unpackint() >= 0 && !p.overread())
                    for(int i = 0; i < 16; i++) p.unpackint();
                return true;
            case msgtimeleft: timeupdate(p.unpackint()); return true;
            case msgitemlist:
                for(;;)
                {
                    int i = p.unpackint();
                    if(i < 0 || p.overread()) break;
                    p.unpackint();
                    if(c.mapchanged && worldents.inrange(i)) worldents[i]->flags |= entflagspawned;
                }
                return true;
        }
        int size = server::messagesize(type);
        // Without a fixed size the start of the next message is unknown, so the buffer ends here.
        if(size <= 0) return false;
        // The size counts the type, which is already read: a size of 4 leaves three ints.
        for(int i = 1; i < size; i++) p.unpackint();
        return true;
    }

    // Marks the whole buffer as read and keeps nothing of the file.
    PENDING void storereceivedfile(bytebuf &p) { p.position = p.size; }
}
