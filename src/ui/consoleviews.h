// The console's views on screen: the normal console, the full-screen console
// and the mini console.
//
// pending: the views (line fitting, drawing, fading, `toggleconsole`) replace
// this interim header; only the full-console switch exists so far.
#pragma once

// 1 while the full-screen console is shown.
extern int fullconsole;
