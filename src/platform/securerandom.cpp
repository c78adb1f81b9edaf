// The kernel's cryptographic random source, for secrets a peer must not guess.
#include "platform/platform.h"

#include <cerrno>
#include <cstdio>
#include <sys/random.h>

namespace platform
{
    bool securerandom(void *buf, size_t n)
    {
        unsigned char *out = static_cast<unsigned char *>(buf);
        size_t got = 0;
        while(got < n)
        {
            ssize_t r = getrandom(out + got, n - got, 0);
            if(r > 0) got += size_t(r);
            else if(r < 0 && errno == EINTR) continue;
            else break;
        }
        if(got == n) return true;
        // Kernels without the system call still have the device.
        FILE *f = fopen("/dev/urandom", "rb");
        if(!f) return false;
        got = fread(out, 1, n, f);
        fclose(f);
        return got == n;
    }
}
