// Position records on channel 0: writing the players this client runs,
// reading everybody else's.
#include "game/positions.h"

#include <cmath>

#include <enet/enet.h>

#include "game/life.h"
#include "game/players.h"
#include "game/spectating.h"
#include "net/client.h"
#include "net/messages.h"
#include "physics/physics.h"
#include "shared/packing.h"
#include "shell/clock.h"
#include "world/octree.h"

namespace game
{
    namespace
    {
        // Turns a player's motion into a compact record of varying length and back. The flags go
        // out ahead of the fields they describe, so packposition and readpositionrecord must
        // handle the same fields in the same order. Outgoing records are gathered into a packet by
        // sendpositions or sent singly by sendposition. Incoming ones are matched to a player and
        // a life by handlepositions, then applyrecord sets the new state and either jumps to it or
        // keeps the difference for smoothing.
        enum
        {
            // The three coordinate flags are neighbouring bits in axis order, which lets
            // packposition pick one with flagxbig << k.
            flagxbig = 0x01, flagybig = 0x02, flagzbig = 0x04, flagfastmove = 0x08, flagfalling = 0x10,
            flagfastfall = 0x20, flagfalldir = 0x40, flaggameclip = 0x80,
        };

        // Low byte first, as getword expects. Higher bits are dropped here; a large coordinate
        // sends them in a third byte.
        void putword(packetwriter &q, int v)
        {
            q.putbyte(uchar(v & 0xFF));
            q.putbyte(uchar((v >> 8) & 0xFF));
        }

        // Degrees of a vector: heading and elevation; 0 for a zero vector.
        void vectorangles(const vec3f &v, float &yaw, float &pitch)
        {
            float len = v.magnitude();
            if(len <= 0)
            {
                yaw = pitch = 0;
                return;
            }
            // Yaw 0 points along +y and grows towards -x: the vector (-1, 0, 0) gives 90.
            // directionvector is the inverse and must keep the same convention.
            yaw = std::atan2(v.x, v.y) * (-180.0f / float(M_PI));
            // Rounding can push the quotient slightly past 1, where asin would return NaN.
            pitch = std::asin(clampvalue(v.z / len, -1.0f, 1.0f)) * (180.0f / float(M_PI));
        }

        // The players whose records this client sends: its own and its bots.
        bool ourplayer(const gameplayer *d)
        {
            // The bot mind exists just while this client runs the player, so the pointer tells its
            // own bots from those of others.
            return d == localgameplayer || d->botmindpointer != nullptr;
        }

        bool sendsposition(const gameplayer *d) { return d->state == statealive || d->state == stateediting; }
    }

    int packdirection(float yaw, float pitch)
    {
        // The remainder keeps the dividend's sign; only a negative one is
        // brought into 0..359 (adding 360 to a yaw of -360 would give 360).
        int yawpart = int(yaw) % 360;
        if(yawpart < 0) yawpart += 360;
        // Elevation is shifted to 0..180 so that it packs without a sign. Yaw 90 with pitch 0
        // gives 90 + 360 * 90 = 32490, and the largest value, 359 + 360 * 180, still fits 16 bits.
        int pitchpart = clampvalue(int(pitch + 90), 0, 180);
        return yawpart + 360 * pitchpart;
    }

    void unpackdirection(int value, float &yaw, float &pitch)
    {
        yaw = float(value % 360);
        // 32490 / 360 gives 90, so pitch 0 again. A 16-bit word can also hold values above the
        // packed range: 65535 / 360 is 182, which is capped to 180 and read as straight up.
        pitch = float(minimum(value / 360, 180) - 90);
    }

    void packposition(const gameplayer *d, packetwriter &q)
    {
        q.packint(msgposition);
        q.packuint(uint(d->clientnum));
        // Physics state in bits 0 to 2, life bit in 3, move in 4 and 5, strafe in 6 and 7. State
        // 5, life 7, move 1 and strafe -1 give 5 + 8 + 16 + 192 = 221; -1 becomes 3 in two bits
        // and unpackinput turns it back.
        uchar physbyte = uchar((d->physstate & 7) | ((d->lifesequence & 1) << 3) | ((d->move & 3) << 4) | ((d->strafe & 3) << 6));
        q.putbyte(physbyte);
        // Sixteenths of a unit, measured at the feet: 100.5 is sent as 1608. The receiver adds its
        // own eye height again.
        int o[3] = { int(d->pos.x * 16), int(d->pos.y * 16), int((d->pos.z - d->eyeheight) * 16) };
        int speed = int(minimum(d->vel.magnitude(), 65535.0f));
        int fall = int(minimum(d->fallvel.magnitude(), 65535.0f));
        uint flags = 0;
        // The cast makes a negative value huge, so it too takes the 24-bit form, which keeps the
        // sign. 5000 units are 80000 sixteenths, more than 65535, and need the third byte as well.
        for(int k = 0; k < 3; k++) if(uint(o[k]) > 0xFFFF) flags |= flagxbig << k;
        if(speed > 0xFF) flags |= flagfastmove;
        bool falling = d->fallvel.x != 0 || d->fallvel.y != 0 || d->fallvel.z != 0;
        if(falling)
        {
            flags |= flagfalling;
            if(fall > 0xFF) flags |= flagfastfall;
            // A straight drop needs no direction, since the reader rebuilds it from the speed
            // alone.
            if(d->fallvel.x != 0 || d->fallvel.y != 0 || d->fallvel.z > 0) flags |= flagfalldir;
        }
        ivec3 feet(vec3f(d->pos.x, d->pos.y, d->pos.z - d->eyeheight));
        // Without a loaded world there is no material to look up, and the flag stays clear.
        if(worldroot && (materialat(feet) & 0xE0) == 0x60) flags |= flaggameclip;
        q.packuint(flags);
        for(int k = 0; k < 3; k++)
        {
            putword(q, o[k]);
            if(flags & (flagxbig << k)) q.putbyte(uchar((o[k] >> 16) & 0xFF));
        }
        putword(q, packdirection(d->yaw, d->pitch));
        q.putbyte(uchar(clampvalue(int(d->roll + 90), 0, 180)));
        q.putbyte(uchar(speed & 0xFF));
        if(flags & flagfastmove) q.putbyte(uchar((speed >> 8) & 0xFF));
        float yaw, pitch;
        vectorangles(d->vel, yaw, pitch);
        // Written even at rest, because the reader takes this word unconditionally; a zero
        // velocity sends 32400, heading 0 and level.
        putword(q, packdirection(yaw, pitch));
        if(flags & flagfalling)
        {
            q.putbyte(uchar(fall & 0xFF));
            if(flags & flagfastfall) q.putbyte(uchar((fall >> 8) & 0xFF));
            if(flags & flagfalldir)
            {
                vectorangles(d->fallvel, yaw, pitch);
                putword(q, packdirection(yaw, pitch));
            }
        }
    }

    void sendpositions()
    {
        packetwriter q(100, 0);
        if(!q.packet) return;
        bool any = false;
        for(const gameplayer *d : playerlist) if(ourplayer(d) && sendsposition(d))
        {
            packposition(d, q);
            any = true;
        }
        // With every player dead or spectating, no packet is sent.
        if(!any) return;
        sendpackettoserver(q.finishpacket(), channelpositions);
    }

    void sendposition(const gameplayer *d)
    {
        if(!sendsposition(d)) return;
        packetwriter q(100, 0);
        if(!q.packet) return;
        packposition(d, q);
        sendpackettoserver(q.finishpacket(), channelpositions);
    }
}

namespace game
{
    namespace
    {
        int getword(bytebuf &p)
        {
            // Read in a statement of its own: within one expression the two getbyte calls could
            // run in either order and swap the bytes.
            int lo = p.getbyte();
            return lo | (p.getbyte() << 8);
        }

        // A coordinate: 16 bits, or with its flag 24 bits sign-extended.
        float getcoord(bytebuf &p, bool big)
        {
            int v = getword(p);
            if(big)
            {
                v |= p.getbyte() << 16;
                // Copies the sign bit of the 24-bit value upwards: the bytes F0 FF FF become -16,
                // which is coordinate -1.
                if(v & 0x800000) v |= ~0xFFFFFF;
            }
            return v / 16.0f;
        }

        // Undoes the two-bit form of move and strafe: 0 and 1 stand for themselves, 2 and 3 give
        // -1.
        int unpackinput(int bits) { return bits & 2 ? -1 : bits & 1; }

        vec3f directionvector(int value, float length)
        {
            float yaw, pitch;
            unpackdirection(value, yaw, pitch);
            float ry = yaw * float(M_PI) / 180, rp = pitch * float(M_PI) / 180;
            return vec3f(-std::sin(ry) * std::cos(rp), std::cos(ry) * std::cos(rp), std::sin(rp)) * length;
        }

        gameplayer *recordplayer(int cn)
        {
            if(localgameplayer && cn == localgameplayer->clientnum) return localgameplayer;
            // A number without a player yields null and creates nothing; the caller then drops the
            // record.
            return playerbynum(cn);
        }

        // Where the record's player stands: the floor below it, unless it falls.
        void probefloor(gameplayer &d)
        {
            if(d.physstate == physfall) return;
            d.airtime = 0;
            // How far below the body to look. A player stepping up is probed much deeper, and a
            // state not listed in the switch is not probed at all.
            float drop = d.physstate == physstepup ? 4.25f : 0.15f, cutoff = 0;
            bool steeponly = false;
            switch(d.physstate)
            {
                case physslide: cutoff = 0; steeponly = true; break;
                case physslope: case physstepdown: case physstepup: cutoff = 0.5f; break;
                case physfloor: cutoff = 0.867f; break;
                default: drop = 0; break;
            }
            if(drop > 0)
            {
                vec3f old = d.pos;
                // The body itself is lowered for the collision test, so its position must be put
                // back afterwards whatever the outcome.
                d.pos.z -= drop;
                if(collideobj(d, vec3f(0, 0, -1), cutoff, true, false) && (!steeponly || collisionnormal.z < 0.5f))
                    d.floornormal = collisionnormal;
                d.pos = old;
            }
            // A grounded player must have a normal that points upwards; if the probe left none,
            // level ground is assumed.
            if(d.physstate > physfall && d.floornormal.z <= 0) d.floornormal = vec3f(0, 0, 1);
        }

        // A remote player overlapping the local one is moved off it.
        void pushoutoflocal(gameplayer &d)
        {
            gameplayer *me = localgameplayer;
            if(!me || me == &d || me->state == statespectator || d.state == statedead) return;
            float dx = d.pos.x - me->pos.x, dy = d.pos.y - me->pos.y, dz = d.pos.z - me->pos.z;
            float r = me->radius + d.radius;
            if(std::fabs(dx) >= r || std::fabs(dy) >= r || std::fabs(dz) >= me->headroom + d.eyeheight) return;
            // Pushes along the axis with the larger offset, which is the shorter way out. With r =
            // 8, dx = -5 and dy = 2, the player moves 3 units towards -x, so that dx becomes -8.
            // The local player stays where it is.
            if(std::fabs(dx) >= std::fabs(dy)) d.pos.x += (dx < 0 ? -1 : 1) * (r - std::fabs(dx));
            else d.pos.y += (dy < 0 ? -1 : 1) * (r - std::fabs(dy));
        }

        void applyrecord(gameplayer &d, const positionrecord &r)
        {
            // The pose before the record, needed below to start smoothing from where the player
            // was drawn.
            vec3f oldpos = d.pos;
            float oldyaw = d.yaw, oldpitch = d.pitch, oldroll = d.roll;
            d.roll = r.roll;
            d.pos = vec3f(r.pos.x, r.pos.y, r.pos.z + d.eyeheight);
            d.vel = r.vel;
            d.fallvel = r.fall;
            d.yaw = r.yaw;
            d.pitch = r.pitch;
            d.physstate = uchar(r.physbyte & 7);
            d.move = (signed char)unpackinput((r.physbyte >> 4) & 3);
            d.strafe = (signed char)unpackinput((r.physbyte >> 6) & 3);
            // Needs the new position and physics state, so it runs after they are set and before
            // smoothing puts the old position back.
            probefloor(d);
            pushoutoflocal(d);
            // Several records arriving in one frame count as one update, so none of them adds an
            // interval of zero.
            if(totalmillis != d.lastupdate)
            {
                // A running average with weight 5 to 1: a lag of 30 and a gap of 60 give (150 +
                // 60) / 6 = 35. A lastupdate of 0 means there is no earlier record to measure
                // from.
                if(d.state != statespawning && d.lastupdate) d.poslag = (5 * d.poslag + (totalmillis - d.lastupdate)) / 6;
                d.lastupdate = totalmillis;
            }
            // With smoothmillis at -1 the player jumps into place, and the branch below sets 0, so
            // smoothing can begin with the next record. A jump of smoothdist or more is not
            // smoothed either.
            if(smoothmove && d.smoothmillis >= 0 && oldpos.dist(d.pos) < smoothdist)
            {
                // The true position goes to simpos and the angles to the new fields, while the
                // visible pose returns to the old one.
                d.simpos = d.pos;
                d.newyaw = d.yaw;
                d.newpitch = d.pitch;
                d.newroll = d.roll;
                d.interpoffset = oldpos - d.pos;
                d.pos = oldpos;
                d.yaw = oldyaw;
                d.pitch = oldpitch;
                d.roll = oldroll;
                d.deltayaw = oldyaw - d.newyaw;
                // Takes the short way round: from 350 to 10 the difference of 340 becomes -20.
                if(d.deltayaw > 180) d.deltayaw -= 360;
                else if(d.deltayaw < -180) d.deltayaw += 360;
                d.deltapitch = oldpitch - d.newpitch;
                d.deltaroll = oldroll - d.newroll;
                d.smoothmillis = gamemillis;
            }
            else d.smoothmillis = 0;
            // A record is proof of life: a player still spawning or marked as lagged is alive from
            // here on.
            if(d.state == statespawning || d.state == statelagged) d.state = statealive;
        }

        // The teleport and jump-pad notices name a living player of this life.
        gameplayer *noticeplayer(int cn)
        {
            gameplayer *d = recordplayer(cn);
            return d && d->lifesequence >= 0 && d->state != statedead ? d : nullptr;
        }
    }

    void readpositionrecord(bytebuf &p, positionrecord &r)
    {
        r.cn = p.unpackuint();
        r.physbyte = p.getbyte();
        r.flags = uint(p.unpackuint());
        r.pos.x = getcoord(p, r.flags & flagxbig);
        r.pos.y = getcoord(p, r.flags & flagybig);
        r.pos.z = getcoord(p, r.flags & flagzbig);
        unpackdirection(getword(p), r.yaw, r.pitch);
        // The roll byte may hold up to 255, so it is limited to 180 before the offset of 90 is
        // taken off.
        r.roll = float(clampvalue(int(p.getbyte()), 0, 180) - 90);
        int speed = p.getbyte();
        if(r.flags & flagfastmove) speed |= p.getbyte() << 8;
        r.vel = directionvector(getword(p), float(speed));
        r.fall = vec3f(0, 0, 0);
        if(r.flags & flagfalling)
        {
            int fall = p.getbyte();
            if(r.flags & flagfastfall) fall |= p.getbyte() << 8;
            r.fall = r.flags & flagfalldir ? directionvector(getword(p), float(fall)) : vec3f(0, 0, -float(fall));
        }
    }

    void handlepositions(bytebuf &p)
    {
        while(p.remaining() > 0)
        {
            int type = p.unpackint();
            switch(type)
            {
                case msgposition:
                {
                    positionrecord r;
                    // Read in full before any test, because the next message in the packet begins
                    // right after it.
                    readpositionrecord(p, r);
                    gameplayer *d = recordplayer(r.cn);
                    // A single bit carries the life, so odd and even lives are told apart: in life
                    // 7 a record from life 6 is dropped.
                    if(!d || d->lifesequence < 0 || ((r.physbyte >> 3) & 1) != (d->lifesequence & 1) || d->state == statedead)
                        break;
                    applyrecord(*d, r);
                    break;
                }
                case msgrelaythree:
                {
                    int cn = p.unpackint(), from = p.unpackint(), to = p.unpackint();
                    if(gameplayer *d = noticeplayer(cn)) teleporteffects(d, from, to, false);
                    break;
                }
                case msgrelaytwo:
                {
                    int cn = p.unpackint(), pad = p.unpackint();
                    if(gameplayer *d = noticeplayer(cn)) jumppadeffects(d, pad, false);
                    break;
                }
                case msgdemopacket: break;
                default:
                    // The length of an unknown message is unknown too, so nothing after it in the
                    // packet can be read.
                    illegalnetmessage("type", true);
                    return;
            }
        }
    }
}
