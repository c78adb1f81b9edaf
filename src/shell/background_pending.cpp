// pending: the loading screens replace this placeholder; it is weak so that a
// real definition takes precedence. Until then the background is not drawn.
#include "shell/background_pending.h"

#define PENDING __attribute__((weak))

PENDING void showbackground(const char *caption, void *mapshot, const char *mapname, const char *mapinfo, bool restore, bool force)
{
    (void)caption;
    (void)mapshot;
    (void)mapname;
    (void)mapinfo;
    (void)restore;
    (void)force;
}
