// pending: the bots make minds; until then no player has one to free and
// there is nothing to show.
#include "game/botmind_pending.h"

__attribute__((weak)) void destroybotmind(botmind *b) { (void)b; }
__attribute__((weak)) void avoidset::addobstacle(const dynent *owner, float top, const vec3f &pos, float radius)
{
    (void)owner;
    (void)top;
    (void)pos;
    (void)radius;
}
__attribute__((weak)) void game::renderbotdebug() {}
