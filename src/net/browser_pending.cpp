// pending: the server browser keeps and writes its list; until then there is none.
#include "net/browser_pending.h"

__attribute__((weak)) void saveserverlist() {}
__attribute__((weak)) void addserverentry(const char *name, int port, const char *password, bool keep)
{
    (void)name;
    (void)port;
    (void)password;
    (void)keep;
}
