// The menu stack as the world's new-map operation and the GUI frame see it.
//
// pending: the user interface's menus replace this interim header and its
// placeholders.
#pragma once

// Closes the top n open menus, all when n is below 1.
void popmenus(int n);
// Called by the GUI frame before its panels are laid out: queues the top
// menu, or closes all menus once the camera has left them.
void queuetopmenu();
