// pending: the game server's later parts replace these placeholders.
#include "net/gameserver_pending.h"

#include "game/tables.h"
#include "net/joining.h"
#include "net/messages.h"
#include "net/server.h"
#include "net/servplayer.h"
#include "net/serverlog.h"
#include "shared/charset.h"
#include "shared/packing.h"
#include "script/script.h"
#include "shell/clock.h"
#include "shell/startup.h"
#include "ui/console.h"

// Until strong definitions with the same signatures are linked in, relaying a copy buffer and
// checking map checksums do nothing: callers get neither a result nor an error.
#define PENDING __attribute__((weak))

namespace server
{
    PENDING void relayclipboard(servplayer *ci) { (void)ci; }
    PENDING void checkmapcrcs(int requester) { (void)requester; }
}
