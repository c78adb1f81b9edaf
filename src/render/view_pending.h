// The renderer's view settings that the loading screens read.
//
// pending: the renderer core (view targets for off-screen views, the forced
// aspect ratio of the screens) replaces this interim header and its
// placeholders.
#pragma once

// What the scene is being drawn into, 0 for the screen; loading screens draw
// nothing while an off-screen view is being rendered.
extern int viewtarget;
// Persistent script variable "aspect" (0..1000, 0 = none): a forced aspect
// ratio; when set, screens take their virtual width as the height times it.
extern float aspect;
