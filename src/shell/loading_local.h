// Drawing tools shared by the background and progress screens.
#pragma once

// Prepares GL for a loading screen: the full viewport, an orthographic HUD
// matrix over the virtual screen (origin top left), the HUD shader, white.
// Fills the virtual size.
void beginloadingscreen(int &w, int &h);
// A quad with texture coordinates (s0, t0) at (x, y) to (s1, t1) at the
// opposite corner.
void loadingquad(float x, float y, float w, float h, float s0, float t0, float s1, float t1);
// White text with its top left at (x, y), scaled; wraps at maxwidth text
// units when that is not negative. Restores white for the quads after it.
void drawloadingtext(const char *text, float x, float y, float scale, int maxwidth = -1);
