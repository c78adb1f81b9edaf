// Text editors: lines, cursor and selection, editing, copy and paste, files,
// and the list of named editors.
#include "ui/textedit.h"

#include <SDL.h>

#include <climits>
#include <cstring>

#include "shared/charset.h"
#include "shared/files.h"
#include "shared/stream.h"
#include "shared/strings.h"
#include "ui/console.h"
#include "ui/font.h"

// A load reads at most this much of a file and keeps at most this many
// lines (an empty line still takes a 256-byte buffer): a huge or endless
// file, a device say, ends there with a message.
enum { maxloadbytes = 4 << 20, maxloadlines = 1 << 16, loadchunk = 1 << 16 };

// ---------------------------------------------------------------------------
// Lines

void editline::grow(int n)
{
    // One byte stays free for the NUL, so a buffer of 256 holds at most 255 characters and n = 256
    // already needs a larger one.
    if(n < maxlen) return;
    // Rounds up to the next multiple of 256 above n: 255 gives 256, 256 gives 512.
    int size = (n / 256) * 256 + 256;
    char *buf = new char[size];
    // Copies the old text with its NUL; a line without a buffer starts as the empty string, so the
    // callers can shift or append right away.
    if(text) memcpy(buf, text, size_t(len) + 1);
    else buf[0] = '\0';
    delete[] text;
    text = buf;
    maxlen = size;
}

void editline::set(const char *str, int n)
{
    // With n given, str needs no NUL after it; load and the selection copy pass pieces from the
    // middle of a longer text.
    if(n < 0) n = int(strlen(str));
    grow(n);
    memmove(text, str, size_t(n));
    len = n;
    text[len] = '\0';
}

void editline::append(const char *str, int n)
{
    insert(str, len, n);
}

void editline::insert(const char *str, int pos, int n)
{
    if(n < 0) n = int(strlen(str));
    if(n <= 0)
    {
        // Inserting nothing still gives the line a buffer, so text can be handed to string
        // functions afterwards.
        if(!text) set("");
        return;
    }
    grow(len + n);
    pos = clampvalue(pos, 0, len);
    // Moves the tail together with its NUL. Inserting 2 characters at 1 in "abcd" moves the 4
    // bytes "bcd" and NUL from 1 to 3, and the gap at 1..2 is then filled.
    memmove(text + pos + n, text + pos, size_t(len - pos) + 1);
    memcpy(text + pos, str, size_t(n));
    len += n;
}

void editline::erase(int start, int count)
{
    if(!text) return;
    start = clampvalue(start, 0, len);
    // The count is limited to what follows start, so a huge count erases to the end of the line
    // and the move below takes at least the NUL.
    count = clampvalue(count, 0, len - start);
    memmove(text + start, text + start + count, size_t(len - start - count) + 1);
    len -= count;
}

void editline::chop(int n)
{
    if(text && n >= 0 && n < len)
    {
        len = n;
        text[len] = '\0';
    }
}

// An editline has no destructor and a copied one shares the buffer, so whoever holds the line last
// has to call this exactly once per buffer. The reset fields let the line be filled again.
void editline::release()
{
    delete[] text;
    text = nullptr;
    len = maxlen = 0;
}

// ---------------------------------------------------------------------------
// The editor

texteditor::texteditor(const char *name, int mode, const char *initval) : mode(mode), name(dupstring(name))
{
    lines.add().set(initval ? initval : "");
}

texteditor::~texteditor()
{
    deletearray(name);
    deletearray(filename);
    for(editline &l : lines) l.release();
}

void texteditor::clear(const char *init)
{
    cx = cy = 0;
    mx = -1;
    my = 0;
    for(editline &l : lines) l.release();
    lines.shrink(0);
    // With null the editor is left without a line; load and copyselectionto use this to add their
    // own and put back an empty line if none came.
    if(init) lines.add().set(init);
}

void texteditor::removelines(int start, int count)
{
    start = clampvalue(start, 0, lines.length);
    count = clampvalue(count, 0, lines.length - start);
    for(int i = 0; i < count; i++) lines[start + i].release();
    for(int i = start + count; i < lines.length; i++) lines[i - count] = lines[i];
    lines.shrink(lines.length - count);
}

void texteditor::clamp()
{
    // An editor in use has at least one line; the ranges below and the reference from currentline
    // depend on it.
    if(lines.empty()) lines.add().set("");
    // The row comes first, since the range of the column depends on the line it lands on.
    cy = clampvalue(cy, 0, lines.length - 1);
    cx = clampvalue(cx, 0, lines[cy].len);
    if(mx >= 0)
    {
        my = clampvalue(my, 0, lines.length - 1);
        mx = minimum(mx, lines[my].len);
    }
}

editline &texteditor::currentline()
{
    clamp();
    return lines[cy];
}

bool texteditor::region(int &sx, int &sy, int &ex, int &ey)
{
    clamp();
    sx = ex = cx;
    sy = ey = cy;
    if(mx >= 0)
    {
        ex = mx;
        ey = my;
    }
    // The mark may lie before the cursor; callers get the earlier end in sx, sy in either case.
    if(sy > ey || (sy == ey && sx > ex))
    {
        swapvalues(sx, ex);
        swapvalues(sy, ey);
    }
    return sx != ex || sy != ey;
}

void texteditor::mark(bool on)
{
    mx = on ? cx : -1;
    my = cy;
}

void texteditor::selectall()
{
    cx = cy = 0;
    // The mark is set past the end on purpose: region clamps it to the last line and that line's
    // length.
    mx = my = INT_MAX;
}

bool texteditor::del()
{
    int sx, sy, ex, ey;
    if(!region(sx, sy, ex, ey))
    {
        // A mark at the cursor itself selects nothing; it is dropped so that later cursor moves do
        // not stretch a selection from it.
        mark(false);
        return false;
    }
    if(sy == ey)
    {
        if(sx == 0 && ex == lines[sy].len) removelines(sy, 1);
        else lines[sy].erase(sx, ex - sx);
    }
    else
    {
        if(ey > sy + 1)
        {
            removelines(sy + 1, ey - sy - 1);
            ey = sy + 1;
        }
        if(ex == lines[ey].len) removelines(ey, 1);
        else lines[ey].erase(0, ex);
        if(sx == 0) removelines(sy, 1);
        else lines[sy].erase(sx, lines[sy].len - sx);
    }
    // Removing whole lines can empty the list, and currentline below needs a line to return.
    if(lines.empty()) lines.add().set("");
    my = cy;
    cy = sy;
    cx = sx;
    mx = -1;
    editline &current = currentline();
    // Joins what is left of the first and last line. Selecting from column 1 of "abc" to column 2
    // of "def" leaves "a" and "f", which become "af" with the cursor at 1.
    if(cx >= current.len && cy < lines.length - 1)
    {
        current.append(lines[cy + 1].text);
        removelines(cy + 1, 1);
    }
    return true;
}

void texteditor::insert(char c)
{
    del();
    editline &current = currentline();
    if(c == '\n')
    {
        if(maxy == -1 || cy < maxy - 1)
        {
            // The tail is copied before the chop cuts it off, and both happen before lines.insert
            // changes the list that current refers into. The list takes over the buffer of rest,
            // so rest is not released here.
            editline rest;
            rest.set(current.text + cx);
            current.chop(cx);
            cy = minimum(cy + 1, lines.length);
            lines.insert(cy, rest);
        }
        else current.chop(cx);
        cx = 0;
        return;
    }
    // With maxx = 5 the last column that takes a character is 4: with the cursor at 5 behind a
    // full line nothing is inserted.
    int limit = maxx >= 0 && maxx - 1 < current.len ? maxx - 1 : current.len;
    if(cx <= limit) current.insert(&c, cx++, 1);
}

void texteditor::insert(const char *text)
{
    // Going character by character lets newlines split lines and applies the limits at each step.
    // A selection is deleted by the first character only, because del drops the mark.
    for(; *text; text++) insert(*text);
}

void texteditor::insert(const char *text, int len)
{
    for(int i = 0; i < len; i++) insert(text[i]);
}

void texteditor::insertallfrom(texteditor &b)
{
    if(&b == this) return;
    del();
    if(b.lines.length == 1 || maxy == 1)
    {
        editline &current = currentline();
        const editline &first = b.lines[0];
        int n = first.len;
        // Takes only what fits between the cursor and maxx: with maxx = 10, the cursor at 8 and 5
        // characters to paste, 2 are inserted. A cursor at or past the limit gives 0.
        if(maxx >= 0) n = clampvalue(maxx - cx, 0, n);
        current.insert(first.text, cx, n);
        cx += n;
        return;
    }
    for(int i = 0; i < b.lines.length; i++)
    {
        if(!i)
        {
            currentline().append(b.lines[i].text);
            cy++;
        }
        else if(maxy == -1 || lines.length < maxy)
        {
            cy = clampvalue(cy, 0, lines.length);
            // The line gets a buffer of its own, since both editors release their lines
            // separately.
            editline copy;
            copy.set(b.lines[i].text);
            lines.insert(cy++, copy);
        }
    }
}

// Calls piece(text, n) for each line's part of the ordered selection.
template<class F> static void selectionpieces(texteditor &e, F piece)
{
    int sx, sy, ex, ey;
    // The result is not needed: region also clamps, so the rows are valid, and an empty selection
    // yields one piece of length 0. A copy then holds one empty line, and selectiontostring
    // returns a single newline.
    e.region(sx, sy, ex, ey);
    for(int y = sy; y <= ey; y++)
    {
        const editline &l = e.lines[y];
        // The first line counts from sx and the last one up to ex; lines between are taken whole.
        // The piece is not NUL-terminated at its end, hence the length.
        int from = y == sy ? sx : 0, to = y == ey ? ex : l.len;
        if(!piece(l.text + from, to - from)) break;
    }
}

void texteditor::copyselectionto(texteditor &b)
{
    if(&b == this) return;
    b.clear(nullptr);
    selectionpieces(*this, [&](const char *text, int n) {
        if(b.maxy != -1 && b.lines.length >= b.maxy) return false;
        b.lines.add().set(text, n);
        return true;
    });
    if(b.lines.empty()) b.lines.add().set("");
}

char *texteditor::selectiontostring()
{
    growarray<char> buf;
    selectionpieces(*this, [&](const char *text, int n) {
        buf.putbytes(text, n);
        buf.add('\n');
        return true;
    });
    buf.add('\0');
    return dupstring(buf.buf);
}

char *texteditor::tostring(bool trailing)
{
    growarray<char> buf;
    for(int i = 0; i < lines.length; i++)
    {
        // The lines "a" and "b" give "a\nb", or "a\nb\n" with trailing, where the newline is added
        // after the text instead.
        if(i && !trailing) buf.add('\n');
        buf.putbytes(lines[i].text, lines[i].len);
        if(trailing) buf.add('\n');
    }
    buf.add('\0');
    return dupstring(buf.buf);
}

int texteditor::lineheight(int i) const
{
    int w, h;
    textbounds(lines[i].text, w, h, linewrap ? pixelwidth : -1);
    return h;
}

// Moves only change cx and cy and may leave them outside the text; the next clamp corrects them.
// Left at column 0 gives -1, which becomes 0 again, so the cursor stops at the start of the line.
void texteditor::key(int code)
{
    // Cursor arithmetic starts from the clamped position, so "the end" (the
    // largest int) cannot overflow.
    clamp();
    switch(code)
    {
        case SDLK_BACKSPACE:
        {
            if(del()) break;
            editline &current = currentline();
            if(cx <= 0 && cy > 0)
            {
                editline &prev = lines[cy - 1];
                // The cursor goes to the joint, so the old length is taken before the append. The
                // text of current is used before removelines releases it.
                cx = prev.len;
                prev.append(current.text);
                removelines(cy, 1);
                cy--;
            }
            else if(cx > 0) current.erase(--cx, 1);
            break;
        }
        case SDLK_TAB: insert('\t'); break;
        case SDLK_RETURN: insert('\n'); break;
        case SDLK_DELETE:
        {
            if(del()) break;
            editline &current = currentline();
            if(cx < current.len) current.erase(cx, 1);
            else if(cy < lines.length - 1)
            {
                current.append(lines[cy + 1].text);
                removelines(cy + 1, 1);
            }
            break;
        }
        case SDLK_HOME: cx = cy = 0; break;
        case SDLK_END: cx = cy = INT_MAX; break;
        case SDLK_PAGEUP:
            // Integer division gives whole lines: a height of 200 with a FONTH of 64 moves 3. The
            // check avoids dividing by zero.
            if(FONTH > 0) cy -= pixelheight / FONTH;
            break;
        case SDLK_PAGEDOWN:
            if(FONTH > 0) cy += pixelheight / FONTH;
            break;
        case SDLK_LEFT: cx--; break;
        case SDLK_RIGHT: cx++; break;
        case SDLK_DOWN:
        {
            if(linewrap)
            {
                const char *str = lines[cy].text;
                float x, y, w, h;
                textcursorpos(str, cx, x, y, pixelwidth);
                textbounds(str, w, h, pixelwidth);
                y += FONTH;
                // While another row of the same wrapped line lies below, the cursor stays in this
                // line and keeps its x position; from the last row it goes on to the next line.
                if(y < h)
                {
                    cx = textindexat(str, x, y, pixelwidth);
                    break;
                }
            }
            cy++;
            break;
        }
        // The wheel steps by whole lines, even when lines wrap.
        case -5: cy++; break;
        case SDLK_UP:
        {
            if(linewrap)
            {
                const char *str = lines[cy].text;
                float x, y;
                textcursorpos(str, cx + 1, x, y, pixelwidth);
                if(y > 0)
                {
                    cx = textindexat(str, x, y - FONTH, pixelwidth);
                    break;
                }
            }
            cy--;
            break;
        }
        case -4: cy--; break;
    }
}

// ---------------------------------------------------------------------------
// Files

void texteditor::setfile(const char *file)
{
    if(!file) return;
    // The old name is freed before file is read, so file must not point to this editor's own
    // filename.
    deletearray(filename);
    filename = dupstring(normalizedcopy(file));
}

// Reads at most maxloadbytes + 1 raw bytes of f, stopping early after a
// chunk that holds a NUL byte. Raw bytes rather than decoded text, so that
// the bound holds however few of them decode.
static void readbounded(stream *f, growarray<uchar> &data)
{
    while(data.length <= maxloadbytes)
    {
        // The limit plus one byte: the extra byte is how load learns that the file goes on past
        // the limit.
        int room = minimum(int(loadchunk), maxloadbytes + 1 - data.length);
        data.reservemore(room);
        size_t n = f->read(data.buf + data.length, size_t(room));
        if(!n) break;
        bool nul = memchr(data.buf + data.length, 0, n) != nullptr;
        data.length += int(n);
        if(nul) break;
    }
}

// True when the codes, saved, give back exactly the source bytes they were
// decoded from: no byte was dropped, and no control character was read as the
// letter the game's set keeps at its code.
static bool encodesback(const uchar *codes, int n, const uchar *src, int srclen)
{
    int pos = 0;
    for(int i = 0; i < n; i++)
    {
        // Two bytes are enough for one character of the set; save reserves the same two per
        // character.
        uchar utf8[2];
        int len = int(charsettoutf8(utf8, sizeof(utf8), &codes[i], 1, nullptr, true));
        if(len > srclen - pos || memcmp(utf8, src + pos, size_t(len))) return false;
        pos += len;
    }
    // Source bytes left over mean that some were dropped at the end.
    return pos == srclen;
}

void texteditor::load()
{
    clear(nullptr);
    stream *f = filename ? openanyfile(filename, "rb") : nullptr;
    if(f)
    {
        growarray<uchar> data;
        readbounded(f, data);
        delete f;
        int size = data.length;
        bool large = size > maxloadbytes;
        // Reading 4194305 bytes marks the file as large, and the extra byte is cut off again so
        // that 4194304 are kept.
        if(large) size = maxloadbytes;
        // Text holds no NUL byte: the rest of the file is not text.
        const uchar *nul = static_cast<const uchar *>(memchr(data.buf, 0, size_t(size)));
        if(nul) size = int(nul - data.buf);
        uchar *text = data.buf;
        // Skips the UTF-8 byte order mark. This happens before rawsize is taken, so the mark alone
        // does not raise the warning about changed bytes.
        if(size >= 3 && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF)
        {
            text += 3;
            size -= 3;
        }
        // The file's own bytes stay for the check below.
        growarray<uchar> decoded;
        decoded.reservemore(size + 1);
        int rawsize = size;
        size = int(utf8tocharset(decoded.buf, size_t(size), text, size_t(size)));
        bool changed = !encodesback(decoded.buf, size, text, rawsize);
        text = decoded.buf;

        // Lines up to the editor's limits; a last line needs no newline.
        bool manylines = false;
        for(int pos = 0; pos < size;)
        {
            // Reaching the editor's own limit ends the load without a message, unlike the general
            // limit below.
            if(maxy >= 0 && lines.length >= maxy) break;
            if(lines.length >= maxloadlines)
            {
                manylines = true;
                break;
            }
            const uchar *end = static_cast<const uchar *>(memchr(text + pos, '\n', size_t(size - pos)));
            int len = end ? int(end - (text + pos)) : size - pos;
            lines.add().set(reinterpret_cast<const char *>(text + pos), maxx >= 0 ? minimum(len, maxx) : len);
            // Steps over the whole source line and its newline, even when maxx cut the stored
            // part. A newline at the very end starts no further line, so a file written by save
            // comes back with the same number of lines.
            pos += len + 1;
        }
        if(changed) conprintf(conmsgwarning, "%s holds control characters or bytes that are no UTF-8: the editor shows them otherwise, and a save writes what it shows", filename);
        if(nul) conprintf(conmsgwarning, "%s is not a text file (it holds a NUL byte): loaded what comes before it", filename);
        else if(large) conprintf(conmsgwarning, "%s is larger than %d MB: loaded its first %d MB", filename, maxloadbytes >> 20, maxloadbytes >> 20);
        if(manylines) conprintf(conmsgwarning, "%s has more than %d lines: loaded the first %d", filename, int(maxloadlines), int(maxloadlines));
    }
    if(lines.empty()) lines.add().set("");
}

bool texteditor::save()
{
    if(!filename) return false;
    // A name that is absolute or climbs out of the home folder resolves to
    // nothing for writing: the write is refused.
    const char *found = locatefile(filename, "w");
    fixedstring target, temp;
    // The name, the four characters of ".tmp" and the NUL must fit into temp.
    if(!found || strlen(filename) + 4 >= sizeof(temp))
    {
        conprintf(conmsgerror, "cannot write text to %s", filename);
        return false;
    }
    copybounded(target, found);
    // The text goes to a temporary file first, so the target is not opened for writing here and a
    // failed open leaves it as it was.
    formatfixed(temp, "%s.tmp", filename);
    stream *f = openanyfile(temp, "wb");
    if(!f) return false;
    // Encoded here rather than through the UTF-8 stream, which drops colour
    // codes: what the editor holds is what loads again.
    growarray<uchar> utf8;
    for(const editline &l : lines)
    {
        utf8.shrink(0);
        // Room for two bytes per character and the newline.
        utf8.reservemore(2 * l.len + 1);
        utf8.length = int(charsettoutf8(utf8.buf, size_t(2 * l.len), reinterpret_cast<const uchar *>(l.text), size_t(l.len), nullptr, true));
        utf8.add('\n');
        f->write(utf8.buf, size_t(utf8.length));
    }
    if(committempfile(f, temp, target)) return true;
    conprintf(conmsgerror, "could not write text to %s", filename);
    return false;
}

// ---------------------------------------------------------------------------
// The editor list

growarray<texteditor *> editors;

texteditor *findeditor(const char *name)
{
    for(texteditor *e : editors) if(!strcmp(e->name, name)) return e;
    return nullptr;
}

texteditor *useeditor(const char *name, int mode, bool focus, const char *initval)
{
    for(int i = 0; i < editors.length; i++)
    {
        texteditor *e = editors[i];
        if(strcmp(e->name, name)) continue;
        // Focus is the last place in the list, so the editor is moved there unless it already has
        // it. An existing editor keeps its mode and text; mode and initval count only for a new
        // one.
        if(focus && i + 1 < editors.length)
        {
            editors.remove(i);
            editors.add(e);
        }
        e->active = true;
        return e;
    }
    texteditor *e = new texteditor(name, mode, initval);
    if(focus) editors.add(e);
    else editors.insert(0, e);
    return e;
}

texteditor *currentfocus()
{
    return editors.empty() ? nullptr : editors.last();
}

void readyeditors()
{
    for(texteditor *e : editors) e->active = e->mode == editorforever;
}

void flusheditors()
{
    // Runs backwards because remove shifts the later entries down; a forward loop would skip the
    // one after each removed editor.
    for(int i = editors.length - 1; i >= 0; i--)
    {
        if(editors[i]->active) continue;
        delete editors.remove(i);
    }
}

void freeeditors()
{
    for(texteditor *e : editors) delete e;
    editors.destroy();
}

// The list is freed with the other globals at exit.
static struct editorsatexit
{
    // Declared after editors, this object is destroyed before it, so the list still exists when
    // its editors are freed.
    ~editorsatexit() { freeeditors(); }
} editorsatexit;
