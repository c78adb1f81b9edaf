// Input events: keys, mouse and text from SDL to the program's own actions.
//
// Once a frame `pumpevents` turns window, keyboard, text and mouse events into
// key presses for the key handling (mouse buttons and the wheel as negative
// key codes), text for the focused text field or the command line, view turns
// and window-state changes. Code that runs long outside the main loop polls
// for Escape with `pollescape`, which keeps every other event (except mouse
// motion) in a queue of its own for the next pump. Main thread only.
#pragma once

union SDL_Event;

// Key codes of the mouse.
enum
{
    mouseleft = -1, mousemiddle = -2, mouseright = -3, mousewheelup = -4, mousewheeldown = -5,
    mousex1 = -6, mousex2 = -7
};

// The program owns the mouse (cursor hidden, motion turns the view); focus was
// gained and the next motion grabs; SDL's relative mode is on; SDL accepted
// relative mode (cleared for the rest of the run after one refusal).
extern bool inputgrabbed, shouldgrab, relativemouseactive, canrelativemouse;
// Owner bits that want SDL text input / key-repeat events.
extern int textinputmask, keyrepeatmask;
// Settings.
extern int textinputfilter, relativemouse;

// Handles every pending event.
void pumpevents();
// Takes or releases the mouse.
void grabinput(bool on);
// Discards every queued mouse-motion event.
void flushmousemotion();
// True when Escape was pressed since the last call; keeps the other events
// (mouse motion excepted) for the next pump.
bool pollescape();
// Add or remove owner bits for text input and key repeat.
void textinput(bool on, int mask = 1);
void keyrepeat(bool on, int mask = 1);
// Queues an event in front of SDL's queue for the next pump.
void pushevent(const SDL_Event &e);
