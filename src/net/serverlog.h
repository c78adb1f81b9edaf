// The log moved into the foundation with the message channel; this name stays
// for the network code and tests that include it.
#pragma once
#include "shared/serverlog.h"
