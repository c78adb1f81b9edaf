// Closing menus, as the world's new-map operation asks.
//
// pending: the user interface's menus replace this interim header and its
// placeholder.
#pragma once

// Closes the top n open menus, all when n is below 1.
void popmenus(int n);
