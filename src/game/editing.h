// Cooperative editing on the game side: the edit-mode toggle, the edit
// messages this client sends and those it applies, the clipboard and map
// variables.
//
// Every local edit operation is applied here first and then handed to
// `sendeditop`, which queues its message; the server relays it inside a
// block of the editor, and every other client applies it with the same
// operation marked remote (no undo, no message). A selection received from
// another player is clipped to the own world first (`editsel::validate`).
// A paste needs the copied block on the other clients: the whole clipboard
// is compressed and sent first whenever a client may lack it. Map variables
// changed by a script are mirrored with `msgeditvar` and announced on every
// client. Main thread only.
#pragma once

#include "shared/containers.h"

struct bytebuf;
struct editsel;
struct gameplayer;
struct ident;
struct vslot;

// A variant packed (gl/slots.h) onto the game's outgoing message queue; 255
// alone for a null variant or an index that names none.
void packvslot(const vslot *vs);
void packvslotbyindex(int index);

namespace game
{
    struct messagecontext;

    // Whether edit mode may be switched now: leaving always; entering is
    // refused in multiplayer outside cooperative editing (with the error
    // printed) or by the "allowedittoggle" alias answering 0. Scripts
    // changing map variables are held to the same rule.
    bool mayedit();
    // After edit mode changed: tells the server and fixes the local
    // player's state, zoom and spawn keys.
    void edittoggled();

    // A local edit operation (0..12 in the order of the edit messages from
    // `msgeditface`) to the other editors; nothing outside cooperative
    // editing. `tex` is the texture slot a texture or slot edit carries.
    void sendeditop(const editsel &sel, int op, int arg1, int arg2, int arg3, const vslot *tex);
    // The local copy buffer, compressed, to the server at once (outside the
    // queue); an empty clipboard when there is none or it is too large.
    void sendclipboard();
    // A new map (scale) or, negative, an enlarged one, to the other editors.
    void noticenewmap(int scale);
    // 0 after a local copy, -1 once the whole clipboard was sent; grows by
    // one with each join or map upload while 0 or more. A paste sends the
    // clipboard first when it is above 0.
    extern int clipboardunsent;

    // One edit message from the server (its type already read); false ends
    // the handling of the rest of the buffer.
    bool handleeditmessage(int type, messagecontext &c, bytebuf &p);

    // A map variable a script changed, to the other editors (cooperative
    // editing only), announced for the local player.
    void sendmapvar(ident *id);
    // "<player> set map var ..." for a change by the player.
    void announcemapvar(const gameplayer *d, const ident *id);

    // Compressed blocks a peer relays are unpacked to at most this many bytes.
    enum { maxunpackedblock = 0x100000 };
    // Uncompresses a relayed block of `packed` bytes into `out`, which is
    // sized to the declared `unpacked` length first; false (out empty) when
    // that length is out of bounds or the data does not inflate to it.
    bool unpackblock(const uchar *data, int packed, int unpacked, growarray<uchar> &out);
}
