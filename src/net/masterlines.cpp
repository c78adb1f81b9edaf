// Cutting the master's received text into lines.
#include "net/masterlines.h"

#include <cctype>
#include <cstring>

#include "script/script.h"
#include "shared/strings.h"

char *masterinput::space(int &length)
{
    // Handed-out lines are dead: what waits moves to the front.
    if(start > 0)
    {
        int rest = data.length - start;
        if(rest > 0) memmove(data.buf, data.buf + start, size_t(rest));
        data.length = rest;
        start = 0;
    }
    if(data.length >= data.capacity && data.capacity < maxmasterinput)
        data.reserve(minimum(data.capacity + 4096, int(maxmasterinput)));
    length = minimum(data.capacity, int(maxmasterinput)) - data.length;
    return data.buf + data.length;
}

void masterinput::received(int length)
{
    if(length > 0) data.length = minimum(data.length + length, minimum(data.capacity, int(maxmasterinput)));
}

int masterinput::nextline(masterline &line)
{
    int rest = data.length - start;
    char *begin = data.buf + start;
    char *end = rest > 0 ? static_cast<char *>(memchr(begin, '\n', size_t(rest))) : nullptr;
    if(!end)
    {
        if(rest > maxmasterline) return -1;
        if(rest <= 0) clear();
        return 0;
    }
    if(end - begin > maxmasterline) return -1;
    *end = '\0';
    start += int(end - begin) + 1;
    line.text = begin;
    const char *p = begin;
    while(*p && !isspace(uchar(*p))) p++;
    line.wordlength = int(p - begin);
    while(*p && isspace(uchar(*p))) p++;
    line.args = p;
    return 1;
}

void masterinput::clear()
{
    data.shrink(0);
    start = 0;
}

bool masterlineis(const masterline &line, const char *word)
{
    size_t n = strlen(word);
    return size_t(line.wordlength) == n && !memcmp(line.text, word, n);
}

namespace
{
    // A server name as the browser may keep it: host-name characters only, so
    // that nothing from the master reaches a script as syntax.
    bool ishostname(const char *start, const char *end)
    {
        if(start >= end || end - start >= fixedstringsize) return false;
        for(const char *p = start; p < end; p++)
            if(!isalnum(uchar(*p)) && *p != '.' && *p != '-' && *p != ':') return false;
        return true;
    }

    // A decimal port 1..65535, or 0.
    int portnumber(const char *start, const char *end)
    {
        if(start >= end || end - start > 5) return 0;
        int port = 0;
        for(const char *p = start; p < end; p++)
        {
            if(!isdigit(uchar(*p))) return 0;
            port = port * 10 + (*p - '0');
        }
        return port <= 0xFFFF ? port : 0;
    }
}

int readmasterlist(const char *reply, void (*add)(const char *name, int port))
{
    int count = 0;
    char line[maxmasterline + 1];
    for(const char *p = reply; *p && count < maxmasterservers;)
    {
        const char *eol = strchr(p, '\n');
        size_t length = eol ? size_t(eol - p) : strlen(p);
        const char *next = p + length + (eol ? 1 : 0);
        // No entry is that long; such a line cannot be one.
        if(length > maxmasterline)
        {
            p = next;
            continue;
        }
        memcpy(line, p, length);
        line[length] = '\0';
        p = next;

        // Words as the list rules read them; a block ("[...]", "(...)") is
        // script and can be neither a name nor a port.
        const char *words[3][2], *quoted = nullptr, *quotedend = nullptr;
        int found = 0;
        bool block = false;
        const char *q = line;
        while(found < 3 && parselistitem(q, words[found][0], words[found][1], quoted, quotedend))
        {
            if(*quoted == '[' || *quoted == '(') block = true;
            found++;
        }
        if(found < 3 || block || words[0][1] - words[0][0] != 9 || memcmp(words[0][0], "addserver", 9)) continue;
        int port = portnumber(words[2][0], words[2][1]);
        if(!port || !ishostname(words[1][0], words[1][1])) continue;
        fixedstring name;
        memcpy(name, words[1][0], size_t(words[1][1] - words[1][0]));
        name[words[1][1] - words[1][0]] = '\0';
        add(name, port);
        count++;
    }
    return count;
}
