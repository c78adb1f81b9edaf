// Channel-1 packets from a server: the message handler with its nested
// blocks, on a welcomed client with a few remote players; with the first
// byte odd, in capture-the-flag with two flags; with its low bits 2, in
// capture with two bases; with its low bits 4, in collect with two bases and
// a skull. Every stored name and team
// must come out filtered and cut, every selected gun must be one of the
// players' guns, every flag carrier one of the players, and the reader must
// stay within the packet.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzzinit.h"
#include "game/captureclient.h"
#include "game/collectclient.h"
#include "game/ctfclient.h"
#include "game/tables.h"
#include "game/players.h"
#include "game/session.h"
#include "net/messages.h"
#include "shared/charset.h"
#include "shared/packing.h"

namespace
{
    bool filtered(const char *text, size_t len)
    {
        size_t n = strlen(text);
        if(n > len) return false;
        for(size_t i = 0; i < n; i++)
            if(!ischarprint(uchar(text[i]))) return false;
        return true;
    }
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::start(fuzz::withworld | fuzz::withplayer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    uchar welcome = msgwelcome;
    bytebuf w(&welcome, 1);
    game::handlemessages(-1, nullptr, w);
    game::localgameplayer->clientnum = 0;
    for(int cn = 1; cn < 4; cn++) game::clientslot(cn);
    game::ctfclientmode &ctf = game::ctfclient;
    ctf.flags.setlength(0);
    if(size && (data[0] & 1))
    {
        game::activemode = 11;
        game::activeclientmode = &ctf;
        for(int i = 0; i < 2; i++)
        {
            game::clientflag &f = ctf.flags.add();
            f = game::clientflag();
            f.index = i;
            f.team = i + 1;
            f.spawnloc = vec3f(100 + 200 * i, 100, 0);
        }
        ctf.flags[1].carrier = game::playerbynum(2);
    }
    game::captureclientmode &capture = game::captureclient;
    capture.bases.setlength(0);
    if(size && (data[0] & 3) == 2)
    {
        game::activemode = 9;
        game::activeclientmode = &capture;
        for(int i = 0; i < 2; i++)
        {
            game::clientbase &b = capture.bases.add();
            b = game::clientbase();
            b.o = vec3f(100 + 200 * i, 100, 0);
            b.ammotype = i + 1;
        }
    }
    game::collectclientmode &collect = game::collectclient;
    collect.bases.setlength(0);
    collect.tokens.setlength(0);
    if(size && (data[0] & 7) == 4)
    {
        game::activemode = 20;
        game::activeclientmode = &collect;
        collect.addbase(0, vec3f(100, 100, 0), 1, entitylight());
        collect.addbase(1, vec3f(300, 100, 0), 2, entitylight());
        collect.addtoken(1, vec3f(200, 200, 0), 2);
    }
    std::vector<uchar> packet(data, data + size);
    bytebuf p(packet.data(), int(packet.size()));
    game::handlemessages(-1, nullptr, p);
    if(p.position > p.size + 8) abort();
    for(const gameplayer *d : game::playerlist)
    {
        if(!filtered(d->name, 15) || !filtered(d->team, 4)) abort();
        if(d->gunselect < 0 || d->gunselect >= numplayerguns || d->lastattackgun < 0 || d->lastattackgun >= numplayerguns)
            abort();
    }
    if(!filtered(game::servauth, 259)) abort();
    for(const game::clientflag &f : ctf.flags)
    {
        bool known = !f.carrier;
        for(const gameplayer *d : game::playerlist) known = known || d == f.carrier;
        if(!known) abort();
    }
    if(ctf.flags.length > game::ctfclientmode::maxflags) abort();
    if(capture.bases.length > 2) abort();
    if(collect.bases.length > 2) abort();
    for(const gameplayer *d : game::playerlist)
        if(d->carriedtokens < 0 || d->carriedtokens > game::collectclientmode::maxcarried) abort();
    for(const game::clientbase &b : capture.bases)
        if(strlen(b.owner) >= fixedstringsize || strlen(b.enemy) >= fixedstringsize) abort();
    game::resetonleave(true);
    ctf.flags.setlength(0);
    capture.bases.setlength(0);
    capture.scores.setlength(0);
    collect.bases.setlength(0);
    collect.tokens.setlength(0);
    game::activeclientmode = nullptr;
    game::activemode = 0;
    return 0;
}
