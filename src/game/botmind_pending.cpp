// pending: the bots make minds; until then no player has one to free, none
// remembers waypoints and there is nothing to show.
#include "game/botmind_pending.h"

__attribute__((weak)) void destroybotmind(botmind *b) { (void)b; }
__attribute__((weak)) int *botrecentwaypoints(botmind *b) { (void)b; return nullptr; }
__attribute__((weak)) void game::renderbotdebug() {}
