// pending: until the key commands exist the client holds no key, so it never
// offers or answers one.
#include "game/authkeys_pending.h"

#define PENDING __attribute__((weak))

namespace game
{
    PENDING int autoauth = 1;
    PENDING authkey *findauthkey(const char *domain)
    {
        (void)domain;
        return nullptr;
    }
}
