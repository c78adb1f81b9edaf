/*
 * Edits one line of console text, runs it on Return, and keeps the entered lines and the Tab
 * completions. `opencommandline` both opens and closes the line, and a negative `commandmillis`
 * means closed, which makes the text and key handlers ignore their input. Text and keys change
 * `commandtext` in place; Return stores the line in the history, closes it and then runs a copy as
 * a script, an action or chat. Tab replaces the end of the line with the next candidate in
 * alphabetical order, and edits that call `resetcomplete` start a new run of Tabs.
 */
#include "ui/commandline.h"

#include <SDL.h>

#include "game/chat.h"
#include "game/messagequeue.h"
#include "script/script.h"
#include "script/script.h"
#include "shared/charset.h"
#include "shared/containers.h"
#include "shared/files.h"
#include "shared/stream.h"
#include "shell/clock.h"
#include "shell/input.h"
#include "shell/startup.h"
#include "ui/gui.h"
#include "ui/console.h"
#include "ui/keys.h"

// The line itself: open from saycommand/inputcommand until Return or Escape.
fixedstring commandtext = "";
// A cursor of -1 means the end of the line; other values are the index of the character that new
// text goes in front of. The code turns a cursor that reaches the end back into -1.
int commandcursor = -1, commandmillis = -1;
// Both are owned copies or null, freed whenever the line is opened, closed or replaced from the
// history.
char *commandaction = nullptr, *commandprompt = nullptr;
int commandflags = 0;

// The command line's owner bit for the event pump's text input and key repeat.
static const int commandinputbit = 1;

// Program-long history of entered lines, oldest first.
struct historyline
{
    char *text, *action, *prompt;   // owned; action and prompt may be null
    int flags;
};
static growarray<historyline *> commandhistory;
static int historypos = 0;          // the entry last recalled; the length when none
// Stops `history` from calling itself: "/history 0" joins the history before it runs, so it would
// find itself as the newest entry and repeat without end.
static bool inhistoryrun = false;

// With 0 the history is not trimmed at all.
VARP(maxhistory, 0, 1000, 10000);

// Empty text becomes null, so an empty action and a missing one compare as equal and both count as
// no action.
static char *dupornull(const char *text) { return text && *text ? dupstring(text) : nullptr; }
static bool sametext(const char *a, const char *b) { return a && b ? !strcmp(a, b) : a == b; }

// Null text closes the line, while an empty string opens an empty one. `action` and `prompt` must
// not point at the current `commandaction` and `commandprompt`, which are freed before the new
// copies are made.
void opencommandline(const char *text, const char *action, const char *prompt, const char *flags)
{
    // Besides marking the line as open, this stamp tells `listcompletionfiles` whether a folder
    // was already read during this opening.
    commandmillis = text ? totalmillis : -1;
    textinput(text != nullptr, commandinputbit);
    keyrepeat(text != nullptr, commandinputbit);
    copybounded(commandtext, text ? text : "");
    deletearray(commandaction);
    deletearray(commandprompt);
    commandcursor = -1;
    commandaction = dupornull(action);
    commandprompt = dupornull(prompt);
    commandflags = 0;
    // Letters other than these three are ignored, and "s" sets both flags.
    if(flags) for(const char *c = flags; *c; c++) switch(*c)
    {
        case 'c': commandflags |= commandcomplete; break;
        case 's': commandflags |= commandcomplete | commandslash; break;
        case 'x': commandflags |= commandslash; break;
    }
}

ICOMMAND(saycommand, "C", (char *text), opencommandline(text, nullptr, nullptr, "s"));
ICOMMAND(inputcommand, "ssss", (char *text, char *action, char *prompt, char *flags), opencommandline(text, action, prompt, flags));

// Closing from the keyboard also leaves the history and empties the line.
static void closecommandline()
{
    opencommandline(nullptr, nullptr, nullptr, nullptr);
    // One past the newest entry, so with 3 entries the next Up recalls index 2.
    historypos = commandhistory.length;
}

// A leading slash wins over an action, but only if the entry carries the slash flag. An action
// finds the text in the alias `commandbuf`; without either, the text is shown locally and sent as
// chat.
static void runhistoryline(const historyline &h)
{
    if(h.flags & commandslash && h.text[0] == '/') runscript(h.text + 1);
    else if(h.action)
    {
        scriptvalue v;
        v.setstring(dupstring(h.text));
        setalias("commandbuf", v);
        runscript(h.action);
    }
    else
    {
        conprintf(conmsgchat, "%s:\f0 %s", game::chatname(localplayer), h.text);
        game::composemessage(5, "rcs", localplayer, h.text);
    }
}

// Return: the line joins the history (unless it repeats the newest entry),
// the line closes, then the entry runs.
static void entercommandline()
{
    // Stays null for an empty line, which then closes without running anything.
    historyline *h = nullptr;
    if(commandtext[0])
    {
        historyline *newest = commandhistory.length ? commandhistory.last() : nullptr;
        // The action, prompt and flags have to match too, since the same text can do something
        // else under another action.
        if(newest && !strcmp(newest->text, commandtext) && sametext(newest->action, commandaction) &&
           sametext(newest->prompt, commandprompt) && newest->flags == commandflags)
            h = newest;
        else
        {
            // Makes room for one more entry, also after the limit was lowered: with 50 entries and
            // a limit of 10, 41 are dropped and 9 remain, so the new one makes 10.
            if(maxhistory && commandhistory.length >= maxhistory)
            {
                int drop = commandhistory.length - maxhistory + 1;
                for(int i = 0; i < drop; i++)
                {
                    historyline *old = commandhistory[i];
                    deletearray(old->text);
                    deletearray(old->action);
                    deletearray(old->prompt);
                    delete old;
                }
                for(int i = drop; i < commandhistory.length; i++) commandhistory[i - drop] = commandhistory[i];
                commandhistory.setlength(commandhistory.length - drop);
            }
            h = new historyline { dupstring(commandtext), dupornull(commandaction), dupornull(commandprompt), commandflags };
            commandhistory.add(h);
        }
    }
    // Closing comes before running, so a command line that the entry itself opens stays open. The
    // entry already holds its own copies of the text and action freed here.
    closecommandline();
    if(h)
    {
        // The entry may be dropped while it runs (a nested Return): run a copy.
        historyline run = { dupstring(h->text), dupornull(h->action), dupornull(h->prompt), h->flags };
        runhistoryline(run);
        deletearray(run.text);
        deletearray(run.action);
        deletearray(run.prompt);
    }
}

// Counts back from the newest entry: with 5 entries, 0 runs index 4 and 1 runs index 3. A number
// outside the list does nothing.
static void historycommand(int *n)
{
    if(inhistoryrun || *n < 0 || *n >= commandhistory.length) return;
    const historyline *h = commandhistory[commandhistory.length - *n - 1];
    historyline run = { dupstring(h->text), dupornull(h->action), dupornull(h->prompt), h->flags };
    inhistoryrun = true;
    runhistoryline(run);
    inhistoryrun = false;
    deletearray(run.text);
    deletearray(run.action);
    deletearray(run.prompt);
}
COMMANDN(history, historycommand, "i");

static void recallhistory(const historyline &h)
{
    copybounded(commandtext, h.text);
    deletearray(commandaction);
    deletearray(commandprompt);
    commandaction = dupornull(h.action);
    commandprompt = dupornull(h.prompt);
    commandflags = h.flags;
    // The cursor keeps its place if the recalled text is long enough; a cursor at 8 in a text of 5
    // characters goes to the end.
    if(commandcursor >= int(strlen(commandtext))) commandcursor = -1;
}

void consoletextinput(const char *text, int len)
{
    // A field being edited takes the text first.
    if(g3d_input(text, len)) return;
    if(commandmillis < 0 || len <= 0) return;
    resetcomplete();
    // One byte stays reserved for the terminator, and text beyond the remaining room is cut off.
    size_t cur = strlen(commandtext), room = sizeof(commandtext) - 1 - cur, n = minimum(size_t(len), room);
    if(!n) return;
    if(commandcursor < 0 || size_t(commandcursor) >= cur)
    {
        memcpy(commandtext + cur, text, n);
        commandtext[cur + n] = '\0';
    }
    else
    {
        // The tail moves together with its terminator. Inserting "l" at cursor 3 of "helo" moves 2
        // bytes, gives "hello" and leaves the cursor at 4.
        memmove(commandtext + commandcursor + n, commandtext + commandcursor, cur - commandcursor + 1);
        memcpy(commandtext + commandcursor, text, n);
        commandcursor += int(n);
    }
}

// Converts from UTF-8 and appends at the end of the line wherever the cursor is. The converter is
// given the room less one byte, and the terminator is written here.
void pastecommandtext(const char *utf8)
{
    size_t len = strlen(commandtext);
    size_t n = utf8tocharset((uchar *)commandtext + len, sizeof(commandtext) - 1 - len, (const uchar *)utf8, strlen(utf8));
    commandtext[len + n] = '\0';
}

// While the line is open every key press and release counts as handled, including the release that
// closes it. Editing keys act on the press, Return and Escape on the release.
bool consolekey(int code, bool isdown)
{
    if(commandmillis < 0) return false;
    int len = int(strlen(commandtext));
    if(isdown) switch(code)
    {
        case SDLK_BACKSPACE:
            // At cursor 0 there is nothing to the left, so neither branch applies; at the end the
            // last character is cut.
            if(commandcursor > 0)
            {
                memmove(&commandtext[commandcursor - 1], &commandtext[commandcursor], len - commandcursor + 1);
                commandcursor--;
            }
            else if(commandcursor < 0 && len > 0) commandtext[len - 1] = '\0';
            resetcomplete();
            break;
        case SDLK_DELETE:
            if(commandcursor >= 0 && commandcursor < len)
            {
                memmove(&commandtext[commandcursor], &commandtext[commandcursor + 1], len - commandcursor);
                // Deleting the last character leaves the cursor on the terminator, which is
                // written as -1.
                if(commandcursor >= len - 1) commandcursor = -1;
            }
            resetcomplete();
            break;
        case SDLK_HOME:
            if(len) commandcursor = 0;
            break;
        case SDLK_END:
            commandcursor = -1;
            break;
        case SDLK_LEFT:
            // On an empty line this gives -1 again, so the cursor stays at the end.
            if(commandcursor < 0) commandcursor = len - 1;
            else if(commandcursor > 0) commandcursor--;
            break;
        case SDLK_RIGHT:
            if(commandcursor >= 0 && ++commandcursor >= len) commandcursor = -1;
            break;
        case SDLK_UP:
            // Brings the position back into range if the list has become shorter. Up stops at the
            // oldest entry.
            historypos = minimum(historypos, commandhistory.length);
            if(historypos > 0) recallhistory(*commandhistory[--historypos]);
            break;
        case SDLK_DOWN:
            // Down stops at the newest entry and does not go back to an empty line.
            if(historypos + 1 < commandhistory.length) recallhistory(*commandhistory[++historypos]);
            break;
        case SDLK_TAB:
            if(commandflags & commandcomplete)
            {
                completecommand(commandflags & commandslash ? "/" : nullptr);
                if(commandcursor >= int(strlen(commandtext))) commandcursor = -1;
            }
            break;
        case SDLK_v:
            if(controlheld() && SDL_HasClipboardText())
            {
                char *text = SDL_GetClipboardText();
                if(text) pastecommandtext(text);
                // The clipboard text is allocated by SDL and has to be released by SDL.
                SDL_free(text);
            }
            break;
    }
    else switch(code)
    {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            entercommandline();
            break;
        case SDLK_ESCAPE:
            closecommandline();
            break;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Completion

// A completion is shared by every command given the same kind, folder (or
// list text) and extension.
struct completionkey
{
    int kind;
    const char *dir;   // owned by the completion: the folder, or the list text
    const char *ext;   // owned or null
};
struct completionkeyhash
{
    // Hashing the folder alone is enough: equal keys have equal folders, and the comparison tells
    // apart keys that differ in kind or extension.
    uint operator()(const completionkey &k) const { return hashstring(k.dir); }
};
struct completionkeyequal
{
    bool operator()(const completionkey &a, const completionkey &b) const
    {
        return a.kind == b.kind && !strcmp(a.dir, b.dir) && sametext(a.ext, b.ext);
    }
};
struct completion
{
    completionkey key;
    growarray<char *> list;   // owned candidates
    int lastlisted = -1;      // totalmillis of the last folder listing
};
struct commandcompletion
{
    const char *key;          // owned command name
    completion *comp;         // null: removed
};

// Program-long: the completions and which command uses which.
static chainedhash<completion, completionkey, completionkeyhash, completionkeyequal> completiondata(1024);
static chainedhash<commandcompletion> commandcompletions(1024);

// Tab state: the length of the typed text the run of Tabs completes (0 idle)
// and the candidate shown last.
static int completeprefixlength = 0;
static char *lastcompletion = nullptr;

// The old candidate is left in place; `completecommand` frees it when the next run begins.
void resetcomplete() { completeprefixlength = 0; }

void addcompletion(const char *command, int kind, const char *dir, const char *ext)
{
    if(identflags & identoverridden)
    {
        conprintf(conmsgerror, "cannot override complete %s", command);
        return;
    }
    if(!dir || !*dir)
    {
        // Removing unlinks just this command, because other commands may share the completion.
        if(commandcompletion *c = commandcompletions.find(command)) c->comp = nullptr;
        return;
    }
    char *text = dupstring(dir);
    if(kind == completefiles)
    {
        // "maps/" and "maps" become the same key and so share one listing.
        for(size_t n = strlen(text); n > 0 && (text[n - 1] == '/' || text[n - 1] == '\\'); n--) text[n - 1] = '\0';
        // An empty extension or one with "*" is stored as null, which `writecompletions` writes
        // back as "*".
        if(ext && (!*ext || strchr(ext, '*'))) ext = nullptr;
    }
    else ext = nullptr;
    completionkey key = { kind, text, ext };
    completion *comp = completiondata.find(key);
    // The copied text is either freed here or handed over to the new completion as its key.
    if(comp) deletearray(text);
    else
    {
        comp = completiondata.insertnode(completiondata.bucketof(key));
        comp->key.kind = kind;
        comp->key.dir = text;
        comp->key.ext = ext ? dupstring(ext) : nullptr;
        comp->lastlisted = -1;
        // A list is split once, when it is first registered. A folder is read at the first Tab
        // that needs it.
        if(kind == completelist) explodelist(text, comp->list);
    }
    commandcompletion *c = commandcompletions.find(command);
    if(!c)
    {
        c = commandcompletions.insertnode(commandcompletions.bucketof(command));
        c->key = dupstring(command);
    }
    c->comp = comp;
}

// The opening time and the listing times are `totalmillis` stamps. An open
// command line stays open (its time never drops below 0); a listing from
// before the re-base may count as stale, which only costs one more listing.
static void rebasecommandline(int shift)
{
    if(commandmillis >= 0) commandmillis = rebasedstamp(commandmillis, shift, 0);
    for(completion &comp : completiondata) comp.lastlisted = rebasedstamp(comp.lastlisted, shift, -1);
}
// The variable exists so that the registration runs during static initialisation.
static bool commandlinerebased = addclockrebase(rebasecommandline);

ICOMMAND(complete, "sss", (char *command, char *dir, char *ext), addcompletion(command, completefiles, dir, ext));
ICOMMAND(listcomplete, "ss", (char *command, char *list), addcompletion(command, completelist, list, nullptr));

static bool textless(const char *a, const char *b) { return strcmp(a, b) < 0; }

// Rereads the folder once per opening of the command line.
static void listcompletionfiles(completion &comp)
{
    // A line opened at 5000 with a listing from 5200 keeps that listing; reopened at 9000, it
    // reads the folder again. The initial -1 is older than any opening.
    if(comp.lastlisted >= commandmillis) return;
    for(char *name : comp.list) delete[] name;
    comp.list.setlength(0);
    collectfiles(comp.key.dir, comp.key.ext, comp.list);
    // Sorting puts equal names side by side, so the loop below can drop repeats by looking at the
    // last name kept.
    sortrange(comp.list.begin(), comp.list.end(), textless);
    int kept = 0;
    for(int i = 0; i < comp.list.length; i++)
    {
        if(kept && !strcmp(comp.list[kept - 1], comp.list[i])) delete[] comp.list[i];
        else comp.list[kept++] = comp.list[i];
    }
    comp.list.setlength(kept);
    comp.lastlisted = totalmillis;
}

// The smallest candidate after the last one shown (the smallest of all at the
// start of a cycle).
static void considercandidate(const char *&best, const char *candidate)
{
    // After "map", the candidates "mab", "map" and "mat" leave just "mat". When nothing is left,
    // `completecommand` clears the last candidate and the following Tab starts from the smallest.
    if(lastcompletion && strcmp(candidate, lastcompletion) <= 0) return;
    if(!best || strcmp(candidate, best) < 0) best = candidate;
}

void completecommand(const char *prefix)
{
    size_t plen = prefix ? strlen(prefix) : 0;
    // Adds the prefix if it is missing, so "ma" with "/" becomes "/ma" before matching.
    if(prefix && strncmp(commandtext, prefix, plen))
    {
        fixedstring text;
        copybounded(text, prefix);
        appendbounded(text, commandtext);
        copybounded(commandtext, text);
    }
    const char *typed = commandtext + plen;
    if(!*typed) return;
    // The typed length is fixed at the first Tab. Later Tabs still match what the user typed,
    // although the line now shows a longer candidate.
    if(!completeprefixlength)
    {
        completeprefixlength = int(strlen(typed));
        deletearray(lastcompletion);
    }

    const char *best = nullptr;
    size_t keep = plen;
    const char *blank = strchr(typed, ' ');
    commandcompletion *cc = nullptr;
    if(blank)
    {
        char *name = dupstringn(typed, size_t(blank - typed));
        cc = commandcompletions.find(name);
        delete[] name;
    }
    if(cc && cc->comp)
    {
        completion &comp = *cc->comp;
        if(comp.key.kind == completefiles) listcompletionfiles(comp);
        // For "/map du" the blank is at 4, so 5 characters are kept; the typed length of 6 gives 1
        // + 6 - 5 = 2, and candidates are matched against "du".
        keep = size_t(blank + 1 - commandtext);
        // What had been typed after the blank when this run of Tabs began.
        int typedlen = maximum(int(plen) + completeprefixlength - int(keep), 0);
        for(const char *c : comp.list) if(!strncmp(c, commandtext + keep, typedlen)) considercandidate(best, c);
    }
    else
    {
        // With no completion registered for the command, or no blank yet, the typed text is
        // matched against the script identifiers.
        for(const ident *id : identlist) if(!strncmp(id->name, typed, completeprefixlength)) considercandidate(best, id->name);
    }

    char *chosen = best ? dupstring(best) : nullptr;
    deletearray(lastcompletion);
    if(!chosen) return;
    fixedstring text;
    copybounded(text, commandtext, keep + 1);
    appendbounded(text, chosen);
    copybounded(commandtext, text);
    lastcompletion = chosen;
}

void writecompletions(stream *f)
{
    growarray<commandcompletion *> names;
    for(commandcompletion &c : commandcompletions) if(c.comp) names.add(&c);
    // The table's own order depends on hashing; sorting by name keeps the written order steady.
    sortrange(names.begin(), names.end(), [](const commandcompletion *a, const commandcompletion *b) { return textless(a->key, b->key); });
    for(commandcompletion *c : names)
    {
        const completion &comp = *c->comp;
        const char *name = escapeid(c->key);
        if(comp.key.kind == completefiles)
            f->printf("complete %s %s %s\n", name, escapestring(comp.key.dir), comp.key.ext ? escapestring(comp.key.ext) : "*");
        else if(isliteral(comp.key.dir)) f->printf("listcomplete %s [%s]\n", name, comp.key.dir);
        else f->printf("listcomplete %s %s\n", name, escapestring(comp.key.dir));
    }
}
static bool completionswritten = addconfigwriter(configcompletions, writecompletions);

// Leaves an empty state that can be used again. Both tables are emptied together because the
// commands point into the completions.
void clearcommandline()
{
    for(historyline *h : commandhistory)
    {
        deletearray(h->text);
        deletearray(h->action);
        deletearray(h->prompt);
        delete h;
    }
    commandhistory.setlength(0);
    historypos = 0;
    for(completion &comp : completiondata)
    {
        delete[] comp.key.dir;
        delete[] comp.key.ext;
        for(char *name : comp.list) delete[] name;
        comp.list.destroypod();
    }
    completiondata.clear();
    for(commandcompletion &c : commandcompletions) delete[] c.key;
    commandcompletions.clear();
    deletearray(lastcompletion);
    completeprefixlength = 0;
    deletearray(commandaction);
    deletearray(commandprompt);
}

// The texts the tables own go with them at exit (this object is destroyed
// before the tables above, constructed earlier).
static struct commandlinecleanup
{
    ~commandlinecleanup() { clearcommandline(); }
} commandlinecleanupatexit;
