// Slot-parameter services that wait for the texture slots. They are weak so
// that the slot code's definitions take precedence.
#include "gl/gl_local.h"

// pending: fills the slot's texture types and merge indices once texture
// slots exist; until then a slot contributes no samplers.
__attribute__((weak)) int slottexturetypes(const texslot *slot, int *types, int *combined, int max)
{
    (void)slot;
    (void)types;
    (void)combined;
    (void)max;
    return 0;
}

// pending: re-matches every loaded slot, linked variant slot and material
// slot against its shader's defaults once the slot tables exist.
__attribute__((weak)) void relinkslotparams()
{
}
