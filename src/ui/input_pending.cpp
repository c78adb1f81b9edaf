// pending: the user interface replaces these placeholders (menus, GUI fields
// and cursor). They are weak so that a real definition takes
// precedence; until then no text field exists.
#include "ui/input_pending.h"

#define PENDING __attribute__((weak))

PENDING void menuprocess() {}

PENDING int fieldmode = 3;

PENDING int worldguicount = 0;
PENDING bool guimousefocus = false;
PENDING float guicursorx = 0.5f, guicursory = 0.5f, guisens = 1;
