#include "ui/keys.h"

#include <strings.h>

#include <SDL.h>

#include "edit/editmode.h"
#include "game/clientqueries.h"
#include "script/script.h"
#include "shared/charset.h"
#include "shared/containers.h"
#include "shared/stream.h"
#include "shared/strings.h"
#include "ui/commandline.h"
#include "ui/console.h"
#include "ui/gui.h"
#include "ui/menus.h"

// Program-long state: the key table (filled by the key-map script, freed at
// exit) and the release actions queued by running binds.
static chainedhash<keybind, int, intkeyhash, intkeyequal> keytable(128);

struct releaseaction
{
    keybind *key;
    char *action;   // owned
};
static growarray<releaseaction> releaseactions;

// The key whose action runs now, and that action's text.
static keybind *activekey = nullptr;
static const char *activekeyaction = nullptr;

keybind *findkey(const char *name)
{
    for(keybind &k : keytable) if(k.name && !strcasecmp(k.name, name)) return &k;
    return nullptr;
}

const char *keynameofcode(int code)
{
    keybind *k = keytable.find(code);
    return k ? k->name : nullptr;
}

static void keymap(int *code, char *name)
{
    if(identflags & identoverridden)
    {
        conprintf(conmsgerror, "cannot override keymap %d", *code);
        return;
    }
    keybind &k = keytable.access(*code);
    if(!k.actions[0]) for(char *&a : k.actions) a = dupstring("");
    deletearray(k.name);
    k.name = dupstring(name);
}
COMMAND(keymap, "is");

void bindkey(const char *key, const char *action, int kind, const char *command)
{
    if(identflags & identoverridden)
    {
        conprintf(conmsgerror, "cannot override %s \"%s\"", command, key);
        return;
    }
    keybind *k = findkey(key);
    if(!k)
    {
        conprintf(conmsgerror, "unknown key \"%s\"", key);
        return;
    }
    char *&slot = k->actions[kind];
    // The running action is freed by runkeybind once it has finished.
    if(slot != activekeyaction) deletearray(slot);
    const char *start = action, *end = action + strlen(action);
    while(start < end && ischarspace(uchar(*start))) start++;
    while(end > start && ischarspace(uchar(end[-1]))) end--;
    slot = dupstringn(start, size_t(end - start));
}

ICOMMAND(bind, "ss", (char *key, char *action), bindkey(key, action, bindnormal, "bind"));
ICOMMAND(specbind, "ss", (char *key, char *action), bindkey(key, action, bindspectator, "specbind"));
ICOMMAND(editbind, "ss", (char *key, char *action), bindkey(key, action, bindedit, "editbind"));

static void getbindof(const char *key, int kind)
{
    keybind *k = findkey(key);
    returncopy(k ? k->actions[kind] : "");
}
ICOMMAND(getbind, "s", (char *key), getbindof(key, bindnormal));
ICOMMAND(getspecbind, "s", (char *key), getbindof(key, bindspectator));
ICOMMAND(geteditbind, "s", (char *key), getbindof(key, bindedit));

// Names of the keys whose action of that kind is the text, in table order
// (bucket by bucket, each chain from its head).
static void searchbindsof(const char *action, int kind)
{
    growarray<char> names;
    for(keybind &k : keytable)
    {
        if(!k.name || strcmp(k.actions[kind], action)) continue;
        if(names.length) names.add(' ');
        names.putbytes(k.name, int(strlen(k.name)));
    }
    names.add('\0');
    returncopy(names.buf);
}
ICOMMAND(searchbinds, "s", (char *action), searchbindsof(action, bindnormal));
ICOMMAND(searchspecbinds, "s", (char *action), searchbindsof(action, bindspectator));
ICOMMAND(searcheditbinds, "s", (char *action), searchbindsof(action, bindedit));

// The script engine hands "onrelease" actions here.
static const char *queuereleaseaction(char *text)
{
    if(!activekey)
    {
        deletearray(text);
        return nullptr;
    }
    releaseaction &r = releaseactions.add();
    r.key = activekey;
    r.action = text;
    return activekey->name;
}
static bool releaseactionset = setreleaseaction(queuereleaseaction);
// A repeat reaches the bind while the key's last event was a press.
static bool activekeyrepeats() { return activekey && activekey->pressed; }
static bool keyrepeatset = setkeyrepeatquery(activekeyrepeats);
ICOMMAND(onrelease, "s", (char *action), addreleaseaction(dupstring(action)));

void runkeybind(keybind &k, bool isdown)
{
    // Queued release actions of this key run on its release; a new press
    // discards them unrun. Each is taken off the list before it runs.
    for(int i = 0; i < releaseactions.length;)
    {
        if(releaseactions[i].key != &k) { i++; continue; }
        char *action = releaseactions.remove(i).action;
        if(!isdown) runscript(action);
        deletearray(action);
    }
    if(isdown)
    {
        int kind = mainmenu ? bindnormal : editmode ? bindedit : game::localspectator() ? bindspectator : bindnormal;
        char *action = k.actions[kind];
        if(!*action) action = k.actions[bindnormal];
        keybind *outerkey = activekey;
        const char *outeraction = activekeyaction;
        activekey = &k;
        activekeyaction = action;
        runscript(action);
        activekey = outerkey;
        activekeyaction = outeraction;
        // Rebound while it ran: bindkey left the old text for us.
        bool kept = false;
        for(char *a : k.actions) if(a == action) kept = true;
        if(!kept) delete[] action;
    }
    k.pressed = isdown;
}

// Control keys down now, one bit per side, from the key events in order.
static int controlkeys = 0;

bool controlheld() { return controlkeys || (SDL_GetModState() & KMOD_CTRL); }

void processkey(int code, bool isdown)
{
    int side = code == SDLK_LCTRL ? 1 : code == SDLK_RCTRL ? 2 : 0;
    if(side) controlkeys = isdown ? controlkeys | side : controlkeys & ~side;
    keybind *k = keytable.find(code);
    if(k && k->pressed) runkeybind(*k, isdown);
    else if(!g3d_key(code, isdown) && !consolekey(code, isdown) && k) runkeybind(*k, isdown);
}

void writebinds(stream *f)
{
    growarray<keybind *> keys;
    for(keybind &k : keytable) if(k.name) keys.add(&k);
    sortrange(keys.begin(), keys.end(), [](const keybind *a, const keybind *b) { return strcmp(a->name, b->name) < 0; });
    static const char *const commands[bindkinds] = { "bind", "specbind", "editbind" };
    for(int kind = 0; kind < bindkinds; kind++)
    {
        for(keybind *k : keys)
        {
            const char *action = k->actions[kind];
            if(!*action) continue;
            if(isliteral(action)) f->printf("%s %s [%s]\n", commands[kind], escapestring(k->name), action);
            else f->printf("%s %s %s\n", commands[kind], escapestring(k->name), escapestring(action));
        }
    }
}
static bool bindswritten = addconfigwriter(configbinds, writebinds);

void freekeynodes()
{
    for(releaseaction &r : releaseactions) deletearray(r.action);
    releaseactions.setlength(0);
    for(keybind &k : keytable)
    {
        deletearray(k.name);
        for(char *&a : k.actions) deletearray(a);
    }
    keytable.clear();
}

// The key records' texts go with the table at exit (this object is destroyed
// before the table, constructed earlier).
static struct keytablecleanup
{
    ~keytablecleanup() { freekeynodes(); }
} keytablecleanupatexit;
