// The menu table and stack, the change queue and the apply menu.
#include "ui/menus.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "net/client.h"
#include "physics/dynent.h"
#include "render/camera.h"
#include "script/script.h"
#include "shell/clock.h"
#include "shell/startup.h"
#include "shell/window.h"
#include "world/worldops.h"

// Keeps the stack of open menus and the queue of changes their widgets ask for. Menu contents run
// while the GUI draws, so widgets only queue values and scripts; menuprocess applies the queue
// later, in the order queued, and then closes menus if that was requested. Menus live in a name
// table and the stack holds plain pointers to them, so a closed menu can be opened again. Only the
// top menu is handed to the 3D GUI. Settings that need a reset are gathered in a separate list,
// shown by a built-in menu that shares the same stack.
VARP(menudistance, 16, 40, 256);
VARP(menuautoclose, 32, 120, 4096);
VARP(applydialog, 0, 1, 1);
// Read-only to scripts: its minimum lies above its maximum.
VARFULL(mainmenu, "mainmenu", 0, 1, 1, 0, nullptr);

g3d_gui *currentgui = nullptr;
// While true, queueing a script also asks for the menus to close; a value's onchange script counts
// as one.
bool closemenuonaction = true;
menu *serversmenu = nullptr;
// Runs from bottom to top and owns nothing: the entries belong to menutable, or are the built-in
// apply menu.
growarray<menu *> menustack;
growarray<pendingchange> pendingchanges;

namespace
{
    // One queued change: a value for an identifier or a script to run.
    enum { changeint = 0, changefloat, changestring, changeaction };
    // The kind tells which union member is valid: i for changeint, f for changefloat, and s, an
    // owned text, for the other two. There is no destructor, so freechange must be called before
    // an entry is dropped.
    struct menuchange
    {
        int kind = changeaction;
        ident *id = nullptr;
        union
        {
            int i;
            float f;
            char *s;
        } value = {0};
    };

    chainedhash<menu> menutable(1024);
    growarray<menuchange> menuchanges;
    // The first flag is a request that menuprocess carries out and resets. The second tells
    // leavemainmenu and addpendingchange that menuprocess is running and will do the closing
    // itself.
    bool closemenuslater = false, inmenuprocess = false;
    int menustarttime = 0;
    vec3f menupos(0, 0, 0);

    // The built-in menu listing the pending changes.
    struct applymenu : menu
    {
        applymenu()
        {
            name = dupstring("apply");
            key = name;
        }
        void gui(g3d_gui &g, bool firstpass) override;
        void clear() override;
    };
    applymenu applydialogmenu;

    bool notconnected() { return !checkconnected(true, true); }

    // Takes the address one past the start of a compiled block, whereas retaincode and releasecode
    // take the start itself.
    void runcodeblock(codeword *code)
    {
        scriptvalue result;
        runcode(code, result);
        freevalue(result);
    }

    // Runs compiled code held by a menu, kept alive while it runs: the script
    // may redefine the menu.
    void runheldcode(codeword *code)
    {
        if(!code) return;
        retaincode(code);
        runcodeblock(code + 1);
        releasecode(code);
    }

    // A negative pos, or one past the end, puts the menu on top.
    void pushmenu(menu *m, int pos)
    {
        // The place is chosen only for the first menu, so menus opened over it appear at the same
        // spot.
        if(menustack.empty())
        {
            if(curcamera)
            {
                float yaw = curcamera->yaw * float(M_PI) / 180.0f;
                // With a yaw of 90 and a distance of 40 the offset is (-40, 0, 0); with a yaw of 0
                // it is (0, 40, 0).
                menupos = curcamera->pos + vec3f(-sinf(yaw), cosf(yaw), 0) * float(menudistance);
                if(localplayer) menupos.z -= localplayer->eyeheight - 1;
            }
            g3d_resetcursor();
        }
        m->recursionsaid = false;
        if(pos < 0 || pos >= menustack.length) menustack.add(m);
        else menustack.insert(pos, m);
        // A menu slipped in below the top leaves the visible menu's start time and tab alone.
        if(menustack.last() == m)
        {
            menustarttime = totalmillis;
            m->menutab = 1;
        }
        runheldcode(m->init);
    }

    // Menus above the index are closed through clear, which drops their onclear code without
    // running it.
    void restoremenu(int index)
    {
        while(menustack.length > index + 1) menustack.pop()->clear();
        menustarttime = totalmillis;
    }

    void removemenu(menu *m)
    {
        int i = menustack.find(m);
        if(i < 0) return;
        menustack.remove(i);
        m->clear();
    }

    // Runs the onclear scripts from the top of the stack down, then pops level menus, or as many
    // as were open at the start when level is negative.
    void runmenuonclear(int level)
    {
        int start = menustack.length;
        for(int i = menustack.length - 1; i >= 0; i--)
        {
            if(i >= menustack.length) continue;   // an earlier onclear closed menus
            menu *m = menustack[i];
            if(!m->onclear) continue;
            codeword *code = m->onclear;
            // Ownership moves to this function before the script runs, so a script that closes its
            // own menu cannot free the running code or start it a second time.
            m->onclear = nullptr;
            runcodeblock(code + 1);
            releasecode(code);
        }
        popmenus(level < 0 ? start : level);
    }

    void freechange(menuchange &c)
    {
        if(c.kind == changestring || c.kind == changeaction) deletearray(c.value.s);
    }

    // The reference points into the list, so callers must store the value before they queue
    // anything else, such as the onchange script.
    menuchange &queuechange(int kind, const char *name)
    {
        menuchange &c = menuchanges.add();
        c.kind = kind;
        c.id = name ? writableident(name) : nullptr;
        return c;
    }

    void queueonchange(const char *onchange)
    {
        if(onchange && onchange[0]) queuemenuaction(onchange);
    }

    // The value of a change as text, for string variables and aliases.
    const char *changetext(const menuchange &c)
    {
        switch(c.kind)
        {
            case changeint: return intstr(c.value.i);
            // A fraction is rounded down: 2.7 becomes "2" and -0.5 becomes "-1".
            case changefloat: return intstr(floattoint(floorf(c.value.f)));
            default: return c.value.s;
        }
    }

    void applychange(menuchange &c)
    {
        if(c.kind == changeaction)
        {
            char *script = c.value.s;
            // The text is taken out first so that freechange does not free it again. The script
            // may queue more changes and move the list's entries, so c must not be touched after
            // it runs.
            c.value.s = nullptr;
            runscript(script);
            deletearray(script);
            return;
        }
        ident &id = *c.id;
        switch(id.kind)
        {
            case kindintvar:
                setvarchecked(id, c.kind == changeint ? c.value.i : c.kind == changefloat ? floattoint(c.value.f) : readint(c.value.s));
                break;
            case kindfloatvar:
                setfvarchecked(id, c.kind == changeint ? float(c.value.i) : c.kind == changefloat ? c.value.f : readfloat(c.value.s));
                break;
            case kindstringvar:
                setsvarchecked(id, changetext(c));
                break;
            case kindalias:
            {
                scriptvalue v;
                // The alias gets its own copy, because freechange later frees the text held by the
                // change.
                v.setstring(dupstring(changetext(c)));
                if(id.isargument()) setargvalue(id, v);
                else setaliasvalue(id, v);
                break;
            }
            default:
                break;
        }
    }

    // The identifier a widget shows, or null when it shows nothing: unknown
    // names, commands, and arguments the running call has not been given.
    ident *readableident(const char *name)
    {
        ident *id = lookupident(name);
        if(!id || id->kind == kindcommand || id->kind == kindlocal) return nullptr;
        // Each argument has one bit in usedargs, so the argument with index 2 is readable only if
        // bit value 4 is set.
        if(id->isargument() && !(aliasframe->usedargs & (1u << id->index))) return nullptr;
        return id;
    }

    // Opens the menu, or returns to it when it is open.
    void showmenu(const char *name)
    {
        menu *m = menutable.find(name);
        if(!m) return;
        int i = menustack.find(m);
        if(i >= 0)
        {
            // An open menu is not pushed twice; the menus above it close and its init does not run
            // again.
            restoremenu(i);
            m->recursionsaid = false;
        }
        else pushmenu(m, -1);
    }
}

// The key is not freed here because it points at the same text as name.
menu::~menu()
{
    deletearray(name);
    deletearray(header);
    releasecode(contents);
    releasecode(init);
    releasecode(onclear);
}

void menu::gui(g3d_gui &g, bool firstpass)
{
    (void)firstpass;
    // The previous GUI is restored at the end, so currentgui is valid for widget commands only
    // while contents run.
    g3d_gui *outer = currentgui;
    currentgui = &g;
    g.start(menustarttime, 0.03f, showtab ? &menutab : nullptr, true);
    if(showtab) g.tab(header ? header : name, 0xFFDD88);
    // Both passes of every frame run the same contents: a menu nested past
    // the recursion limit says so once while it is shown, not every frame.
    bool *outersaid = recursionlimitsaid;
    recursionlimitsaid = &recursionsaid;
    runheldcode(contents);
    recursionlimitsaid = outersaid;
    g.end();
    currentgui = outer;
}

// Contents and init stay, so the menu can be shown again; a script that should run on closing must
// have been run by runmenuonclear before this.
void menu::clear()
{
    releasecode(onclear);
    onclear = nullptr;
}

void applymenu::gui(g3d_gui &g, bool firstpass)
{
    (void)firstpass;
    if(menustack.empty()) return;
    g.start(menustarttime, 0.03f, nullptr, true);
    g.text("the following settings have changed:", 0xDDFFDD, "info");
    for(const pendingchange &p : pendingchanges) g.text(p.desc, 0xDDFFDD, "info");
    g.separator();
    g.text("apply changes now?", 0xDDFFDD, "info");
    if(g.button("yes", 0xFFFFFF, "action") & guiup)
    {
        int types = 0;
        // Merging the type bits queues each reset once, however many settings need it.
        for(const pendingchange &p : pendingchanges) types |= p.type;
        if(types & pendingdisplay) queuemenuaction("resetgl");
        if(types & pendingsound) queuemenuaction("resetsound");
        // Set directly because queuemenuaction does so only while closemenuonaction is true.
        closemenuslater = true;
    }
    if(g.button("no", 0xFFFFFF, "action") & guiup) closemenuslater = true;
    g.end();
}

// Closing this menu in whatever way forgets the list, after "yes" as well as "no".
void applymenu::clear()
{
    menu::clear();
    pendingchanges.shrink(0);
}

bool menuclosing() { return closemenuslater; }

menu *topmenu() { return menustack.empty() ? nullptr : menustack.last(); }

// ---------------------------------------------------------------------------
// The queue

void queuemenuaction(const char *script)
{
    queuechange(changeaction, nullptr).value.s = dupstring(script);
    if(closemenuonaction) closemenuslater = true;
}

void queuemenuvalue(const char *name, int value, const char *onchange)
{
    queuechange(changeint, name).value.i = value;
    queueonchange(onchange);
}

void queuemenuvalue(const char *name, float value, const char *onchange)
{
    queuechange(changefloat, name).value.f = value;
    queueonchange(onchange);
}

void queuemenuvalue(const char *name, const char *value, const char *onchange)
{
    queuechange(changestring, name).value.s = dupstring(value);
    queueonchange(onchange);
}

// Reads the identifier's current value, so a queued change shows only after menuprocess has
// applied it.
int menuvalueint(const char *name)
{
    ident *id = readableident(name);
    if(!id) return 0;
    switch(id->kind)
    {
        case kindintvar: return *id->istorage;
        case kindfloatvar: return floattoint(*id->fstorage);
        case kindstringvar: return readint(*id->sstorage);
        case kindalias: return aliasint(*id);
        default: return 0;
    }
}

float menuvaluefloat(const char *name)
{
    ident *id = readableident(name);
    if(!id) return 0;
    switch(id->kind)
    {
        case kindintvar: return float(*id->istorage);
        case kindfloatvar: return *id->fstorage;
        case kindstringvar: return readfloat(*id->sstorage);
        case kindalias: return aliasfloat(*id);
        default: return 0;
    }
}

const char *menuvaluestring(const char *name)
{
    ident *id = readableident(name);
    if(!id) return "";
    switch(id->kind)
    {
        case kindintvar: return intstr(*id->istorage);
        case kindfloatvar: return floatstr(*id->fstorage);
        // This is the variable's own text, not a copy, so it must not be kept past a change to the
        // variable.
        case kindstringvar: return *id->sstorage;
        case kindalias: return aliasstr(*id);
        default: return "";
    }
}

void menuprocess()
{
    int level = menustack.length;
    int wasmain = mainmenu;
    inmenuprocess = true;
    // The length is read again on each step, so changes queued by a running script are applied in
    // this same pass.
    for(int i = 0; i < menuchanges.length; i++) applychange(menuchanges[i]);
    for(menuchange &c : menuchanges) freechange(c);
    // Emptied before the onclear scripts run, so whatever they queue waits for the next call.
    menuchanges.shrink(0);
    if(wasmain && !mainmenu)
    {
        runmenuonclear(level);
        closemenuslater = false;
    }
    else if(closemenuslater)
    {
        // If the changes altered the stack's depth, nothing more is closed: a button that opens a
        // submenu takes it from 1 to 2 and both stay.
        if(menustack.length == level) runmenuonclear(level);
        closemenuslater = false;
    }
    if(mainmenu && notconnected() && menustack.empty()) showmenu("main");
    inmenuprocess = false;
}

// ---------------------------------------------------------------------------
// The stack

int popmenus(int n)
{
    // Zero or a negative n means all menus. Unconnected in the main menu, a bottom menu named
    // "main" is kept: with two menus above it, n = 5 pops 2 and returns 2. If it is alone, nothing
    // is popped but 1 is returned.
    int count = menustack.length;
    if(mainmenu && notconnected() && count && !strcmp(menustack[0]->name, "main"))
    {
        count--;
        if(!count) return 1;
    }
    if(n > 0) count = minimum(count, n);
    for(int i = 0; i < count; i++) menustack.pop()->clear();
    if(menustack.length) menustarttime = totalmillis;
    return count;
}

void queuetopmenu()
{
    if(menustack.empty()) return;
    // Outside the main menu and 2D mode, moving farther than menuautoclose from the menu closes
    // the whole stack, without running onclear scripts.
    if(!mainmenu && !gui2d && curcamera && curcamera->pos.dist(menupos) > menuautoclose) popmenus(0);
    else gui3dadd(menustack.last(), menupos, guiscreenwhen2d | guifollowplayer);
}

void leavemainmenu()
{
    if(!mainmenu || !checkconnected(false, true)) return;
    setvar("mainmenu", 0, false);
    // During menuprocess the menus are left open, since it notices that mainmenu changed and
    // closes them after running their onclear scripts.
    if(!inmenuprocess) popmenus(0);
}
// A map that starts takes the player out of the main menu.
static bool mainmenuleft = setmapsettingshook(leavemainmenu);

void closeserversmenu()
{
    // When another menu covers it, the servers menu stays on the stack and only the pointer is
    // forgotten.
    if(serversmenu && serversmenu == topmenu()) runmenuonclear(-1);
    serversmenu = nullptr;
}

// ---------------------------------------------------------------------------
// Pending changes

void addpendingchange(const char *desc, int type)
{
    if(!applydialog) return;
    // A description is listed once, and the first type given for it stands.
    for(const pendingchange &p : pendingchanges) if(!strcmp(p.desc, desc)) return;
    pendingchanges.add({desc, type});
    // During menuprocess the apply menu goes just below the top one, which may be about to close:
    // with 3 open it takes index 2. On an empty stack the index is 0 and it becomes the top.
    if(menustack.find(&applydialogmenu) < 0)
        pushmenu(&applydialogmenu, inmenuprocess ? maximum(menustack.length - 1, 0) : -1);
}

void clearpendingchanges(int type)
{
    for(int i = 0; i < pendingchanges.length;)
    {
        // An entry goes only when its last type bit is cleared: type 3 with 1 cleared leaves 2,
        // and it stays listed.
        pendingchanges[i].type &= ~type;
        if(!pendingchanges[i].type) pendingchanges.remove(i);
        else i++;
    }
    if(pendingchanges.empty()) removemenu(&applydialogmenu);
}

// ---------------------------------------------------------------------------
// Commands

ICOMMAND(newgui, "ssss", (char *name, char *contents, char *header, char *init), {
    menu *m = menutable.find(name);
    if(m)
    {
        deletearray(m->header);
        // Safe to do from the menu's own contents, because runheldcode holds a reference while
        // they run. The entry itself is kept, so pointers on the stack stay valid.
        releasecode(m->contents);
        releasecode(m->init);
        m->contents = m->init = nullptr;
    }
    else
    {
        m = &menutable.access(name);
        m->name = dupstring(name);
        m->key = m->name;
    }
    char *end = nullptr;
    long number = header[0] ? strtol(header, &end, 0) : 0;
    if(header[0] && !*end)
    {
        // A header that is wholly a number is a switch, not a title: "0" hides the tab and "1"
        // shows it.
        m->showtab = number != 0;
    }
    else
    {
        m->header = header[0] ? dupstring(header) : nullptr;
        m->showtab = true;
    }
    m->contents = compilecode(contents);
    m->init = init[0] ? compilecode(init) : nullptr;
});

ICOMMAND(showgui, "s", (char *name), showmenu(name));

// Removes the menu from any depth of the stack and drops its onclear code unrun.
ICOMMAND(hidegui, "s", (char *name), {
    if(menu *m = menutable.find(name)) removemenu(m);
});

ICOMMAND(cleargui, "i", (int *n), returnint(popmenus(*n)));

// Applies to the top menu and lasts for one showing, since closing the menu clears it; an empty
// script removes it.
ICOMMAND(guionclear, "s", (char *script), {
    menu *m = topmenu();
    if(!m) return;
    releasecode(m->onclear);
    m->onclear = script[0] ? compilecode(script) : nullptr;
});

namespace
{
    // Frees the queue's texts at exit, before the list's own destructor runs.
    struct menuchangesrelease
    {
        // Static objects in one source file are destroyed in reverse order, so this must stay
        // declared below menuchanges.
        ~menuchangesrelease()
        {
            for(menuchange &c : menuchanges) freechange(c);
            menuchanges.shrink(0);
        }
    } releaseatexit;
}
