// The HUD's crosshair slots as the configuration writer sees them.
//
// pending: the renderer's crosshairs (four slots with their images and the
// loadcrosshair command) replace this interim header and its placeholder.
#pragma once

struct stream;

// Writes one "loadcrosshair" line per slot whose image is not the default,
// then always an empty line.
void writecrosshairs(stream *f);
