// The edit messages other editors' clients send through the server.
#include "game/editing.h"

#include <zlib.h>

#include "edit/copybuffers.h"
#include "edit/dizaops.h"
#include "edit/editsel.h"
#include "edit/reshapeops.h"
#include "edit/texedit.h"
#include "edit/texrefs.h"
#include "edit/vslotedit.h"
#include "game/life.h"
#include "game/messagequeue.h"
#include "game/players.h"
#include "game/session.h"
#include "game/tables.h"
#include "gl/slots.h"
#include "net/messages.h"
#include "script/script.h"
#include "shared/charset.h"
#include "shared/packing.h"
#include "ui/console.h"
#include "world/entities.h"
#include "world/octree.h"
#include "world/worldops.h"

namespace game
{
    // The declared length is tested through compressBound, which adds zlib's worst-case overhead,
    // so a declared length of exactly 0x100000 is already refused. The length of `out` is set to 0
    // first and raised only after a successful inflate, so every failing path leaves it empty.
    bool unpackblock(const uchar *data, int packed, int unpacked, growarray<uchar> &out)
    {
        out.setlength(0);
        // The declared length sizes the buffer: bounded before anything is
        // allocated for it.
        if(packed <= 0 || unpacked <= 0 || compressBound(uLong(unpacked)) > uLong(maxunpackedblock)) return false;
        out.reserve(unpacked);
        uLongf got = uLongf(unpacked);
        // `got` goes in as the room in `out` and comes back as the number of bytes written. Data
        // that would inflate past the declared length makes uncompress fail instead of writing
        // beyond the reserved space.
        if(uncompress(out.buf, &got, data, uLong(packed)) != Z_OK) return false;
        out.length = int(got);
        return true;
    }

    namespace
    {
        // The local player is matched here by its own number before the lookup. The test for cn >=
        // 0 keeps a negative number in a message from matching a local player whose clientnum is
        // still negative.
        gameplayer *knownplayer(int cn)
        {
            if(cn >= 0 && cn == localgameplayer->clientnum) return localgameplayer;
            return playerbynum(cn);
        }

        // The 13 selection ints in message order.
        editsel readselection(bytebuf &p)
        {
            // The order must stay the same as in composeselection: 3 origin, 3 size and 7 single
            // values. Nothing is checked here; receiveselectionedit validates the selection once
            // the rest of the message is read.
            editsel s;
            for(int k = 0; k < 3; k++) s.origin[k] = p.unpackint();
            for(int k = 0; k < 3; k++) s.size[k] = p.unpackint();
            s.grid = p.unpackint();
            s.orient = p.unpackint();
            s.facex = p.unpackint();
            s.facexsize = p.unpackint();
            s.facey = p.unpackint();
            s.faceysize = p.unpackint();
            s.corner = p.unpackint();
            return s;
        }

        // The packed texture-slot properties after a texture or slot edit:
        // a 16-bit length, then its bytes. False when they are not all there.
        bool readslotblock(bytebuf &p, bytebuf &block)
        {
            if(p.remaining() < 2) return false;
            int n = p.getbyte();
            // Low byte first, as appendslotblock writes it: the bytes 0x2C 0x01 give 300. A length
            // of 0 is valid and yields an empty block, which is what a texture without a tag
            // sends.
            n |= p.getbyte() << 8;
            if(n > p.remaining()) return false;
            block = bytebuf(p.data + p.position, n);
            // The position moves past the whole block whatever the unpacking later uses of it, so
            // the next message is found in the right place.
            p.position += n;
            return true;
        }

        // Client number, unpacked and packed length, then the packed bytes
        // (fewer when the packet ends first).
        struct packedblock
        {
            int cn, unpacked, packed;
            const uchar *data;
        };
        packedblock readpackedblock(bytebuf &p)
        {
            packedblock b;
            b.cn = p.unpackint();
            b.unpacked = p.unpackint();
            // A packed length of 500 with 120 bytes left becomes 120, and a negative one becomes
            // 0, so `data` and the advanced position stay inside the packet.
            b.packed = clampvalue(p.unpackint(), 0, p.remaining());
            b.data = p.data + p.position;
            p.position += b.packed;
            return b;
        }

        void receiveclipboard(bytebuf &p)
        {
            // The block is read before the player and mode are checked, so a clipboard that is
            // then ignored is still skipped in the buffer.
            packedblock b = readpackedblock(p);
            gameplayer *d = knownplayer(b.cn);
            // Blocks from peers are taken only in cooperative editing.
            if(d && m_edit(activemode)) unpackclipboard(d->copybuffer, b.data, b.packed, b.unpacked);
        }

        void receiveeditmode(gameplayer *d, bytebuf &p)
        {
            // Read before the null test, so that a message for an unknown player is still
            // consumed.
            int on = p.unpackint();
            if(!d) return;
            if(on)
            {
                // The state held before editing is kept in `editstate` and put back on leaving. A
                // player who was dead when entering is therefore dead again afterwards and goes
                // through markdead, as the local player does in edittoggled.
                d->editstate = d->state;
                d->state = stateediting;
            }
            else
            {
                d->state = d->editstate;
                if(d->state == statedead) markdead(d, true);
            }
        }

        void receivemapvar(gameplayer *d, bytebuf &p)
        {
            // The kind selects how the value is read and must agree with the numbers sendmapvar
            // writes: 0 for an integer, 1 for a float, 2 for a string.
            int kind = p.unpackint();
            char text[messagebufsize], name[260];
            unpackstring(text, p);
            sanitizetext(name, text, false, false, sizeof(name) - 1);
            switch(kind)
            {
                case 0: setmapvar(name, p.unpackint()); break;
                case 1: setmapfvar(name, p.unpackfloat()); break;
                case 2:
                {
                    // `text` can be reused for the value because the variable's name has already
                    // been copied into `name`.
                    unpackstring(text, p);
                    setmapsvar(name, text);
                    break;
                }
                default: return;
            }
            // The announcement looks the variable up again and prints what it now holds, not what
            // the message carried. When the name finds nothing, announcemapvar returns without
            // printing.
            announcemapvar(d, lookupident(name));
        }

        void receivenewmap(gameplayer *d, bytebuf &p)
        {
            int size = p.unpackint();
            // The sign picks the operation: 0 or more creates a map of that scale, a negative
            // value doubles the present one. The world changes even when the sender is unknown;
            // only the console line needs a player. That line prints `mapscale` as it stands after
            // the change.
            if(size >= 0) createemptymap(size, true, nullptr, true);
            else doubleworld(true);
            if(d && d != localgameplayer)
                coninfo(size >= 0 ? "%s started a new map of size %d" : "%s enlarged the map to size %d", colorname(d),
                        mapscale);
        }

        void receiveentedit(bytebuf &p)
        {
            int i = p.unpackint();
            vec3f o;
            // Positions travel as whole sixteenths of a unit: 8200 becomes 512.5.
            o.x = p.unpackint() / 16.0f;
            o.y = p.unpackint() / 16.0f;
            o.z = p.unpackint() / 16.0f;
            int type = p.unpackint();
            int a[5];
            for(int &v : a) v = p.unpackint();
            // Tested after the last read, so an entity edit cut short by the end of the packet is
            // dropped as a whole and not applied with partial values.
            if(p.overread()) return;
            applyentedit(i, o, type, a[0], a[1], a[2], a[3], a[4]);
        }

        // The selection edits; false when a slot block is cut short.
        bool receiveselectionedit(int type, gameplayer *d, bytebuf &p)
        {
            // Everything the message carries is read before the selection is judged. A refused
            // selection thus leaves the buffer at the start of the next message.
            editsel sel = readselection(p);
            int a1 = 0, a2 = 0, a3 = 0;
            switch(type)
            {
                // The number of arguments read for each type has to match the formats in
                // sendeditop: "i9i6" is the 13 selection values plus 2, "i9i5" plus 1, "i9i7" plus
                // 3.
                case msgeditface: case msgedittex: case msgeditmat: case msgeditvslot:
                    a1 = p.unpackint();
                    a2 = p.unpackint();
                    break;
                case msgrotate: a1 = p.unpackint(); break;
                case msgreplace:
                    a1 = p.unpackint();
                    a2 = p.unpackint();
                    a3 = p.unpackint();
                    break;
                default: break;
            }
            bytebuf block;
            // These three types carry a slot block even when it is empty. If it is cut short there
            // is no telling where a next message would begin, hence false.
            if((type == msgedittex || type == msgreplace || type == msgeditvslot) && !readslotblock(p, block)) return false;
            // True although nothing is applied: the message has been consumed, and the ones behind
            // it can still be handled.
            if(p.overread() || !sel.validate(mapsize)) return true;
            switch(type)
            {
                case msgeditface: editfaceop(a1, a2, sel, false); break;
                case msgedittex:
                    if(unpackvslotedit(a1, block, true)) edittexop(a1, a2, sel, false);
                    break;
                case msgeditmat: editmatop(a1, a2, sel, false); break;
                case msgflip: flipop(sel, false); break;
                // A remote copy fills the sender's own buffer, and that sender's paste reads it
                // back, so the clipboards of several editors do not mix.
                case msgcopy: copyop(sel, d->copybuffer, false); break;
                case msgpaste:
                    pastecopybuffer(d->copybuffer, sel, false);
                    break;
                case msgrotate: rotateop(a1, sel, false); break;
                case msgreplace:
                    // The old variant is only found, never made; making the
                    // new one may compact the variants, which renumbers it.
                    if(!unpackvslotedit(a1, block, false)) break;
                    // a1 is held in texrefs while a2 is made, so that a renumbering in between
                    // does not leave it stale. The entry has to be dropped whether or not the
                    // second unpack succeeds.
                    texrefs::add(a1);
                    if(unpackvslotedit(a2, block, true)) replaceop(a1, a2, a3 >= 1, sel, false);
                    texrefs::droplast();
                    break;
                case msgdelcube: delcubeop(sel, false); break;
                case msgeditvslot:
                {
                    vslot ds;
                    // The temporary variant is set up before unpacking and destroyed afterwards on
                    // both outcomes, since a failed unpack may have filled part of it.
                    initvslot(ds, nullptr, -1);
                    if(unpackvslot(block, ds, a1 != 0)) editvslotop(a1, ds, a2, sel, false);
                    destroyvslot(ds);
                    break;
                }
            }
            return true;
        }
    }

    bool handleeditmessage(int type, messagecontext &c, bytebuf &p)
    {
        gameplayer *d = c.d;
        switch(type)
        {
            case msgeditmode: receiveeditmode(d, p); return true;
            case msgeditent:
                // Nothing of the message has been read yet, so dropping it for want of a player
                // means giving up the rest of the buffer too.
                if(!d) return false;
                receiveentedit(p);
                return true;
            case msgeditface: case msgedittex: case msgeditmat: case msgflip: case msgcopy: case msgpaste:
            case msgrotate: case msgreplace: case msgdelcube: case msgeditvslot:
                if(!d) return false;
                return receiveselectionedit(type, d, p);
            case msgremip:
                if(!d) return false;
                coninfo("%s remipped", colorname(d));
                remipall(false);
                return true;
            case msgundo:
            case msgredo:
            {
                // Undo and redo blocks name their player themselves, so `d` is not used. The block
                // is consumed even when it is not applied.
                packedblock b = readpackedblock(p);
                if(knownplayer(b.cn) && m_edit(activemode)) applypackedundo(b.data, b.packed, b.unpacked);
                return true;
            }
            case msgnewmap: receivenewmap(d, p); return true;
            case msgclipboard: receiveclipboard(p); return true;
            case msgeditvar:
                if(!d) return false;
                receivemapvar(d, p);
                return true;
        }
        // Types no part of the handler knows: read past by the size table;
        // one without a fixed size ends the buffer.
        int size = server::messagesize(type);
        if(size <= 0) return false;
        // The table's size counts the type, which has already been read, so the loop starts at 1:
        // a size of 3 skips two integers.
        for(int i = 1; i < size; i++) p.unpackint();
        return true;
    }
}
