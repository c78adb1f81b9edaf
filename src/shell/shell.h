// The application shell: start-up, the main loop and its clocks, the window
// and input, loading screens, sound and music.
//
// The shell owns the program's frame: it brings every subsystem up in a fixed
// order, then runs the main loop that reads the clock, pumps input and calls
// each subsystem's per-frame work. Topic headers inside the folder hold the
// details (clock.h, sound.h, ...); this header gathers what other subsystems
// may call. Main thread only unless a declaration says otherwise.
#pragma once

#include "shell/clock.h"
#include "shell/fatal.h"
#include "shell/input.h"
#include "shell/loading.h"
#include "shell/mainloop.h"
#include "shell/quitsignal.h"
#include "shell/serverwindow.h"
#include "shell/sound.h"
#include "shell/startup.h"
#include "shell/window.h"
