// pending: the user interface replaces these placeholders (menus, GUI text
// editors and cursor). They are weak so that a real definition takes
// precedence; until then no text field exists.
#include "ui/input_pending.h"

#define PENDING __attribute__((weak))

PENDING void menuprocess() {}

PENDING void texteditor::insert(const char *text, int len) { (void)text; (void)len; }
PENDING growarray<texteditor *> texteditors;
PENDING int fieldmode = 0;

PENDING int worldguicount = 0;
PENDING bool guimousefocus = false;
PENDING float guicursorx = 0.5f, guicursory = 0.5f, guisens = 1;
