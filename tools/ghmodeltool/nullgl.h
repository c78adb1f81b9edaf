// The model inspector's stand-in for GL: textures become plain records
// (size, channels, the alpha flag) read from their files, with no GL
// objects, so model code runs without a window.
#pragma once

// Makes notexture a plain record and routes model textures to the records.
// Call once before any model loads.
void usenullgl();
// Forgets the records made so far.
void clearnullgltextures();
