// pending: the user interface replaces these placeholders (key binds, the
// command line, GUI text editors and cursor, fonts). They are weak so that a
// real definition takes precedence; until then keys and text reach nothing.
#include "ui/input_pending.h"

#define PENDING __attribute__((weak))

PENDING void processkey(int code, bool isdown) { (void)code; (void)isdown; }
PENDING void menuprocess() {}
PENDING bool setfont(const char *name) { (void)name; return true; }
PENDING bool reloadfonts() { return true; }
PENDING void clearbinds() {}

PENDING int commandmillis = -1;
PENDING int commandpos = -1;
PENDING fixedstring commandbuf = "";
PENDING void resetcomplete() {}

PENDING void texteditor::insert(const char *text, int len) { (void)text; (void)len; }
PENDING growarray<texteditor *> texteditors;
PENDING int fieldmode = 0;

PENDING int worldguicount = 0;
PENDING bool guimousefocus = false;
PENDING float guicursorx = 0.5f, guicursory = 0.5f, guisens = 1;
