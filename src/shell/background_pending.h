// The background screen as start-up and the GL reset draw it.
//
// pending: the loading screens replace this interim header and its
// placeholder.
#pragma once

// Draws the background (caption, map shot, map name, description) straight
// into the back buffer and swaps; `restore` redraws the remembered one.
void showbackground(const char *caption = nullptr, void *mapshot = nullptr, const char *mapname = nullptr,
                    const char *mapinfo = nullptr, bool restore = false, bool force = false);
