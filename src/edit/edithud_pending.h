// What the HUD draws for the editor.
//
// pending: the editing subsystem (edit cursor, texture panel, selection)
// replaces this interim header and its placeholders.
#pragma once

// The selection box and cursor over the world (depth test on, no depth writes).
void rendereditcursor();
// While blend painting with a brush selected: the brush's width and height
// in blend-map cells and its texture (a GL name, built when missing); false
// otherwise.
bool blendbrushpreview(int &w, int &h, unsigned &tex);
// The texture browser panel in HUD units w x h.
void rendertexturepanel(int w, int h);
// The selection's size in dizas (negative: a part of one) and, while
// `showmat` is on and the selection's material is known, its description;
// null otherwise.
int editselectioncount(const char *&material);
