// pending: every liquid has the default colour and fog depth until the
// liquid surfaces own their variables.
#include "effects/liquids_pending.h"

#define PENDING __attribute__((weak))

static const uchar defaultwater[3] = { 0x14, 0x46, 0x50 }, defaultlava[3] = { 0xFF, 0x40, 0x00 };

PENDING const uchar *getwatercolour(int mat) { (void)mat; return defaultwater; }
PENDING int getwaterfog(int mat) { (void)mat; return 150; }
PENDING const uchar *getlavacolour(int mat) { (void)mat; return defaultlava; }
PENDING int getlavafog(int mat) { (void)mat; return 50; }
