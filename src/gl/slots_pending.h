// The map's texture palette as the map reset clears it.
//
// pending: the texture slots (slots, variant slots, material slots) replace
// this interim header and its placeholder.
#pragma once

// Deletes every texture slot and variant slot and resets the material slots.
void clearslots();
