// The textedit script commands. All but `textlist` and `textfocus` work on the
// focused editor and do nothing without one, or while map settings run: a
// downloaded map must not write files or run the text of the user's editors.
#include <cstring>

#include "script/script.h"
#include "shared/files.h"
#include "shared/strings.h"
#include "ui/textedit.h"

// The focused editor when a command may use it, else null.
static texteditor *commandeditor()
{
    if(identflags & identoverridden) return nullptr;
    return currentfocus();
}

#define TEXTCOMMAND(name, sig, params, ...) \
    ICOMMAND(name, sig, params, { \
        texteditor *top = commandeditor(); \
        if(!top) return; \
        __VA_ARGS__; \
    })

ICOMMAND(textlist, "", (), {
    growarray<char> buf;
    for(int i = 0; i < editors.length; i++)
    {
        if(i) buf.putbytes(", ", 2);
        buf.putbytes(editors[i]->name, int(strlen(editors[i]->name)));
    }
    buf.add('\0');
    returncopy(buf.buf);
});

TEXTCOMMAND(textshow, "", (), returnstring(top->tostring()));

ICOMMAND(textfocus, "si", (char *name, int *mode), {
    if(name[0]) useeditor(name, *mode <= 0 ? editorforever : *mode, true);
    else if(!editors.empty()) returncopy(editors.last()->name);
});

// The focused editor goes to the front, so the one before it gets the focus.
TEXTCOMMAND(textprev, "", (), editors.insert(0, editors.pop()));

TEXTCOMMAND(textmode, "i", (int *mode), {
    if(*mode) top->mode = *mode;
    else returnint(top->mode);
});

TEXTCOMMAND(textsave, "s", (char *file), {
    if(file[0]) top->setfile(file);
    top->save();
});

TEXTCOMMAND(textload, "s", (char *file), {
    if(file[0])
    {
        top->setfile(file);
        top->load();
    }
    else if(top->filename) returncopy(top->filename);
});

// Loads a file into a field's editor once: only while it has no file yet and
// still holds nothing but the field's initial value.
TEXTCOMMAND(textinit, "sss", (char *name, char *file, char *initval), {
    texteditor *e = findeditor(name);
    if(!e || !e->rendered || e->filename || !file[0]) return;
    if(e->lines.length > 1 || (e->lines.length == 1 && strcmp(e->lines[0].text, initval))) return;
    e->setfile(file);
    e->load();
});

static const char *const pastebuffer = "#pastebuffer";

TEXTCOMMAND(textcopy, "", (), top->copyselectionto(*useeditor(pastebuffer, editorforever, false)));
TEXTCOMMAND(textpaste, "", (), top->insertallfrom(*useeditor(pastebuffer, editorforever, false)));

TEXTCOMMAND(textmark, "i", (int *how), {
    if(*how)
    {
        top->mark(*how == 1);
        return;
    }
    int sx, sy, ex, ey;
    returnint(top->region(sx, sy, ex, ey) ? 1 : 2);
});

TEXTCOMMAND(textselectall, "", (), top->selectall());
TEXTCOMMAND(textclear, "", (), top->clear(""));
TEXTCOMMAND(textcurrentline, "", (), returncopy(top->currentline().text));

TEXTCOMMAND(textexec, "i", (int *selection), {
    char *script = *selection ? top->selectiontostring() : top->tostring(true);
    runscript(script);
    deletearray(script);
});
