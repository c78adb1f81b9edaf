// What the GUI's GL tests share: a panel the test builds, one GUI frame
// drawn into the canvas, points of a 2D panel on the frame, red-pixel counts
// and the GUI settings every test starts from and gives back.
#pragma once

#include <functional>
#include <initializer_list>
#include <vector>

#include "hudcanvas.h"
#include "shell/clock.h"
#include "shell/input.h"
#include "shell/window.h"
#include "ui/gui_local.h"
#include "ui/menus.h"

namespace guitest
{
    using hudcanvas::height;
    using hudcanvas::width;

    // A panel whose contents are a function of the test. A framed panel
    // opens and closes the window itself around the test's contents.
    struct testpanel : g3d_callback
    {
        std::function<void(::gui &, bool)> build;
        vec3f pos = vec3f(0, 0, 0);
        int flags = guiscreen;
        bool framed = false;
        void gui(g3d_gui &g, bool firstpass) override
        {
            ::gui &p = static_cast<::gui &>(g);
            if(framed) p.start(totalmillis, 0.03f, nullptr, true);
            build(p, firstpass);
            if(framed) p.end();
        }
    };

    // One GUI frame with these panels queued, drawn into the canvas.
    inline void guiframe(std::initializer_list<testpanel *> panels)
    {
        hudcanvas::begin();
        startguiframe();
        for(testpanel *p : panels) gui3dadd(p, p->pos, p->flags);
        renderqueuedguis();
    }

    // The frame pixel of a point of a 2D panel (GUI units), top-down rows.
    inline int pixelx(const gui &g, float x) { return int((g.origin.x + x * g.scale.x) * width); }
    inline int pixely(const gui &g, float y) { return int((g.origin.y + y * g.scale.y) * height); }
    // Moves the GUI cursor onto a point of a 2D panel.
    inline void pointat(const gui &g, float x, float y)
    {
        guicursorx = g.origin.x + x * g.scale.x;
        guicursory = g.origin.y + y * g.scale.y;
    }

    // Pixels where red clearly dominates: the hit colour of text, or a red
    // background over the skin.
    inline int countred(const std::vector<unsigned char> &p, int x1, int y1, int x2, int y2)
    {
        int n = 0;
        for(int y = maximum(y1, 0); y < minimum(y2, int(height)); y++)
            for(int x = maximum(x1, 0); x < minimum(x2, int(width)); x++)
            {
                const unsigned char *q = &p[(size_t(y) * width + x) * 4];
                if(q[0] > 100 && q[1] < 60 && q[2] < 60) n++;
            }
        return n;
    }

    // The GUI settings a test starts from: 2D panels without fade-in at
    // the canvas's size, the cursor in the middle, no menu open.
    struct guisettings
    {
        int savedw = 0, savedh = 0, savedmillis = 0;
        void start()
        {
            if(!notexture) notexture = loadtexture("packages/textures/notexture.png", 0, true, false);
            savedw = screenw;
            savedh = screenh;
            savedmillis = totalmillis;
            screenw = width;
            screenh = height;
            mainmenu = 0;
            gui2d = 1;
            guifadein = 0;
            guiscalelimit = 1;
            g3d_resetcursor();
            totalmillis = 100000;
        }
        // Nothing of the test's panels may outlive them.
        void finish()
        {
            startguiframe();
            renderqueuedguis();
            actionon = false;
            mousebuttons = 0;
            screenw = savedw;
            screenh = savedh;
            totalmillis = savedmillis;
            mainmenu = 1;
            guifadein = 1;
        }
    };
}
