// Texture edits: painting the selected faces with a variant slot, the list of
// recently used textures `edittex` steps through, and what `replace` needs to
// know about the textures a paint covered.
//
// A face stores a variant index (gl/slots.h). The recent list is read from
// and saved with the map; it is completed lazily with every variant the map
// has (`updatetexmru`) and follows compaction (`remaprecenttextures`). A
// paint of the same selection again keeps what the first one found under it
// (`reptex`). Main thread only.
#pragma once

#include "edit/editsel.h"

struct bytebuf;
struct vslot;

// Position in `recenttextures` of the texture applied last (-1 after a
// reorder); the variant applied last by `edittex`, the browser or a variant
// edit, and when; the one texture the last paint covered (-1 when they
// differed) and the selection it was found on.
extern int curtexpos, lastappliedtex, lastappliedmillis, reptex;
extern editsel reptexsel;
// Milliseconds the recent-texture panel stays up after an `edittex`.
extern int texpanelcountdown;
// Texture edits paint all six faces.
extern int allfaces;

// Sets the texture on the selection (every face with allfaces or a negative
// orientation, else the face that shows for the orientation). `local` false
// for an edit received from another player: an index naming no variant is
// painted as the fallback variant.
void edittexop(int tex, int allfaces, editsel &sel, bool local);
// A browser click: the variant becomes the applied one (found in the list
// when `find`) and is painted on `cursel`.
void edittexbyindex(int tex, bool find);

// The recent list holds every variant index once, the missing ones appended.
void updatetexmru();
// The entry at `curtexpos` moves to the front.
void texlisttofront();
// The replace bookkeeping an edit of one face per cell starts with: whether
// it still looks for the one texture under the paint.
bool startreptexsearch(const editsel &sel, int allfaces);
// A painted face's old texture for that search.
void notereptex(int old, bool &search);
