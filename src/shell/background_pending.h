// The background screen as start-up and the GL reset draw it.
//
// pending: the loading screens exist now (shell/loading.h); this forwarder
// goes once no file includes it.
#pragma once

#include "shell/loading.h"
