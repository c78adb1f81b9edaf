// A menu-sized GUI panel per frame: 40 lines in rows with springs and table
// columns, laid out alone and laid out and drawn. A steady frame should
// cost little and allocate nothing (the panel arrays and list records keep
// their storage). Needs a display (run under xvfb-run) and is run from the
// source folder, where data/ is.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include "gl/gl.h"
#include "gl/texture.h"
#include "render/hud.h"
#include "script/script.h"
#include "shell/clock.h"
#include "shell/window.h"
#include "ui/font.h"
#include "ui/gui_local.h"
#include "ui/menus.h"

#include "benchgl.h"

namespace
{
    bool startgl()
    {
        static int state = 0;
        if(state) return state > 0;
        state = -1;
        if(!openbenchwindow("gui bench", 1280, 720)) return false;
        initargidents();
        if(!runscriptfile("data/font.cfg") || !setfont("default")) return false;
        notexture = loadtexture("packages/textures/notexture.png", 0, true, false);
        mainmenu = 0;
        state = 1;
        return true;
    }

    struct menupanel : g3d_callback
    {
        int tab = 1;
        void gui(g3d_gui &g, bool) override
        {
            g.start(totalmillis - 1000, 0.03f, &tab, true);
            g.tab("settings");
            g.title("Settings", 0xFFDD88);
            for(int i = 0; i < 40; i++)
            {
                g.pushlist();
                g.column(0);
                g.text("setting name", 0xFFFFFF, "info");
                g.poplist();
                g.pushlist();
                g.spring(1);
                g.button("value", 0xFFFFFF, "action");
                g.spring(2);
                g.poplist();
                if(i % 10 == 9) g.separator();
            }
            g.end();
        }
    };

    void guiframe(benchmark::State &state)
    {
        if(!startgl()) { state.SkipWithError("no GL context or font"); return; }
        bool draw = state.range(0) != 0;
        menupanel m;
        vec3f pos(0, 0, 0);
        glViewport(0, 0, screenw, screenh);
        for(auto _ : state)
        {
            startguiframe();
            gui3dadd(&m, pos, guiscreen);
            if(draw) renderqueuedguis();
            else
            {
                guilayoutpass = true;
                m.gui(guis2d[0], true);
                guilayoutpass = false;
            }
        }
        if(draw) glFinish();
        state.SetItemsProcessed(state.iterations());
    }
}

BENCHMARK(guiframe)->Arg(0)->Arg(1)->ArgNames({"draw"});
