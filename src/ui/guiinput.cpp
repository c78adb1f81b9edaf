// The GUI's cursor, mouse buttons, wheel and keys. Events arrive between
// frames, so they act on the panels of the frame drawn last.
#include <SDL.h>

#include "render/camera.h"
#include "shell/window.h"
#include "ui/gui_local.h"
#include "ui/keys.h"
#include "ui/menus.h"
#include "ui/textedit.h"

// Turns input events into changes of the shared GUI state, which the next frame's panels read.
// Focus, panel order and hit position come from the last frame, so a click goes to what the player
// saw. g3d_key tries key capture first, then mouse buttons, then the wheel if no field is edited,
// and last the field's editor; a false result passes the event on.
bool g3d_movecursor(int dx, int dy)
{
    if(!guis2d.length || !guimousefocus) return false;
    float ratio = screenw > 0 ? screenh / float(screenw) : 1;
    // The ratio makes equal motion cover equal pixels both ways: at 1920 x 1080 and guisens 1, 100
    // counts move 0.1125 of the width or 0.2 of the height, 216 pixels each.
    guicursorx = clampvalue(guicursorx + dx * guisens * 0.002f * ratio, 0.0f, 1.0f);
    guicursory = clampvalue(guicursory + dy * guisens * 0.002f, 0.0f, 1.0f);
    return true;
}

void g3d_resetcursor() { guicursorx = guicursory = 0.5f; }

void g3d_cursorpos(float &x, float &y)
{
    if(guis2d.length)
    {
        x = guicursorx;
        y = guicursory;
    }
    else x = y = 0.5f;
}

// The mouse owns the GUI: a 2D panel takes input, or the view points at a
// panel in the world.
static bool guitakesmouse() { return (guis2d.length && guimousefocus) || (focusedgui && !focusedgui->is2d); }

bool g3d_windowhit(bool on, bool act)
{
    if(act)
    {
        // A press must start over a panel, but its release counts anywhere; otherwise actionon
        // would stay set after the cursor left the panel.
        if(actionon || focusedgui)
        {
            if(on)
            {
                pressx = hitx;
                pressy = hity;
            }
            actionon = on;
            mousebuttons |= on ? guidown : guiup;
        }
    }
    else if(!on && focusedgui) popmenus(1);
    return guitakesmouse();
}

// The wheel over a 2D panel brings it forward or sends it back: the
// panels' stored positions, which decide their order, rotate by one.
static void wheel2d(bool up)
{
    int i = int(focusedgui - guis2d.buf), last = guis2d.length - 1;
    if(i < 0 || i > last) return;
    if(up)
    {
        // With panels A, B, C at p0, p1, p2 and the cursor on A, A takes p2, B p0 and C p1. The
        // new order shows once gui3dadd measures the distances again.
        vec3f taken = *guis2d[last].savedorigin;
        for(int j = last; j > i; j--) *guis2d[j].savedorigin = *guis2d[j - 1].savedorigin;
        *guis2d[i].savedorigin = taken;
        if(guis2d.length > 1 && guis2d[i].dist <= guis2d[last].dist) *guis2d[i].savedorigin += viewdir;
    }
    else
    {
        vec3f taken = *guis2d[0].savedorigin;
        for(int j = 0; j < last; j++) *guis2d[j].savedorigin = *guis2d[j + 1].savedorigin;
        *guis2d[last].savedorigin = taken;
        if(guis2d.length > 1 && guis2d[last].dist >= guis2d[0].dist) *guis2d[last].savedorigin -= viewdir;
    }
}

bool g3d_key(int code, bool isdown)
{
    texteditor *e = currentfocus();
    if(fieldmode == fieldkey)
    {
        if(code == SDLK_ESCAPE)
        {
            if(isdown) fieldmode = fieldcommit;
        }
        else if(isdown && e)
        {
            const char *name = keynameofcode(code);
            if(name)
            {
                // Names are separated by a blank, except before the first one in an empty editor.
                if(e->lines.length != 1 || e->lines[0].len) e->insert(" ");
                e->insert(name);
            }
        }
        return true;
    }
    if((code == -1 || code == -3) && g3d_windowhit(isdown, code == -1)) return true;
    if(fieldmode == fieldshow || !e)
    {
        if(!focusedgui) return false;
        // Without an edited field only the wheel is taken, so other keys still reach the console
        // and the binds. Its release is taken too, though only the press acts.
        if(code != -4 && code != -5) return false;
        if(isdown)
        {
            bool up = code == -4;
            if(focusedgui->is2d) wheel2d(up);
            else if(focusedgui->savedorigin) *focusedgui->savedorigin += viewdir * float(up ? guipushdist : -guipushdist);
        }
        return true;
    }
    switch(code)
    {
        case SDLK_ESCAPE:
            if(isdown) fieldmode = fieldabort;
            break;
        case SDLK_KP_ENTER:
            if(isdown) fieldmode = fieldcommit;
            break;
        case SDLK_TAB:
        case SDLK_RETURN:
            // Tab and Return commit a one-line field; in a taller one they go to the editor, and
            // keypad Enter commits instead.
            if(e->maxy == 1)
            {
                if(isdown) fieldmode = fieldcommit;
                break;
            }
            [[fallthrough]];
        default:
            if(isdown) e->key(code);
            break;
    }
    return true;
}

bool g3d_input(const char *text, int len)
{
    texteditor *e = currentfocus();
    // While keys are captured g3d_key has already inserted the key's name, so taking the typed
    // character as well would add it twice.
    if(fieldmode == fieldshow || fieldmode == fieldkey || !e) return false;
    e->insert(text, len);
    return true;
}
