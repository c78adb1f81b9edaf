// pending: the loading screens (background, progress bar, ENet service while
// loading) replace this; until then progress is not shown.
#include "shell/shell.h"

void showprogress(float fraction, const char *caption, unsigned int mapshot, bool forcebackground)
{
    (void)fraction;
    (void)caption;
    (void)mapshot;
    (void)forcebackground;
}
