// pending: the console views register `fullconsole` as a script variable (0..1,
// default 0) next to their drawing code; until then it is a plain 0.
#include "ui/consoleviews.h"

int fullconsole = 0;
