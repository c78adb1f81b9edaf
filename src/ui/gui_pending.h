// The 3D GUI as the key dispatch sees it.
//
// pending: the 3D GUI (panels, fields, cursor) replaces this interim header.
#pragma once

// Offers a key or mouse-button event to the open GUI panels; true when taken.
bool g3d_key(int code, bool isdown);
