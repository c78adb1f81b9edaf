// Info queries and their replies, both sides of the wire: the input's first
// byte picks the side. A query (at most 32 bytes, as the engine server takes
// them) is answered by the game server with two players in a team mode; a
// reply is read into a browser entry that waits for its first packed int as
// a stamp. The entry's texts stay short and printable, and it never holds
// more attributes than the reply had bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <enet/enet.h>

#include "fuzzinit.h"
#include "net/browser.h"
#include "net/gameserver.h"
#include "net/servplayer.h"
#include "shared/charset.h"
#include "shared/packing.h"

namespace
{
    server::servplayer *players[2];

    void checktext(const char *t, bool spaces)
    {
        size_t n = strlen(t);
        if(n > 259) abort();
        for(size_t i = 0; i < n; i++)
            if(!ischarprint(uchar(t[i])) && !(spaces && t[i] == ' ')) abort();
    }
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::start();
    server::gamemode = 2;
    server::timelimit = 600000;
    for(int i = 0; i < 2; i++)
    {
        players[i] = server::newservplayer();
        players[i]->clientnumber = i;
        players[i]->joined = true;
        copybounded(players[i]->team, i ? "evil" : "good");
        server::servplayers.add(players[i]);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if(!size) return 0;
    const uchar *body = data + 1;
    int length = int(minimum(size - 1, size_t(5000)));
    if(data[0] & 1)
    {
        if(length > 32) return 0;
        static uchar storage[5000];
        memcpy(storage, body, size_t(length));
        bytebuf request(storage, length), reply(storage, sizeof(storage));
        reply.position = length;
        server::answerinfoquery(request, reply);
        if(reply.position > reply.size) abort();
        return 0;
    }
    clearserverentries(true);
    ENetAddress from;
    from.host = 0x0100007F;
    from.port = 40001;
    browserentry *e = newbrowserentry("127.0.0.1", 40000, from.host);
    bytebuf p(const_cast<uchar *>(body), length);
    e->sentstamps[0] = p.unpackint();
    takepingreply(from, body, length);
    if(e->attributes.length > length) abort();
    checktext(e->map, false);
    checktext(e->description, true);
    return 0;
}
