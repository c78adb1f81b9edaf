// pending: the server browser keeps and writes its list and draws its rows;
// until then there is no list and the rows are empty.
#include "net/browser_pending.h"

__attribute__((weak)) void saveserverlist() {}
__attribute__((weak)) void addserverentry(const char *name, int port, const char *password, bool keep)
{
    (void)name;
    (void)port;
    (void)password;
    (void)keep;
}
__attribute__((weak)) const char *serverlistgui(g3d_gui &g, codeword *header, int pagemin, int pagemax)
{
    (void)g;
    (void)header;
    (void)pagemin;
    (void)pagemax;
    return nullptr;
}
