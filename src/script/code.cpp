// Code buffers: reference counts held in their header word.
#include "script/script.h"
#include "script/scriptlocal.h"

#include <cstdlib>

namespace
{
    // The header of the buffer that holds this code, or null when the pointer
    // is neither a header nor the start of a block inside a buffer.
    codeword *findheader(codeword *code)
    {
        if((*code & opmask) == op::blockhead) return code;
        codeword before = code[-1];
        switch(before & opmask)
        {
            case op::blockhead: return code - 1;
            case op::blockoffset: return code - (before >> 8);
            default: return nullptr;
        }
    }
}

void freecodebuffer(codeword *header)
{
    free(header);
}

void retaincode(codeword *code)
{
    if(codeword *header = findheader(code)) *header += 0x100;
}

void releasecode(codeword *code)
{
    if(!code) return;
    codeword *header = findheader(code);
    if(!header) return;
    int count = int(*header >> 8) - 1;
    *header = (*header & 0xFF) | (uint(count) << 8);
    if(count < 1) freecodebuffer(header);
}
