// The game's own HUD layer over the rendered frame: health, armour and
// ammunition with their item icons, the ammunition HUD around the gun icon
// and the ammunition bar, the game clock, the two-number score, the
// spectator label; the crosshair the renderer shows; and the radar disc and
// blips the objective modes draw on their HUD.
//
// The HUD works in a space 1800 units high and width x 1800 / height wide.
// Item icons are 120 x 120 cells of the atlas "packages/hud/items.png" (a 4 x
// 4 grid: 0..2 blue, green, yellow armour, 3 health, 4..10 the guns 0..6, 11
// quad damage). Text and icons go through a `hudpainter`; the GL one draws
// with the HUD matrix, the immediate-mode layer and the current font, and a
// test may put a recording one in its place.
//
// Main thread only, inside the HUD pass (the HUD shader and blending set up).
#pragma once

struct gameplayer;

namespace game
{
    // What the HUD draws with. Positions are in the current HUD units; a
    // scale step multiplies them for what is drawn until its pop.
    struct hudpainter
    {
        virtual ~hudpainter() {}
        virtual void pushscale(float s);
        virtual void popscale();
        // Text with its top left at (x, y); colour 0xRRGGBB.
        virtual void text(const char *s, float x, float y, int colour, int alpha);
        // The size the text takes in the current font.
        virtual void measure(const char *s, float &w, float &h);
        // One atlas cell as a 120 x 120 square with its top left at (x, y),
        // white at that opacity.
        virtual void icon(int cell, float x, float y, int alpha);
        // An image file as a square of that side with its top left at (x, y).
        virtual void image(const char *name, float x, float y, float size);
        // The radar's disc of the minimap around d (alpha 1 or more: opaque)
        // and d's teammates as blips, in the square at (x, y).
        virtual void minimap(const gameplayer *d, float x, float y, float size, float alpha);
        virtual void radarblips(const gameplayer *d, float x, float y, float size);
    };
    // The painter in use; never null.
    extern hudpainter *hudpaint;

    // Each frame after the world: the HUD over w x h units of the HUD pass.
    void drawgamehud(int w, int h);
    // One icon of the atlas with its top left corner at (x, y).
    void drawitemicon(int icon, float x, float y, int alpha = 255);
    // The crosshair the viewed player shows: 0 plain, 1 teammate, 2 hit, -1
    // none (dead or spectating); the colour (white on entry) is set with it.
    int selectcrosshair(float &r, float &g, float &b);
    // The fraction of the screen height above the game HUD (the console
    // ends there): 1650 / 1800 while the viewed player plays, else 1.
    float abovegamehud();
    // Capture, capture the flag (with protect and hold) and collect.
    bool modehasobjectives();
    // The leading score and the one that matters to the viewed player, when
    // `hudscore` is on; the HUD calls it outside edit modes.
    void drawhudscore(int w, int h);

    // Settings the HUD reads (all persistent).
    extern int ammohud, gameclock, ammobar, teamcrosshair, hitcrosshair, hudscore;
    // The gun lists of the ammunition HUD: gun numbers or -1.
    extern int ammohudup[3], ammohuddown[3], ammohudcycle[7];

    // The radar of the objective modes. The caller has set up the HUD
    // projection, blending and the texture: the minimap for the disc, a blip
    // image for single blips. (x, y) is the top left corner of the radar's
    // square and size its side.
    //
    // World units from the radar's centre to its edge: the minimap's larger
    // half-extent / 3 within `minradarscale`..`maxradarscale` (the lower bound
    // wins when they cross).
    float radarscale();
    // A textured square, texture (0, 0) at (x, y).
    void drawhudquad(float x, float y, float size);
    // The minimap cut to a disc around d, turned so that the camera's view
    // points up.
    void drawminimap(const gameplayer *d, float x, float y, float size);
    // d's living, then dead teammates as blips (own team blue, else red),
    // unless `radarteammates` is off or the mode has no teams.
    void drawradarblips(const gameplayer *d, float x, float y, float size);
    // One blip of o turned with its facing, on the ring at 0.9 of the radius
    // when o is beyond the radar's reach; the caller has opened the batch.
    void drawradarblip(const gameplayer *d, float x, float y, float size, const gameplayer *o, float scale);
    // The seconds a dead player still waits to respawn, under the radar
    // whose left edge is at x0 (red while a refused attempt is fresh).
    void drawrespawnwait(const gameplayer *d, float x0);
    // Radar settings, and those the capture mode reads.
    extern int minradarscale, maxradarscale, radarteammates, capturetether, autorepammo, basenumbers;
    extern float minimapalpha;
}
