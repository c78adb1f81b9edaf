// The console's views on screen: the normal console, the full-screen console
// and the mini console, and the open command line.
//
// The views draw the console ring's lines (ui/console.h) in the HUD's text
// space, newest line nearest the view's anchor: the normal console at the top
// keeps `consize` lines and lets each fade out `confade` seconds after it was
// printed; the full console covers `fullconsize` percent of the screen on a
// window skin and never fades; the mini console stacks `miniconsize` lines
// upwards from just above the bottom HUD. Each view shows the message types of
// its own filter. Main thread only.
#pragma once

// 1 while the full-screen console is shown.
extern int fullconsole;
// Settings of the views (see the script variables of the same names).
extern int consize, miniconsize, miniconwidth, confade, miniconfade, fullconsize;

// Draws the normal or full console and the mini console into the text space
// w x h; the mini console's lowest line ends at y = abovehud. Returns the
// height the console takes at the top. The HUD calls it once a frame.
int drawconsole(int w, int h, int abovehud);
// Draws the open command line with its bottom at y, wrapped at maxwidth;
// returns its height, 0 while the line is closed.
int drawcommandline(int x, int y, int maxwidth);
// Draws one view's run of lines: skip lines back from the newest, only lines
// younger than fade seconds (0: all), fitted into width x height, left edge
// at offset, types passing filter, from y down (direction > 0) or up.
// Returns where the run ended plus offset.
int drawconlines(int skip, int fade, int width, int height, int offset, int filter, int y, int direction);
