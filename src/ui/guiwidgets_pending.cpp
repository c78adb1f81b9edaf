// pending: the remaining GUI widgets (sliders, pictures, previews, text
// fields and text boxes) replace these placeholders. Until then each takes
// its room in the layout, draws nothing and reports nothing, so the panels
// around it are laid out as they will be. Weak so that the real definitions
// take precedence.
#include "ui/font.h"
#include "ui/gui_local.h"

#define PENDING __attribute__((weak))

namespace
{
    int squaresize(float scale) { return int(2 * FONTH * (scale ? scale : 1)); }
}

PENDING int gui::image(gltexture *t, float scale, bool overlaid)
{
    (void)t;
    (void)overlaid;
    autotab();
    int size = squaresize(scale);
    layout(size, size);
    return 0;
}

PENDING int gui::slotview(vslot &v, float scale, bool overlaid)
{
    (void)v;
    return image(nullptr, scale, overlaid);
}

PENDING int gui::playerpreview(int model, int team, int weapon, float scale, bool overlaid)
{
    (void)model;
    (void)team;
    (void)weapon;
    return image(nullptr, scale, overlaid);
}

PENDING int gui::modelpreview(const char *name, int anim, float scale, bool overlaid)
{
    (void)name;
    (void)anim;
    return image(nullptr, scale, overlaid);
}

PENDING int gui::prefabpreview(const char *name, const vec3f &colour, float scale, bool overlaid)
{
    (void)name;
    (void)colour;
    return image(nullptr, scale, overlaid);
}

PENDING void gui::slider(int &value, int min, int max, int colour, const char *label)
{
    (void)value;
    (void)min;
    (void)max;
    (void)colour;
    (void)label;
    autotab();
    drawbar((FONTH * 2) / 3, 1);
}

namespace
{
    int fieldwidth(int length) { return (length < 0 ? -length : length) * (FONTH / 2) + FONTH / 2; }
}

PENDING char *gui::keyfield(const char *name, int colour, int length, int height, const char *initval, int initmode)
{
    (void)name;
    (void)colour;
    (void)initval;
    (void)initmode;
    layout(fieldwidth(length), maximum(1, height) * FONTH);
    return nullptr;
}

PENDING char *gui::field(const char *name, int colour, int length, int height, const char *initval, int initmode)
{
    return keyfield(name, colour, length, height, initval, initmode);
}

PENDING void gui::textbox(const char *text, int width, int height, int colour)
{
    (void)text;
    (void)colour;
    layout(width * (FONTH / 2), height * FONTH);
}
