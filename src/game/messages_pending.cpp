// pending: nothing sends the queue yet; it only collects.
#include "game/messages_pending.h"

namespace game
{
    __attribute__((weak)) growarray<uchar> messagequeue;
}
