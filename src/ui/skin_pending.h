// The GUI's window skin as the full console draws it.
//
// pending: the 3D GUI's skin drawing replaces this interim header: the skin
// image at alpha 0.6 fitted into the rectangle.
#pragma once

// Draws the window skin into the HUD rectangle (x1, y1)-(x2, y2).
void drawskinbox(int x1, int y1, int x2, int y2);
