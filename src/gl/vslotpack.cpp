// The packed form of a variant's changed properties: the bytes edit
// messages carry between players (and the editing code keeps in copy
// buffers). Peers send them, so every read is checked against the data.
#include "gl/slots.h"

#include "shared/packing.h"

void packvslot(growarray<uchar> &buf, const vslot &vs)
{
    if(vs.changed & vslotshparam)
    {
        for(const slotparam &p : vs.params)
        {
            buf.add(0);
            appendpackedstring(buf, p.name);
            for(float v : p.val) appendpackedfloat(buf, v);
        }
    }
    if(vs.changed & vslotscale)
    {
        buf.add(1);
        appendpackedfloat(buf, vs.scale);
    }
    if(vs.changed & vslotrotation)
    {
        buf.add(2);
        appendpackedint(buf, vs.rotation);
    }
    if(vs.changed & vslotoffset)
    {
        buf.add(3);
        appendpackedint(buf, vs.offset[0]);
        appendpackedint(buf, vs.offset[1]);
    }
    if(vs.changed & vslotscroll)
    {
        buf.add(4);
        appendpackedfloat(buf, vs.scroll[0]);
        appendpackedfloat(buf, vs.scroll[1]);
    }
    if(vs.changed & vslotlayer)
    {
        // A layer names a base variant; anything else travels as none.
        buf.add(5);
        bool valid = vslots.inrange(vs.layer) && !vslots[vs.layer]->changed;
        appendpackeduint(buf, valid ? uint(vs.layer) : 0);
    }
    if(vs.changed & vslotalpha)
    {
        buf.add(6);
        appendpackedfloat(buf, vs.alphafront);
        appendpackedfloat(buf, vs.alphaback);
    }
    if(vs.changed & vslotcolor)
    {
        buf.add(7);
        for(int k = 0; k < 3; k++) appendpackedfloat(buf, vs.colorscale[k]);
    }
    buf.add(0xFF);
}


bool unpackvslot(bytebuf &buf, vslot &dst, bool delta)
{
    while(buf.remaining() > 0)
    {
        int code = buf.getbyte();
        if(code >= 0x80) break;
        switch(code)
        {
            case 0:
            {
                // The whole name is read, so that a long one does not leave
                // its tail to be taken for property codes.
                fixedstring name;
                int len = 0;
                for(;;)
                {
                    int c = buf.unpackint();
                    if(!c || buf.overread()) break;
                    if(len < fixedstringsize - 1) name[len++] = char(c);
                }
                name[len] = '\0';
                float val[4];
                for(float &v : val) v = buf.unpackfloat();
                if(name[0])
                {
                    slotparam &p = dst.params.add();
                    p.name = internparamname(name);
                    p.loc = -1;
                    for(int k = 0; k < 4; k++) p.val[k] = val[k];
                }
                break;
            }
            case 1:
                dst.scale = buf.unpackfloat();
                break;
            case 2:
                dst.rotation = buf.unpackint();
                break;
            case 3:
                dst.offset[0] = buf.unpackint();
                dst.offset[1] = buf.unpackint();
                break;
            case 4:
                dst.scroll[0] = buf.unpackfloat();
                dst.scroll[1] = buf.unpackfloat();
                break;
            case 5:
                dst.layer = buf.unpackuint();
                if(!vslots.inrange(dst.layer)) dst.layer = 0;
                break;
            case 6:
                dst.alphafront = buf.unpackfloat();
                dst.alphaback = buf.unpackfloat();
                break;
            case 7:
                for(int k = 0; k < 3; k++) dst.colorscale[k] = buf.unpackfloat();
                break;
            default:
                clampvslot(dst, delta);
                return false;
        }
        dst.changed |= 1 << code;
    }
    // Within the ranges before anything merges the values (a change by
    // its own, wider ranges), including what a failed read left.
    clampvslot(dst, delta);
    return !buf.overread();
}
