// Text editors: the named multi-line text behind every GUI field and the
// textedit script commands.
//
// A `texteditor` is a list of lines with a cursor (`cx`, `cy`) and an optional
// mark (`mx`, `my`; `mx` < 0 means none); the selection runs between the two,
// whichever comes first. Cursor and mark may point past the text: they are
// clamped to it before each use, which lets "the end" be the largest int.
// Optional limits cut lines at `maxx` characters and the text at `maxy` lines.
//
// All editors live in `editors`; the last one has the focus and takes typed
// text and keys while a field is edited. Fields and commands reach an editor by
// name through `useeditor`, which also marks it used for the frame; the GUI
// frame clears the marks first (`readyeditors`) and frees the editors nobody
// used (`flusheditors`), except those of mode `editorforever`. Copy and paste
// go through the editor "#pastebuffer".
//
// Text is 8-bit text in the game character set; files are UTF-8. Main thread
// only.
#pragma once

#include "shared/containers.h"

// How long an editor stays: until its field's edit ends, while something uses
// it every frame, or until exit.
enum { editorfocused = 1, editorused = 2, editorforever = 3 };

// One line: an owned buffer that grows in steps of 256 bytes.
struct editline
{
    char *text = nullptr;   // NUL-terminated once set; null before
    int len = 0;            // characters
    int maxlen = 0;         // buffer size in bytes

    // Room for a total of n characters.
    void grow(int n);
    void set(const char *str, int n = -1);
    void append(const char *str, int n = -1);
    // Inserts n characters (all of str when negative) at pos, clamped to 0..len.
    void insert(const char *str, int pos, int n = -1);
    // Removes count characters from start on (both clamped to the line).
    void erase(int start, int count);
    // Cuts the line to at most n characters.
    void chop(int n);
    void release();
};

struct texteditor
{
    int mode;
    bool active = true;      // used this frame
    bool rendered = false;   // shown as a field at least once
    char *name;
    char *filename = nullptr;   // normalised; set by textload, textsave, textinit
    int cx = 0, cy = 0;
    int mx = -1, my = -1;
    int maxx = -1, maxy = -1;   // -1: no limit
    int scrolly = 0;            // first line shown
    bool linewrap = false;
    int pixelwidth = -1, pixelheight = -1;   // the drawn text area in text units
    growarray<editline> lines;

    // A new editor with one line holding initval ("" when null).
    texteditor(const char *name, int mode, const char *initval);
    ~texteditor();
    texteditor(const texteditor &) = delete;
    texteditor &operator=(const texteditor &) = delete;

    // Frees every line, puts the cursor at the start and drops the mark; with
    // init one line holding it is left.
    void clear(const char *init = "");
    void removelines(int start, int count);
    // Clamps cursor and mark to the text.
    void clamp();
    // The line under the cursor (clamped first).
    editline &currentline();
    // The ordered selection; false when it is empty.
    bool region(int &sx, int &sy, int &ex, int &ey);
    // Starts the mark at the cursor (on) or drops it.
    void mark(bool on);
    void selectall();
    // Deletes the selection; false (and the mark dropped) when it is empty.
    bool del();
    // Inserts at the cursor after deleting the selection; a newline splits
    // the line, within the limits.
    void insert(char c);
    void insert(const char *text);
    void insert(const char *text, int len);
    // Paste: b's text at the cursor (nothing when b is this editor).
    void insertallfrom(texteditor &b);
    // Copy: b becomes the selection, line by line, within b's line limit.
    void copyselectionto(texteditor &b);
    // The selection with a newline after each of its lines; the caller owns
    // the new text.
    char *selectiontostring();
    // The lines joined with "\n" between them (trailing adds one after each).
    char *tostring(bool trailing = false);
    // An editing key (SDL key symbol; -4 and -5 the wheel).
    void key(int code);
    // Draws the visible lines in the area at (x, y) of the HUD in the colour
    // (0xRRGGBB), the cursor shown when hit. Needs GL and the "hud" shader.
    void draw(int x, int y, int colour, bool hit);
    // The height of line i wrapped at the wrap width (rounded up).
    int lineheight(int i) const;

    // Sets the file name (normalised) or keeps the current one with null.
    void setfile(const char *name);
    // Loads `filename`: lines up to the limits; one empty line when the file
    // is missing or empty. A file is read up to 4 MB, 65536 lines or its
    // first NUL byte; a load cut short by one of these says so.
    void load();
    // Writes every line with a newline to `filename`; false when the name is
    // refused or the file could not be written.
    bool save();
};

// Every editor; the last has the focus.
extern growarray<texteditor *> editors;

// The editor of that name, made (with mode and initval) when missing; with
// focus it moves to the end of the list. Marks it used for the frame.
texteditor *useeditor(const char *name, int mode, bool focus, const char *initval = nullptr);
// The editor of that name or null, without marking it.
texteditor *findeditor(const char *name);
// The focused editor or null.
texteditor *currentfocus();
// At the start of a GUI frame: only `editorforever` editors count as used.
void readyeditors();
// After the GUI's draw pass: frees the editors not used this frame.
void flusheditors();
// Frees every editor (exit).
void freeeditors();
