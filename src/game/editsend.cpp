// The edit-mode toggle, the edit messages this client sends, the clipboard
// and map variables.
#include "game/editing.h"

#include <cstdio>

#include "edit/copybuffers.h"
#include "edit/editmode.h"
#include "edit/editsel.h"
#include "edit/vslotedit.h"
#include "game/life.h"
#include "game/messagequeue.h"
#include "game/players.h"
#include "game/scoreboard.h"
#include "game/tables.h"
#include "gl/slots.h"
#include "net/client.h"
#include "net/messages.h"
#include "net/server.h"
#include "render/camera.h"
#include "script/script.h"
#include "shared/packing.h"
#include "ui/console.h"
#include "world/worldops.h"

// A remip of the local user's reaches the others in cooperative editing.
static void sendlocalremip()
{
    // The message is the type alone, without a selection; the receiving side reads nothing further
    // for it.
    if(activemodeflags() & modeflagedit) game::composemessage(msgremip, "r");
}
// The variable is there to make the call run during static initialisation, so the hook is in place
// before main starts. setlocalremiphook must therefore work that early.
static bool localremipsent = setlocalremiphook(sendlocalremip);

void packvslot(const vslot *vs)
{
    if(vs) packvslot(game::messagequeue, *vs);
    else game::messagequeue.add(0xFF);
}

void packvslotbyindex(int index)
{
    // An index such as -1, or one past the end, becomes a null variant and is packed as the single
    // byte 255.
    packvslot(vslots.inrange(index) ? vslots[index] : nullptr);
}

namespace game
{
    // A copy sets this to 0, since the others repeat the copy themselves. A player joining
    // afterwards makes it 1, the next paste sends the whole clipboard and leaves -1, and further
    // pastes send only their own message.
    int clipboardunsent = -1;

    bool mayedit()
    {
        if(editmode) return true;
        // validmode is tested first so that m_edit is not asked about a mode number outside the
        // valid ones.
        if(isremotegame() && (!validmode(activemode) || !m_edit(activemode)))
        {
            conprintf(conmsgerror, "editing in multiplayer requires coop edit mode (1)");
            return false;
        }
        // Without the alias, or when the name belongs to something other than an alias, editing is
        // allowed; only a script result of 0 refuses it.
        ident *allow = lookupident("allowedittoggle");
        if(allow && allow->kind == kindalias && !runscript("allowedittoggle")) return false;
        return true;
    }

    void edittoggled()
    {
        gameplayer *d = localgameplayer;
        // `editmode` already holds the new value here, and receiveeditmode on the other clients
        // makes the matching state change.
        composemessage(msgeditmode, "ri", editmode ? 1 : 0);
        if(d->state == statedead) markdead(d, true);
        else if(d->state == stateediting && d->editstate == statedead) hidescoreboard();
        disablezoom();
        d->respawnkey = d->suicidekey = -2;
    }

    namespace
    {
        // After a queued message: two length bytes, what `pack` appends to
        // the queue, and its length filled in.
        template<class F> void appendslotblock(F pack)
        {
            // An offset is kept instead of a pointer because `pack` appends to the queue, which
            // may move its storage when it grows.
            int at = messagequeue.length;
            messagequeue.addushort(0);
            pack();
            // With the length field at offset 100 and the queue ending at 140, n is 140 - 100 - 2
            // = 38. The field has 16 bits, so a block must stay below 65536 bytes.
            int n = messagequeue.length - at - 2;
            messagequeue[at] = uchar(n & 0xFF);
            messagequeue[at + 1] = uchar(n >> 8);
        }

        bool composeselection(int type, const char *fmt, const editsel &s, int e1 = 0, int e2 = 0, int e3 = 0)
        {
            // All three extra values are passed each time, and the counts in `fmt` decide how many
            // are used. Callers test the result before appending a block, so that no block is
            // queued without its message.
            return composemessage(type, fmt, s.origin.x, s.origin.y, s.origin.z, s.size.x, s.size.y, s.size.z, s.grid,
                                  s.orient, s.facex, s.facexsize, s.facey, s.faceysize, s.corner, e1, e2, e3);
        }

        int texturevalue(int tex)
        {
            // A nonzero tag is sent in place of the local index, and the variant's properties then
            // follow in the slot block. With a tag of 0 the index itself is sent.
            int tag = vslotdeltatag(tex);
            return tag ? tag : tex;
        }
    }

    void sendeditop(const editsel &sel, int op, int arg1, int arg2, int arg3, const vslot *tex)
    {
        if(!m_edit(activemode)) return;
        // This relies on the edit messages being numbered consecutively in the order of the
        // operations.
        int type = msgeditface + op;
        switch(op)
        {
            case 0: case 2: composeselection(type, "ri9i6", sel, arg1, arg2); break;
            case 1:
            {
                int tag = vslotdeltatag(arg1);
                // The length field is appended even when the tag is 0 and nothing is packed,
                // because readslotblock expects it after every texture edit.
                if(composeselection(type, "ri9i6", sel, tag ? tag : arg1, arg2))
                    appendslotblock([&] {
                        if(tag) packvslotbyindex(arg1);
                    });
                break;
            }
            case 3: case 8: composeselection(type, "ri9i4", sel); break;
            case 4:
                // The other editors fill their buffer for this player from the same selection, so
                // the clipboard itself need not be sent.
                clipboardunsent = 0;
                composeselection(type, "ri9i4", sel);
                break;
            case 5:
                // The clipboard has to be on its way before the paste is queued, otherwise a
                // client that joined after the copy would paste from a buffer it never received.
                if(clipboardunsent > 0)
                {
                    networktick(true);
                    sendclipboard();
                }
                composeselection(type, "ri9i4", sel);
                break;
            case 6: composeselection(type, "ri9i5", sel, arg1); break;
            case 7:
            {
                int oldtag = vslotdeltatag(arg1), newtag = vslotdeltatag(arg2);
                // Both variants share one block, the old one first, and the receiver unpacks them
                // in that order. Either may be absent when its tag is 0.
                if(composeselection(type, "ri9i7", sel, texturevalue(arg1), texturevalue(arg2), arg3))
                    appendslotblock([&] {
                        if(oldtag) packvslotbyindex(arg1);
                        if(newtag) packvslotbyindex(arg2);
                    });
                break;
            }
            case 9: composemessage(msgremip, "r"); break;
            case 10:
                // `tex` may be null here; the block then holds the single byte 255.
                if(composeselection(type, "ri9i6", sel, arg1, arg2)) appendslotblock([&] { packvslot(tex); });
                break;
            case 11:
            case 12:
            {
                int unpacked = 0;
                growarray<uchar> packed;
                // When there is no undo data to pack, nothing is sent at all.
                if(!packlastundo(op, unpacked, packed) || packed.empty()) break;
                if(composemessage(type, "ri2", unpacked, packed.length)) messagequeue.putbytes(packed.buf, packed.length);
                break;
            }
            default: break;
        }
    }

    void sendclipboard()
    {
        int unpacked = 0;
        growarray<uchar> packed;
        // Too large a clipboard goes as an empty one (lengths 0).
        if(!packclipboard(unpacked, packed)) unpacked = 0;
        // The extra 16 bytes are room for the message type and the two lengths.
        packetwriter p(packed.length + 16, ENET_PACKET_FLAG_RELIABLE);
        // Leaving here keeps `clipboardunsent` as it was, so the next paste tries again.
        if(!p.packet) return;
        p.packint(msgclipboard);
        p.packint(unpacked);
        // The receiver skips exactly this many bytes, so the length must be 0 whenever no bytes
        // follow, even if `packed` still holds some.
        p.packint(unpacked ? packed.length : 0);
        if(unpacked) p.putbytes(packed.buf, packed.length);
        sendpackettoserver(p.finishpacket(), channelmessages);
        clipboardunsent = -1;
    }

    void noticenewmap(int scale) { composemessage(msgnewmap, "ri", scale); }

    void sendmapvar(ident *id)
    {
        if(!m_edit(activemode) || !id) return;
        // The leading 0, 1 or 2 tells receivemapvar how to read the value. Other kinds are neither
        // sent nor announced.
        switch(id->kind)
        {
            case kindintvar: composemessage(msgeditvar, "risi", 0, id->name, *id->istorage); break;
            case kindfloatvar: composemessage(msgeditvar, "risf", 1, id->name, *id->fstorage); break;
            case kindstringvar: composemessage(msgeditvar, "riss", 2, id->name, *id->sstorage); break;
            default: return;
        }
        announcemapvar(localgameplayer, id);
    }

    // Map variables may change only where editing may, and reach the others.
    static bool mapvarhooksset = setmapvarhooks({mayedit, sendmapvar});

    void announcemapvar(const gameplayer *d, const ident *id)
    {
        if(!id || !d) return;
        char value[64];
        switch(id->kind)
        {
            case kindintvar:
            {
                int v = *id->istorage;
                // A negative value is printed in decimal even for a hexadecimal variable. A
                // hexadecimal one whose maximum is 0xFFFFFF also shows its three bytes: 0xFF8000
                // prints as "0xFF8000 (255, 128, 0)".
                if(v < 0) snprintf(value, sizeof(value), "%d", v);
                else if(id->flags & identhex && id->ival.maxval == 0xFFFFFF)
                    snprintf(value, sizeof(value), "0x%.6X (%d, %d, %d)", v, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
                else snprintf(value, sizeof(value), id->flags & identhex ? "0x%X" : "%d", v);
                coninfo("%s set map var \"%s\" to %s", colorname(d), id->name, value);
                break;
            }
            case kindfloatvar:
                coninfo("%s set map var \"%s\" to %s", colorname(d), id->name, floatstr(*id->fstorage));
                break;
            case kindstringvar:
                // A string variable whose storage is null is shown as an empty string.
                coninfo("%s set map var \"%s\" to \"%s\"", colorname(d), id->name, *id->sstorage ? *id->sstorage : "");
                break;
            default: break;
        }
    }
}
