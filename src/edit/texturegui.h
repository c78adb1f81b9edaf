// The texture browser ("Textures", a 3D GUI page of every slot) and the
// panel of recently used textures the HUD shows after each `edittex`.
#pragma once

// Called by the GUI frame while the main menu is not shown: updates the
// recently used textures and queues the browser when it is open (closing it
// when edit mode is off or the camera left it).
void queuetexturegui();
// The recent-texture panel on the HUD of w x h pixels, fading out over the
// last second of `texpanelcountdown`.
void rendertexturepanel(int w, int h);
// Whether the browser is open.
bool texguishown();
