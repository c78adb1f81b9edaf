// The console's command line: typed commands and chat, history, completion.
//
// The line opens with `saycommand` or `inputcommand` and closes with Return,
// keypad Enter or Escape. While it is open it takes every key (the editing
// keys below) and typed text (`consoletextinput`) goes in at the cursor. Return
// runs the line: a line starting with "/" as a command when the line allows
// it, else through the line's own action, else as chat. Entered lines go to a
// history that Up and Down recall. Tab completes identifier names and, for
// commands given a completion with `complete` (file names) or `listcomplete`
// (a word list), their argument; completions are written to the configuration.
// Text is 8-bit text in the game character set, at most 259 characters.
//
// Main thread only.
#pragma once

#include "shared/strings.h"

struct stream;

// The line's text, its cursor (-1 after the last character) and the time it
// was opened (-1 while closed). Inserting text must call resetcomplete.
extern fixedstring commandtext;
extern int commandcursor, commandmillis;
// Owned script to run with the typed text, or null; owned prompt, or null.
extern char *commandaction, *commandprompt;
// Bit 1: Tab completes; bit 2: "/" starts a command and completion adds it.
enum { commandcomplete = 1, commandslash = 2 };
extern int commandflags;

// Opens the line with the text (at most 259 characters), action, prompt and
// flag letters ("c" complete, "x" slash commands, "s" both); a null text
// closes it.
void opencommandline(const char *text, const char *action, const char *prompt, const char *flags);

// The line's part of key dispatch: true while the line is open (it takes
// every key). `code` is an SDL key symbol.
bool consolekey(int code, bool isdown);

// Typed text in the game character set, from the event pump: to the focused
// GUI text field unless the GUI shows or captures keys; else, while the line
// is open, inserted at the cursor as far as 259 characters allow.
void consoletextinput(const char *text, int len);

// Appends pasted UTF-8 text at the end of the line as far as it fits (the
// Control+V key does this with the clipboard).
void pastecommandtext(const char *utf8);

// One Tab step with the prefix "/" or none (null).
void completecommand(const char *prefix);
// Ends a run of Tab steps: the next one starts from the typed text.
void resetcomplete();

// Sets (kind 0: files of a folder with an extension, or any without one;
// kind 1: a word list) or, given an empty folder or list, removes the
// completion of a command's argument.
enum { completefiles = 0, completelist = 1 };
void addcompletion(const char *command, int kind, const char *dir, const char *ext);

// Writes every completion as a "complete" or "listcomplete" script line.
void writecompletions(stream *f);

// Frees the history and every completion; at exit.
void clearcommandline();
