// Keys and their binds.
//
// Every key and mouse-button event of the event pump arrives at `processkey`.
// A key is known only once the key-map script names its code (`keymap`); each
// key then holds three bound actions: normal, spectator and edit. A key still
// held when the GUI or the command line took over keeps going to its bind, so
// its release always reaches it. While an action runs, `onrelease` (and every
// command with a key-press argument) can queue a script to run when that key
// is released. Key codes are SDL key symbols; the mouse buttons and the wheel
// are -1..-7 as the event pump gives them.
//
// Main thread only.
#pragma once

struct stream;

// The three action kinds of a key.
enum { bindnormal = 0, bindspectator = 1, bindedit = 2, bindkinds = 3 };

struct keybind
{
    int key = -1;                    // the key code
    char *name = nullptr;            // owned; as given to keymap
    char *actions[bindkinds] = {};   // owned, never null once the key exists
    bool pressed = false;            // the last event was a press that ran the bind
};

// Dispatches one key event: a held key to its bind, else to the 3D GUI, the
// command line, then the bind.
void processkey(int code, bool isdown);

// True while either Control key is down, as the key events so far tell (the
// event pump may have read the release already when it hands over a key).
bool controlheld();

// Runs the key's queued release actions (on a release) and its action (on a
// press) for the current mode.
void runkeybind(keybind &k, bool isdown);

// While a key's action runs: queues the owned text to run when that key is
// released and returns the key's name. Otherwise frees the text and returns
// null. (The script engine's, script/script.h: the keys register the queue.)
const char *addreleaseaction(char *text);

// Sets the action of that kind (trimmed) for the named key; `command` names
// the refusing command in messages.
void bindkey(const char *key, const char *action, int kind, const char *command);

// The key of that name (ignoring case), or null.
keybind *findkey(const char *name);
// The name of the key with that code, or null.
const char *keynameofcode(int code);

// Writes every non-empty bind as a script line: "bind", then "specbind", then
// "editbind", keys in byte order of their names.
void writebinds(stream *f);

// Frees every key record; at exit.
void freekeynodes();
