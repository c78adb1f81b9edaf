// The `gui*` commands a menu's script is made of. Each adds one item to the
// panel being built and does nothing while no panel is; what the user does
// to an item is queued for `menuprocess`, never applied here.
#include <climits>
#include <cstdio>
#include <cstring>

#include "gl/texture.h"
#include "models/modelloader.h"
#include "net/browser.h"
#include "script/script.h"
#include "ui/menus.h"

namespace
{
    // Packed as 0xRRGGBB. titlecolour also serves tabs and sliders; buttoncolour also serves input
    // fields and text with an icon of its own.
    enum
    {
        titlecolour = 0xFFDD88,
        buttoncolour = 0xFFFFFF,
        textcolour = 0xDDFFDD
    };

    // Runs a block argument for the items it adds; whatever value the script leaves is released
    // unread.
    void runbody(codeword *body)
    {
        scriptvalue result;
        runcode(body, result);
        freevalue(result);
    }

    // Writes the alias at once, not through the queue. The duplicated text goes to setalias with
    // the value, so nothing here frees it.
    void setaliastext(const char *name, const char *text)
    {
        scriptvalue v;
        v.setstring(dupstring(text));
        setalias(name, v);
    }

    // Integers separated by blanks, tabs or line breaks.
    void parseintlist(const char *text, growarray<int> &values)
    {
        for(const char *p = text;;)
        {
            p += strspn(p, " \t\r\n");
            if(!*p) break;
            values.add(readint(p));
            // Skips the rest of the token, so "5,6" adds one value and the loop moves on even
            // where no number could be read.
            p += strcspn(p, " \t\r\n");
        }
    }

    // The index of the first value at or above the current one, else the last.
    int listindex(const growarray<int> &values, int current)
    {
        // Expects ascending values: for 10 20 30, a current 15 gives index 1 and 35 gives index 2.
        // An empty list would give -1, so listslider returns before calling this.
        for(int i = 0; i < values.length; i++) if(values[i] >= current) return i;
        return values.length - 1;
    }

    // A slider over a list of values; the label is made by the caller from
    // the index shown.
    template<class F> void listslider(const char *var, const char *list, const char *onchange, F label)
    {
        growarray<int> values;
        parseintlist(list, values);
        if(values.empty()) return;
        int current = menuvalueint(var);
        int index = listindex(values, current), old = index;
        // The slider moves index through the captured reference, while label got the index from
        // before the move. label has to call the function it is handed, or no slider is added.
        label(index, current, [&](const char *text) { currentgui->slider(index, 0, values.length - 1, titlecolour, text); });
        // Compares positions, not values: a variable at 15 shown at the 20 of 10 20 30 keeps its
        // 15 until the user moves the slider.
        if(index != old) queuemenuvalue(var, values[index], onchange);
    }

    void queueclick(int result, const char *action)
    {
        if((result & guiup) && action[0]) queuemenuaction(action);
    }
}

// Runs its body even with no panel. Actions queued inside see closemenuonaction off; restoring the
// saved value instead of true lets these blocks nest.
ICOMMAND(guistayopen, "e", (codeword *body), {
    bool old = closemenuonaction;
    closemenuonaction = false;
    runbody(body);
    closemenuonaction = old;
});

// currentgui is tested again after the body, here and in the other block widgets, because the
// script just run may have left it null.
ICOMMAND(guinoautotab, "e", (codeword *body), {
    if(!currentgui) return;
    bool old = currentgui->allowautotab(false);
    runbody(body);
    if(currentgui) currentgui->allowautotab(old);
});

ICOMMAND(guimerge, "e", (codeword *body), {
    if(!currentgui) return;
    bool old = currentgui->mergehits(true);
    runbody(body);
    if(currentgui) currentgui->mergehits(old);
});

// poplist must match pushlist, or the items after this block would land inside its list.
ICOMMAND(guilist, "e", (codeword *body), {
    if(!currentgui) return;
    currentgui->pushlist();
    runbody(body);
    if(currentgui) currentgui->poplist();
});

// A negative align adds no spring, zero puts one on each side of the body, and a positive one puts
// it only before the body.
ICOMMAND(guialign, "ie", (int *align, codeword *body), {
    if(!currentgui) return;
    currentgui->pushlist();
    if(*align >= 0) currentgui->spring(1);
    runbody(body);
    if(!currentgui) return;
    if(*align == 0) currentgui->spring(1);
    currentgui->poplist();
});

ICOMMAND(guititle, "s", (char *text), {
    if(currentgui) currentgui->title(text, titlecolour);
});

// An icon of "0" means none and an empty one means "info"; only a named icon switches the text to
// the button colour.
ICOMMAND(guitext, "ss", (char *text, char *icon), {
    if(!currentgui) return;
    if(!strcmp(icon, "0")) currentgui->text(text, textcolour, nullptr);
    else if(!icon[0]) currentgui->text(text, textcolour, "info");
    else currentgui->text(text, buttoncolour, icon);
});

// Without an action the label itself is the script, so a button "quit" queues "quit". An empty
// icon is chosen from the action: "menu" if it contains "showgui", else "action".
ICOMMAND(guibutton, "sss", (char *text, char *action, char *icon), {
    if(!currentgui) return;
    const char *shown = !strcmp(icon, "0") ? nullptr : icon[0] ? icon : strstr(action, "showgui") ? "menu" : "action";
    int result = currentgui->button(text, buttoncolour, shown);
    if(result & guiup) queuemenuaction(action[0] ? action : text);
    if(result & guirollover)
    {
        setaliastext("guirollovername", text);
        setaliastext("guirolloveraction", action);
    }
});

// altpath is tried only when path yields the placeholder texture. If that fails too, no item is
// added and the rollover aliases keep their old text.
ICOMMAND(guiimage, "ssfis", (char *path, char *action, float *scale, int *overlaid, char *altpath), {
    if(!currentgui) return;
    gltexture *t = loadtexture(path, 0, false, false);
    if(t == notexture && altpath[0]) t = loadtexture(altpath, 0, false, false);
    if(!t || t == notexture) return;
    int result = currentgui->image(t, *scale, *overlaid != 0);
    queueclick(result, action);
    if(result & guirollover)
    {
        setaliastext("guirolloverimgpath", path);
        setaliastext("guirolloverimgaction", action);
    }
});

// Shows the number in its own colour: 65280 reads 0x00FF00, in green.
ICOMMAND(guicolor, "i", (int *colour), {
    if(currentgui) currentgui->textf("0x%06X", *colour, nullptr, *colour);
});

// Zero, which is also what an omitted number gives, selects 12 wide, 1 high and white.
ICOMMAND(guitextbox, "siii", (char *text, int *width, int *height, int *colour), {
    if(!currentgui || !text[0]) return;
    currentgui->textbox(text, *width ? *width : 12, *height ? *height : 1, *colour ? *colour : 0xFFFFFF);
});

ICOMMAND(guibar, "", (), {
    if(currentgui) currentgui->separator();
});

ICOMMAND(guistrut, "fi", (float *size, int *alternative), {
    if(!currentgui) return;
    if(*alternative) currentgui->strut(*size);
    else currentgui->space(*size);
});

ICOMMAND(guispring, "i", (int *weight), {
    if(currentgui) currentgui->spring(maximum(*weight, 1));
});

ICOMMAND(guicolumn, "i", (int *column), {
    if(currentgui) currentgui->column(*column);
});

ICOMMAND(guitab, "s", (char *name), {
    if(currentgui) currentgui->tab(name, titlecolour);
});

// A maximum of INT_MIN stands for an omitted one. Both bounds then come from the integer variable,
// replacing even a minimum that was passed; any other identifier gets the range 0 to 0.
ICOMMAND(guislider, "sbbs", (char *var, int *minval, int *maxval, char *onchange), {
    if(!currentgui) return;
    int value = menuvalueint(var), old = value;
    int lo = *minval, hi = *maxval;
    if(hi == INT_MIN)
    {
        ident *id = lookupident(var);
        if(id && id->kind == kindintvar) { lo = id->ival.minval; hi = id->ival.maxval; }
        else lo = hi = 0;
    }
    currentgui->slider(value, lo, hi, titlecolour, nullptr);
    if(value != old) queuemenuvalue(var, value, onchange);
});

ICOMMAND(guilistslider, "sss", (char *var, char *list, char *onchange), {
    if(!currentgui) return;
    // The slider keeps the label only while it is drawn; four buffers let
    // a few sliders of one pass keep theirs apart.
    static char labels[4][20];
    static int next = 0;
    listslider(var, list, onchange, [](int, int current, auto draw) {
        char *label = labels[next];
        next = (next + 1) % 4;
        // Prints the variable's real value, not the list entry under the slider. Twenty bytes hold
        // any 32-bit int with its sign and terminator.
        snprintf(label, sizeof(labels[0]), "%d", current);
        draw(label);
    });
});

// names and list run in parallel: with the list 1 2 4, a value of 2 gives index 1, and that index
// picks the name.
ICOMMAND(guinameslider, "ssss", (char *var, char *names, char *list, char *onchange), {
    if(!currentgui) return;
    listslider(var, list, onchange, [names](int index, int, auto draw) {
        char *label = listelement(names, index);
        draw(label);
        // The element is a heap copy owned here, so it is freed only after draw has used it.
        deletearray(label);
    });
});

// Any value other than off counts as checked, and a click then queues off. If on and off are both
// 0, as when omitted, checking queues 1.
ICOMMAND(guicheckbox, "ssffs", (char *text, char *var, float *on, float *off, char *onchange), {
    if(!currentgui) return;
    bool checked = menuvaluefloat(var) != *off;
    if(currentgui->button(text, buttoncolour, checked ? "checkbox_on" : "checkbox_off") & guiup)
        queuemenuvalue(var, checked ? *off : (*on || *off ? *on : 1.0f), onchange);
});

// Selected needs exact float equality. Clicking the selected button queues nothing, so onchange
// does not run again.
ICOMMAND(guiradio, "ssfs", (char *text, char *var, float *value, char *onchange), {
    if(!currentgui) return;
    bool selected = menuvaluefloat(var) == *value;
    if((currentgui->button(text, buttoncolour, selected ? "radio_on" : "radio_off") & guiup) && !selected)
        queuemenuvalue(var, *value, onchange);
});

// Any bit of the mask shows as set, but a click changes all of them: with mask 6, value 2 becomes
// 0 and value 1 becomes 7.
ICOMMAND(guibitfield, "ssis", (char *text, char *var, int *mask, char *onchange), {
    if(!currentgui) return;
    int value = menuvalueint(var);
    bool set = (value & *mask) != 0;
    if(currentgui->button(text, buttoncolour, set ? "checkbox_on" : "checkbox_off") & guiup)
        queuemenuvalue(var, set ? value & ~*mask : value | *mask, onchange);
});

// field answers null unless there is text to store. The initial text lives only until the next
// menuvaluestring call.
ICOMMAND(guifield, "sis", (char *var, int *length, char *onchange), {
    if(!currentgui) return;
    if(const char *text = currentgui->field(var, buttoncolour, *length ? *length : 12, 0, menuvaluestring(var), 1))
        queuemenuvalue(var, text, onchange);
});

ICOMMAND(guikeyfield, "sis", (char *var, int *length, char *onchange), {
    if(!currentgui) return;
    if(const char *text = currentgui->keyfield(var, buttoncolour, *length ? *length : -8, 0, menuvaluestring(var), 1))
        queuemenuvalue(var, text, onchange);
});

// Has no variable behind it: the initial text is null and the result is ignored, so nothing is
// queued. A mode of zero or less becomes 3.
ICOMMAND(guieditor, "siii", (char *name, int *length, int *height, int *mode), {
    if(currentgui) currentgui->field(name, buttoncolour, *length ? *length : 12, *height, nullptr, *mode <= 0 ? 3 : *mode);
});

ICOMMAND(guiplayerpreview, "iiisfi", (int *model, int *team, int *weapon, char *action, float *scale, int *overlaid), {
    if(currentgui) queueclick(currentgui->playerpreview(*model, *team, *weapon, *scale, *overlaid != 0), action);
});

namespace
{
// The animation of a model preview: a number (kept within the animation
// ids), the first animation whose name matches a pattern, or none (127);
// previews always loop.
    int previewanimation(const char *anim)
{
    int id = 127;
    if(anim[0] >= '0' && anim[0] <= '9')
    {
        // The remainder keeps numbers within 0 to 126, so 130 becomes 3 and none lands on 127, the
        // value for no animation.
        id = readint(anim) % 127;
        if(id < 0) id = 127;
    }
    else if(anim[0])
    {
        growarray<int> ids;
        matchanims(anim, ids);
        if(ids.length) id = ids[0];
    }
    // Bit 128 is the loop flag, added on top of the id: 3 becomes 131 and none becomes 255.
    return id | 128;
}
}

ICOMMAND(guimodelpreview, "sssfi", (char *model, char *anim, char *action, float *scale, int *overlaid), {
    if(currentgui) queueclick(currentgui->modelpreview(model, previewanimation(anim), *scale, *overlaid != 0), action);
});

// Splits 0xRRGGBB into components from 0 to 1: 0xFF8000 gives about 1, 0.5, 0.
ICOMMAND(guiprefabpreview, "sisfi", (char *prefab, int *colour, char *action, float *scale, int *overlaid), {
    if(!currentgui) return;
    vec3f c(((*colour >> 16) & 0xFF) / 255.0f, ((*colour >> 8) & 0xFF) / 255.0f, (*colour & 0xFF) / 255.0f);
    queueclick(currentgui->prefabpreview(prefab, c, *scale, *overlaid != 0), action);
});

// A last of zero or less means no upper limit. serversmenu is set after the command is queued
// because menuclosing must already count it: the top menu is remembered only if no queued action
// is about to close the menus.
ICOMMAND(guiservers, "eii", (codeword *header, int *first, int *last), {
    if(!currentgui) return;
    if(const char *command = serverlistgui(*currentgui, header, *first, *last > 0 ? *last : INT_MAX)) queuemenuaction(command);
    serversmenu = menuclosing() || menustack.empty() ? nullptr : topmenu();
});
