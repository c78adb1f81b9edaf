// The game client as the shell drives it.
//
// pending: the game client (map variables, teleport effects,
// remote movement) replaces this interim header and its placeholders.
#pragma once

namespace game
{
    // Whether a script or menu may change a map variable now (prints its own
    // refusal).
    bool mayedit();
}
namespace game
{
    // Remote players' movement smoothing: its strength (0 off) and the
    // largest jump it smooths.
    extern int smoothmove, smoothdist;
}
struct ident;
namespace game
{
    // Mirrors a changed map variable to the other players.
    void sendmapvar(ident *id);
}
