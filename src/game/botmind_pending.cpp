// pending: the bots make minds; until then no player has one to free.
#include "game/botmind_pending.h"

__attribute__((weak)) void destroybotmind(botmind *b) { (void)b; }
