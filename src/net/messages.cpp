// The message catalogue's tables and the server's message filter.
#include "net/messages.h"

#include "game/tables.h"
#include "net/servplayer.h"

namespace
{
    // Indexed by the type number, so its order must follow the enum in the header. Channel 0
    // stands at types 4, 28 and 29, channel 2 at 55 and 74, and the -1 at 114.
    const signed char channels[nummessagetypes] = {
        1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1,
        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
        1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
        1, 1, 1, 1, 1, 1, -1,
    };
}

// The unsigned casts turn a negative type into a huge number, so one comparison rejects both ends
// of the range: -1 becomes 4294967295, which is not below 115.
int messagechannel(int type) { return unsigned(type) < unsigned(nummessagetypes) ? channels[type] : -1; }

// A type that the packet parser has no case for needs a positive size here, because `readdefault`
// drops the sender for a size of 0 or -1. The sizes count the type itself, so `msgsound` with 2
// carries one field.
const messagesizeentry messagesizetable[] = {
    {msgconnect, 0}, {msgserverinfo, 0}, {msgwelcome, 1}, {msginitclient, 0}, {msgposition, 0}, {msgtext, 0},
    {msgsound, 2}, {msgclientleft, 2}, {msgfire, 0}, {msgexplode, 0}, {msgsuicide, 1}, {msgdied, 5},
    {msgdamage, 6}, {msghitpush, 7}, {msgshotfx, 10}, {msgexplodefx, 4}, {msgtryspawn, 1}, {msgspawnstate, 14},
    {msgspawn, 3}, {msgforcedead, 2}, {msggunselect, 2}, {msgtaunt, 1}, {msgmapchange, 0}, {msgmapvote, 0},
    {msgteamscores, 0}, {msgitemspawn, 2}, {msgitempickup, 2}, {msgitemacquired, 3}, {msgping, 2},
    {msgpong, 2}, {msgclientping, 2}, {msgtimeleft, 2}, {msgforceintermission, 1}, {msgservertext, 0},
    {msgitemlist, 0}, {msgresume, 0}, {msgeditmode, 2}, {msgeditent, 11}, {msgeditface, 16}, {msgedittex, 16},
    {msgeditmat, 16}, {msgflip, 14}, {msgcopy, 14}, {msgpaste, 14}, {msgrotate, 15}, {msgreplace, 17},
    {msgdelcube, 14}, {msgremip, 1}, {msgeditvslot, 16}, {msgundo, 0}, {msgredo, 0}, {msgnewmap, 2},
    {msggetmap, 1}, {msgsendmap, 0}, {msgeditvar, 0}, {msgmastermode, 2}, {msgkick, 0}, {msgclearbans, 1},
    {msgprivileges, 0}, {msgspectator, 3}, {msgsetmaster, 0}, {msgsetteam, 0}, {msgbaselist, 0},
    {msgbaseinfo, 0}, {msgbasescore, 0}, {msgrepammo, 1}, {msgbaseregen, 6}, {msgannounce, 2},
    {msglistdemos, 1}, {msgdemolist, 0}, {msggetdemo, 2}, {msgsenddemo, 0}, {msgdemoplayback, 3},
    {msgrecorddemo, 2}, {msgstopdemo, 1}, {msgcleardemos, 2}, {msgtakeflag, 3}, {msgreturnflag, 4},
    {msgresetflag, 6}, {msgflagvisibility, 3}, {msgdropflag, 1}, {msgflagdropped, 7}, {msgflagscore, 10},
    {msgflaglist, 0}, {msgteamtext, 0}, {msgfromclient, 0}, {msgauthtry, 0}, {msgauthkick, 0},
    {msgauthchallenge, 0}, {msgauthanswer, 0}, {msgrequestauth, 0}, {msgpausegame, 0}, {msggamespeed, 0},
    {msgaddbot, 2}, {msgdelbot, 1}, {msginitbot, 0}, {msgfrombot, 2}, {msgbotlimit, 2}, {msgbotbalance, 2},
    {msgmapcrc, 0}, {msgcheckmaps, 1}, {msgswitchname, 0}, {msgswitchmodel, 2}, {msgswitchteam, 0},
    {msgtokenlist, 0}, {msgtaketoken, 2}, {msgexpiretokens, 0}, {msgdroptokens, 0}, {msgdeposittokens, 2},
    {msgstealtokens, 0}, {msgservcmd, 0}, {msgdemopacket, 0}, {-1, -1},
};

// Static storage starts as zeros, so a type that no list names stays in class 0, which is accepted
// and counted for a joined client but refused for a connecting one.
unsigned char clientmsgclasses[nummessagetypes], connectmsgclasses[nummessagetypes];

namespace
{
    // The class lists: -n sets class n for the types that follow; 115 ends;
    // a type named twice keeps its last class (55 ends in class 2).
    // Joined clients: 1 refused (what only the server sends, and a repeated
    // connect), 2 edit modes only and counted, 3 edit modes only and not
    // counted, 4 not counted (positions); 0 counted.
    const int clientclasslist[] = {
        -1, 0, 1, 3, 2, 22, 35, 12, 13, 14, 15, 11, 17, 19, 24, 27, 25, 33, 7, 61, 31, 37, 67, 66, 69, 70, 72, 74, 75,
        55, 84, 85, 80, 81, 82, 88, 91, 98, 109, 110, 112, 114,
        -2, 49, 53, 54, 55, 56,
        -3, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 57, 50, 51, 52,
        -4, 4,
        nummessagetypes
    };
    // Connecting clients: 1 the connect, 2 an auth answer, 3 pings; 0 refused.
    const int connectclasslist[] = {-1, msgconnect, -2, msgauthanswer, -3, msgping, nummessagetypes};

    // Class changes are written as negative numbers because 0 is a real type, `msgconnect`. The
    // entries index `classes` unchecked, so a list may hold only types below `nummessagetypes` and
    // must end with that number.
    void fillclasses(unsigned char *classes, const int *list)
    {
        int current = 0;
        for(; *list != nummessagetypes; list++)
            if(*list < 0) current = -*list;
            else classes[*list] = (unsigned char)current;
    }

    // Filled before any client can connect.
    bool classesready = (fillclasses(clientmsgclasses, clientclasslist), fillclasses(connectmsgclasses, connectclasslist), true);

    // Only the first slot starts at -1, and it marks the cache as unfilled. `messagesize`
    // overwrites it with the 0 that the table gives `msgconnect`; without that entry the cache
    // would be rebuilt on each call.
    int messagesizecache[nummessagetypes] = {-1};

    // A number outside the catalogue counts as class 0. From a connecting client it is refused;
    // from a joined one it passes the filter and then fails in `readdefault`, where its size is
    // -1.
    int classof(const unsigned char *classes, int type) { return unsigned(type) < unsigned(nummessagetypes) ? classes[type] : 0; }
}

namespace server
{
    // Fills the cache from the table on the first call, then answers with a plain array lookup.
    int messagesize(int type)
    {
        if(messagesizecache[0] < 0)
        {
            // Types without a table entry must read as -1, not as the 0 that means variable size,
            // so the whole cache is preset before the table is copied in.
            for(int &s : messagesizecache) s = -1;
            for(const messagesizeentry *p = messagesizetable; p->type >= 0; p++) messagesizecache[p->type] = p->size;
        }
        return unsigned(type) < unsigned(nummessagetypes) ? messagesizecache[type] : -1;
    }

    // The order of the tests matters: a client that has not joined gets only the short connecting
    // list, even when it is local, and a joined local client skips the edit-mode and flood checks.
    int filtermessage(int type, servplayer *ci)
    {
        if(ci && !ci->joined)
        {
            switch(classof(connectmsgclasses, type))
            {
                // The connect is taken only while no refusal is pending and an authentication
                // answer only while one is, so at any moment a connecting client can send one of
                // the two, plus pings.
                case 1: return ci->pendingrefusal ? -1 : type;
                case 2: return ci->pendingrefusal ? type : -1;
                case 3: return type;
                default: return -1;
            }
        }
        if(ci && ci->islocal) return type;
        switch(classof(clientmsgclasses, type))
        {
            case 1: return ci ? -1 : type;
            // Outside the edit modes the type is refused; inside them the break leads on to the
            // flood count, unlike class 3, which returns before it.
            case 2:
                if(!m_edit(gamemode)) return -1;
                break;
            case 3: return m_edit(gamemode) ? type : -1;
            case 4: return type;
        }
        // The count goes up before the comparison, so 199 counted messages pass and the 200th
        // gives -2. The server's own messages, with a null `ci`, are not counted.
        if(ci && ++ci->floodcount >= 200) return -2;
        return type;
    }
}
