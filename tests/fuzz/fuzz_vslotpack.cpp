// Packed variant-slot properties as peers send them in edit messages, on
// arbitrary bytes, with and without the delta flag. Reading must stay inside
// the bytes, settings must stay in their ranges (also once merged into a
// variant), and what was read must pack and read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "gl/slots.h"
#include "shared/packing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if(size > 1 << 16) return 0;
    for(bool delta : {false, true})
    {
        bytebuf in(const_cast<uchar *>(data), int(size));
        vslot v;
        bool ok = unpackvslot(in, v, delta);
        if(in.position > int(size)) abort();
        if(!delta && (v.rotation < 0 || v.rotation > 7 || v.offset[0] < 0 || v.offset[1] < 0)) abort();
        if(v.layer != 0) abort();   // no variants exist here
        // Whatever was read merges into a variant without leaving the ranges.
        vslot merged;
        mergevslot(merged, v, v.changed, nullptr);
        if(merged.rotation < 0 || merged.rotation > 7 || merged.offset[0] < 0 || merged.offset[1] < 0 ||
           !(merged.scale >= 0.125f && merged.scale <= 8))
            abort();
        if(!ok) continue;
        growarray<uchar> buf;
        packvslot(buf, v);
        bytebuf again(buf.begin(), buf.length);
        vslot w;
        // A parameter entry with an empty name sets the bit but keeps nothing to send.
        int sent = v.params.empty() ? v.changed & ~vslotshparam : v.changed;
        if(!unpackvslot(again, w, true) || w.changed != sent || w.params.length != v.params.length) abort();
    }
    return 0;
}
