// The master server's text as the link takes it: the input is received in
// pieces whose sizes follow its first byte and cut into lines, and the whole
// of it is read as a list reply. A line never exceeds its cap, the buffer
// never holds more than its cap, and every list entry is a plain host name
// with a port in range. Each line's arguments are read as a ban's address
// and mask, as an "addgban" line is: an accepted mask is never empty and its
// address has no bit outside it; and each line goes to the game server as
// the link hands it on (authentication verdicts for nobody, global bans).
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzzinit.h"
#include "net/gameserver.h"
#include "net/masterlines.h"
#include "net/privileges.h"

static int entrycount = 0;

static void checkentry(const char *name, int port)
{
    size_t n = strlen(name);
    if(!n || n >= fixedstringsize || port < 1 || port > 0xFFFF) abort();
    for(const char *p = name; *p; p++)
        if(!isalnum(uchar(*p)) && *p != '.' && *p != '-' && *p != ':') abort();
    entrycount++;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if(!size) return 0;
    const char *text = reinterpret_cast<const char *>(data + 1);
    size_t length = size - 1;
    masterinput in;
    uint piece = data[0] | 1;
    for(size_t done = 0; done < length;)
    {
        int room = 0;
        char *space = in.space(room);
        if(room <= 0 || in.data.length + room > maxmasterinput) abort();
        size_t n = minimum(minimum(size_t(room), length - done), size_t(piece));
        piece = piece * 3 % 8191 + 1;
        memcpy(space, text + done, n);
        in.received(int(n));
        done += n;
        masterline line;
        int status;
        while((status = in.nextline(line)) > 0)
        {
            size_t textlength = strlen(line.text);
            if(textlength > maxmasterline || size_t(line.wordlength) > textlength) abort();
            if(line.args < line.text + line.wordlength || line.args > line.text + textlength) abort();
            masterlineis(line, "succreg");
            server::ipmask mask;
            if(server::parseipmask(line.args, mask) && (!mask.mask || (mask.address & ~mask.mask))) abort();
            server::onmasterline(line.text, line.wordlength, line.args);
        }
        if(status < 0) break;
    }

    server::masterbans.shrink(0);

    std::vector<char> reply(text, text + length);
    reply.push_back('\0');
    entrycount = 0;
    int count = readmasterlist(reply.data(), checkentry);
    if(count != entrycount || count > maxmasterservers) abort();
    return 0;
}
