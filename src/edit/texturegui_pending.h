// The texture browser as the GUI frame sees it.
//
// pending: the editing subsystem's texture browser replaces this interim
// header and its placeholder.
#pragma once

// Called by the GUI frame while the main menu is not shown: updates the
// recently used textures and queues the browser when it is shown (hiding it
// when edit mode is off or the camera left it).
void queuetexturegui();
