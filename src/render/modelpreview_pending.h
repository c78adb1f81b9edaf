// The renderer's model previews as the GUI's pictures use them.
//
// pending: the HUD's model previews (the preview camera, viewport and
// background) replace this interim header and its placeholders.
#pragma once

// Pitch of the preview camera in degrees.
extern int modelpreviewpitch;

// Starts drawing a 3D picture into the window rectangle (x, y from the
// bottom left, w x h pixels), over a background when asked; the camera,
// projection and fog it changes come back at `endmodelpreview`.
void startmodelpreview(int x, int y, int w, int h, bool background);
void endmodelpreview();
