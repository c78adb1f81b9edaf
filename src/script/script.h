// The script engine.
//
// Every command, setting and user-defined name of the program is an identifier
// (`ident`) in one table: integer, float and string variables whose storage
// belongs to the subsystem that declares them, commands (handlers with a typed
// argument signature), aliases (names bound to script values, arg1..arg25
// among them) and the special form "local". Subsystems declare their
// identifiers next to the code that uses them with the VAR / FVAR / SVAR /
// COMMAND / ICOMMAND macros below; those registrations run from static
// start-up routines, wait in a queue until `initargidents` opens the table and
// are then inserted in order, after arg1..arg25 (indices 0..24) and "//dummy"
// (index 25).
//
// Script text is compiled into code words: flat arrays of 32-bit words whose
// low 6 bits are an opcode, bits 6-7 a wanted result type and bits 8-31 an
// operand (an identifier index, a count, a length or an inline value). A code
// buffer starts with a header word holding its reference count; aliases and
// menus keep their compiled code alive with `retaincode` / `releasecode`.
//
// Every argument, result and alias value is a `scriptvalue`: a payload and a
// type. Strings in values are owned (dupstring/deletearray); literals point
// into compiled code and are never freed.
//
// Main thread only, all of it.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <utility>

#include "shared/containers.h"
#include "shared/strings.h"

struct ident;
struct stream;
struct scriptvalue;

typedef uint codeword;

// ---------------------------------------------------------------------------
// Kinds, flags and value types

enum identkind
{
    kindintvar = 0,
    kindfloatvar = 1,
    kindstringvar = 2,
    kindcommand = 3,
    kindalias = 4,
    kindlocal = 5
};

enum identflag
{
    identpersist = 0x1,    // written to the configuration; never overridden
    identoverride = 0x2,   // belongs to the map: saved and restored around map settings
    identhex = 0x4,        // shown in hexadecimal
    identreadonly = 0x8,
    identoverridden = 0x10,
    identunknown = 0x20,   // exists only because something named it
    identarg = 0x40        // one of arg1..arg25
};

enum valuetype
{
    valnull = 0,
    valint = 1,
    valfloat = 2,
    valstring = 3,
    valany = 4,      // only as a wanted type: whatever comes
    valcode = 5,
    valliteral = 6,
    validentval = 7
};

enum
{
    maxargs = 25,          // arguments of one call; arg1..arg25
    maxhandlerargs = 12,   // handler arguments unless the signature takes C or V
    maxrundepth = 255      // nested runs of compiled code
};

// ---------------------------------------------------------------------------
// Values

struct scriptvalue
{
    union
    {
        int i;
        float f;
        char *s;          // valstring (owned) or valliteral (borrowed from code)
        codeword *code;
        ident *id;
    };
    int type;

    void setnull() { s = nullptr; type = valnull; }
    void setint(int v) { s = nullptr; i = v; type = valint; }
    void setfloat(float v) { s = nullptr; f = v; type = valfloat; }
    void setstring(char *v) { s = v; type = valstring; }     // takes ownership
    void setliteral(const char *v) { s = const_cast<char *>(v); type = valliteral; }
    void setcode(codeword *v) { code = v; type = valcode; }
    void setident(ident *v) { id = v; type = validentval; }
};

// One entry of an alias's value stack; provided by whoever pushes.
struct savedvalue
{
    union
    {
        int i;
        float f;
        char *s;
        codeword *code;
        ident *id;
    };
    int type;
    savedvalue *next;
};

// A command handler in the uniform form: the argument values of the call (by
// signature position) and their count. Handlers are written as ordinary typed
// functions and wrapped by `commandthunk` (see the macros at the end).
typedef void (*commandfun)(scriptvalue *args, int numargs);
typedef void (*changehandler)();

// ---------------------------------------------------------------------------
// The identifier record

struct intlimits { int minval, maxval; };
struct floatlimits { float minval, maxval; };

struct ident
{
    uchar kind;
    union
    {
        uchar numargs;   // command: arguments its signature declares
        uchar valtype;   // alias: valuetype of its current value
    };
    ushort flags;
    int index;           // position in identlist
    const char *name;
    union
    {
        intlimits ival;
        floatlimits fval;
        const char *args;   // command and "local": the signature
        codeword *code;     // alias: compiled current value, or null
    };
    union
    {
        int *istorage;
        float *fstorage;
        char **sstorage;
        uint argmask;       // command: bit i set for an s, e, r or $ at position i
        union
        {
            int i;
            float f;
            char *s;
            codeword *code;
            ident *id;
        } val;              // alias: the payload of its current value
    };
    union
    {
        int overrideint;
        float overridefloat;
        char *overridestr;
        savedvalue *stack;  // alias: newest pushed value
    };
    union
    {
        changehandler changed;
        commandfun fun;
    };

    bool isalias() const { return kind == kindalias; }
    bool isargument() const { return index < maxargs; }
};

// One running alias call: which of arg1..arg25 belong to it, and where their
// outer values are kept meanwhile.
struct callframe
{
    ident *id;
    callframe *next;
    uint usedargs;
    savedvalue *argstack;
};

// ---------------------------------------------------------------------------
// Identifier table

// Every registered identifier by index; compiled code refers to them by index.
extern growarray<ident *> identlist;
// The alias "//dummy", handed out where a name can't be an identifier.
extern ident *voidident;
// The mode bits given to identifiers set now (identpersist, identoverridden).
extern int identflags;
// The innermost running alias call (a top frame with every argument bit set
// outside any call).
extern callframe *aliasframe;

// Registers a copy of the record; null while the table is not open (the record
// is queued and inserted when it opens). A name already present keeps its
// first record.
ident *addident(const ident &id);

// Opens the table: arg1..arg25, "//dummy", then the queued registrations.
// Called once by the script engine's start-up, before any script runs; later
// calls do nothing.
void initargidents();

// Registration of variables: each returns the default, which the caller stores
// into its storage (a string default comes back as a new owned copy). An
// integer or float variable whose maximum is below its minimum is read-only.
int registervar(const char *name, int minval, int defval, int maxval, int *storage, changehandler changed, int flags);
float registerfvar(const char *name, float minval, float defval, float maxval, float *storage, changehandler changed, int flags);
char *registersvar(const char *name, const char *defval, char **storage, changehandler changed, int flags);

// Registers a command after checking its signature; an illegal letter or more
// than 12 arguments without C or V ends the program. Always false (so it can
// initialise a static flag).
bool addcommand(const char *name, commandfun fun, const char *signature, int kind = kindcommand);

// The identifier of that name, created as an alias without value and with the
// given flags when new. A name that reads as a number is refused with a script
// error and gives voidident.
ident *newident(const char *name, int flags = 0);
// The identifier of that name or null.
ident *lookupident(const char *name);
// True when the text starts like a number (digit, sign + digit or dot + digit).
bool isnumber(const char *text);

// Small lookups for other code; 0 when the name is no identifier of that kind.
int getvarmin(const char *name);
int getvarmax(const char *name);
float getfvarmin(const char *name);
float getfvarmax(const char *name);
bool identexists(const char *name);

// ---------------------------------------------------------------------------
// Values: freeing, conversions, readers and writers

// Frees what the value owns (a string, a code block made for it alone).
void freevalue(scriptvalue &v);
// freevalue, then null.
void clearvalue(scriptvalue &v);
// freevalue for args[first..top-1]; top becomes first.
void freevalues(scriptvalue *args, int &top, int first = 0);

// Conversions in place; each returns the new payload and frees the old one.
int valueint(scriptvalue &v);
float valuefloat(scriptvalue &v);
const char *valuestr(scriptvalue &v);   // a literal stays a literal
ident *valueident(scriptvalue &v);
// Converts by the result-type bits of a code word (0x40, 0x80, 0xC0; 0 none).
void forcevalue(scriptvalue &v, int rettype);
bool valuebool(const scriptvalue &v);

// The text of a string value or literal (null for other types).
inline const char *valuetext(const scriptvalue &v) { return v.type == valstring || v.type == valliteral ? v.s : nullptr; }

// Integer reading with C's base detection (0x hexadecimal, leading 0 octal),
// kept to 32 bits: beyond 32 bits gives -1, a minus gives two's complement.
// *end (when given) is where reading stopped.
int readint(const char *text, const char **end = nullptr);
// Float reading; hexadecimal texts are read as integers.
float readfloat(const char *text);
// Truncation as valueint does it: outside the 32-bit range (or NaN) gives INT_MIN.
int floattoint(float f);

// Numbers as text in a ring of four buffers: valid until four more calls.
const char *intstr(int v);
const char *floatstr(float v);

bool textbool(const char *text);

// A new owned text: the prefix (or none), then the values' texts, separated by
// single spaces when spaced (and one after the prefix when there are values).
char *joinvalues(const scriptvalue *args, int count, bool spaced, const char *prefix, int prefixlen);
char *joinvalues(const scriptvalue *args, int count, bool spaced = true, const char *prefix = nullptr);
// Appends the values' texts separated by single spaces, then a counted NUL.
void appendvalues(growarray<char> &buf, const scriptvalue *args, int count);

// Readers of an alias's value.
void aliasvalue(const ident &id, scriptvalue &out);
int aliasint(const ident &id);
float aliasfloat(const ident &id);
const char *aliasstr(const ident &id);

// Prints "name = value" for a variable to the console.
void printident(const ident &id);
void printintvar(const ident &id, int value);

// Quoting for texts written back as script: escapestring always quotes;
// escapeid only when the text is empty, starts with "$" or holds a character
// that would end a word. The result lives in one of three rotating buffers.
const char *escapestring(const char *text);
const char *escapeid(const char *text);

// ---------------------------------------------------------------------------
// Code words

namespace op
{
    enum
    {
        blockhead = 0,
        blockoffset = 1,
        dropvalue = 2,
        runnested = 3,
        blockend = 4,
        pushwide = 5,
        pushinline = 6,
        pushliteral = 7,
        pushblock = 9,
        tocode = 10,
        convertvalue = 11,
        setresult = 12,
        pushident = 13,
        identbyname = 14,
        pushargident = 15,
        callcmd = 16,
        callcmdkey = 17,
        callcmdjoined = 18,
        callcmdarray = 19,
        joinspaced = 20,
        joinplain = 21,
        joinresult = 22,
        getsvar = 24,
        assignsvar = 25,
        getivar = 26,
        assignivar = 27,
        assignivar2 = 28,
        assignivar3 = 29,
        getfvar = 30,
        assignfvar = 31,
        lookupalias = 32,
        lookupbyname = 33,
        lookuparg = 34,
        assignalias = 35,
        assignbyname = 36,
        assignarg = 37,
        callalias = 38,
        callbyname = 39,
        callarg = 40,
        showvar = 41,
        localscope = 42
    };
}

// Result-type bits of a code word: valuetype * 64.
enum
{
    opmask = 0x3F,
    retmask = 0xC0,
    retnull = 0x00,
    retint = valint << 6,
    retfloat = valfloat << 6,
    retstring = valstring << 6
};

// Keeps the buffer holding this code alive (one more reference).
void retaincode(codeword *code);
// Drops one reference; the buffer is freed when none is left. Null, and
// pointers that are neither a header nor a block start, do nothing.
void releasecode(codeword *code);
// Frees a code buffer given its header.
void freecodebuffer(codeword *header);

// ---------------------------------------------------------------------------
// Command results

// The value that receives the result of the command now running.
extern scriptvalue *commandresult;

inline void returnint(int v) { commandresult->setint(v); }
inline void returnfloat(float v) { commandresult->setfloat(v); }
// Takes ownership of a new text.
inline void returnstring(char *v) { commandresult->setstring(v); }
inline void returncopy(const char *v) { commandresult->setstring(dupstring(v)); }

// ---------------------------------------------------------------------------
// Errors

// A script error: printed as an error with the alias call stack, silent
// inside `nodebug`.
void scripterror(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// A compile error at a position of the text being compiled.
void compileerror(const char *pos, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// ---------------------------------------------------------------------------
// Handler wrapping and the registration macros

namespace scriptdetail
{
    // How each handler parameter type is taken from the call's values: texts,
    // code and identifiers by payload, numbers and whole values by pointer; a
    // plain int is the count (the V form).
    template<class T> struct argfrom;
    template<> struct argfrom<char *> { static char *get(scriptvalue *a, int i, int) { return a[i].s; } };
    template<> struct argfrom<const char *> { static const char *get(scriptvalue *a, int i, int) { return a[i].s; } };
    template<> struct argfrom<int *> { static int *get(scriptvalue *a, int i, int) { return &a[i].i; } };
    template<> struct argfrom<float *> { static float *get(scriptvalue *a, int i, int) { return &a[i].f; } };
    template<> struct argfrom<ident *> { static ident *get(scriptvalue *a, int i, int) { return a[i].id; } };
    template<> struct argfrom<scriptvalue *> { static scriptvalue *get(scriptvalue *a, int i, int) { return &a[i]; } };
    template<> struct argfrom<codeword *> { static codeword *get(scriptvalue *a, int i, int) { return a[i].code; } };
    template<> struct argfrom<const codeword *> { static const codeword *get(scriptvalue *a, int i, int) { return a[i].code; } };
    template<> struct argfrom<int> { static int get(scriptvalue *, int, int n) { return n; } };

    template<class... A, size_t... I> inline void callwith(void (*f)(A...), scriptvalue *args, int n, std::index_sequence<I...>)
    {
        (void)args;
        (void)n;
        f(argfrom<A>::get(args, int(I), n)...);
    }
    template<class... A> struct thunkfor
    {
        template<void (*F)(A...)> static void call(scriptvalue *args, int n)
        {
            callwith(F, args, n, std::index_sequence_for<A...>());
        }
    };
    template<class... A> thunkfor<A...> thunktype(void (*)(A...));
}

// The uniform handler for a typed function: commandthunk(fun).
#define commandthunk(fun) (&decltype(scriptdetail::thunktype(fun))::template call<fun>)

#define SCRIPTCONCAT2(a, b) a##b
#define SCRIPTCONCAT(a, b) SCRIPTCONCAT2(a, b)
#define SCRIPTUNIQUE(prefix) SCRIPTCONCAT(prefix, __LINE__)

// Commands. The handler's parameters follow its signature letters:
//   s -> char * (or const char *), e -> codeword *, r and $ -> ident *,
//   i b N D -> int *, f -> float *, t -> scriptvalue *,
//   C -> one char * (all arguments joined), V -> (scriptvalue *args, int count).
// COMMAND registers an existing function under its own name; COMMANDN under
// another name; ICOMMAND defines the handler in place; ICOMMANDS takes the
// script name as a string (for names such as "+" or "=s").
#define COMMANDN(name, fun, sig) static bool SCRIPTUNIQUE(cmdreg_) = addcommand(#name, commandthunk(fun), sig)
#define COMMAND(name, sig) COMMANDN(name, name, sig)
#define ICOMMANDS(text, cname, sig, params, ...) \
    static void SCRIPTCONCAT(icmd_, cname) params; \
    static bool SCRIPTCONCAT(icmdreg_, cname) = addcommand(text, commandthunk(SCRIPTCONCAT(icmd_, cname)), sig); \
    static void SCRIPTCONCAT(icmd_, cname) params { __VA_ARGS__; }
#define ICOMMAND(name, sig, params, ...) ICOMMANDS(#name, name, sig, params, __VA_ARGS__)

// Integer variables: VARFULL (C name, script name, flags, min, default, max,
// change handler or nullptr) and the short forms: P persistent, M map
// (override), H hexadecimal, F with a change handler body, R read-only.
#define VARFULL(cname, text, flags, minv, defv, maxv, handler) \
    int cname = registervar(text, minv, defv, maxv, &cname, handler, flags)
#define VARCHANGED(cname, text, flags, minv, defv, maxv, ...) \
    static void SCRIPTCONCAT(cname, _changed)(); \
    VARFULL(cname, text, flags, minv, defv, maxv, SCRIPTCONCAT(cname, _changed)); \
    static void SCRIPTCONCAT(cname, _changed)() { __VA_ARGS__; }
#define VAR(name, minv, defv, maxv) VARFULL(name, #name, 0, minv, defv, maxv, nullptr)
#define VARP(name, minv, defv, maxv) VARFULL(name, #name, identpersist, minv, defv, maxv, nullptr)
#define VARM(name, minv, defv, maxv) VARFULL(name, #name, identoverride, minv, defv, maxv, nullptr)
#define VARR(name, val) VARFULL(name, #name, identreadonly, val, val, val, nullptr)
#define HVAR(name, minv, defv, maxv) VARFULL(name, #name, identhex, minv, defv, maxv, nullptr)
#define HVARP(name, minv, defv, maxv) VARFULL(name, #name, identhex | identpersist, minv, defv, maxv, nullptr)
#define HVARM(name, minv, defv, maxv) VARFULL(name, #name, identhex | identoverride, minv, defv, maxv, nullptr)
#define VARF(name, minv, defv, maxv, ...) VARCHANGED(name, #name, 0, minv, defv, maxv, __VA_ARGS__)
#define VARFP(name, minv, defv, maxv, ...) VARCHANGED(name, #name, identpersist, minv, defv, maxv, __VA_ARGS__)
#define VARMF(name, minv, defv, maxv, ...) VARCHANGED(name, #name, identoverride, minv, defv, maxv, __VA_ARGS__)
#define HVARF(name, minv, defv, maxv, ...) VARCHANGED(name, #name, identhex, minv, defv, maxv, __VA_ARGS__)
#define HVARFP(name, minv, defv, maxv, ...) VARCHANGED(name, #name, identhex | identpersist, minv, defv, maxv, __VA_ARGS__)
#define HVARMF(name, minv, defv, maxv, ...) VARCHANGED(name, #name, identhex | identoverride, minv, defv, maxv, __VA_ARGS__)

// Float variables, the same family.
#define FVARFULL(cname, text, flags, minv, defv, maxv, handler) \
    float cname = registerfvar(text, minv, defv, maxv, &cname, handler, flags)
#define FVARCHANGED(cname, text, flags, minv, defv, maxv, ...) \
    static void SCRIPTCONCAT(cname, _changed)(); \
    FVARFULL(cname, text, flags, minv, defv, maxv, SCRIPTCONCAT(cname, _changed)); \
    static void SCRIPTCONCAT(cname, _changed)() { __VA_ARGS__; }
#define FVAR(name, minv, defv, maxv) FVARFULL(name, #name, 0, minv, defv, maxv, nullptr)
#define FVARP(name, minv, defv, maxv) FVARFULL(name, #name, identpersist, minv, defv, maxv, nullptr)
#define FVARM(name, minv, defv, maxv) FVARFULL(name, #name, identoverride, minv, defv, maxv, nullptr)
#define FVARR(name, val) FVARFULL(name, #name, identreadonly, val, val, val, nullptr)
#define FVARF(name, minv, defv, maxv, ...) FVARCHANGED(name, #name, 0, minv, defv, maxv, __VA_ARGS__)
#define FVARFP(name, minv, defv, maxv, ...) FVARCHANGED(name, #name, identpersist, minv, defv, maxv, __VA_ARGS__)
#define FVARMF(name, minv, defv, maxv, ...) FVARCHANGED(name, #name, identoverride, minv, defv, maxv, __VA_ARGS__)

// String variables: the storage is a char * owned by the variable.
#define SVARFULL(cname, text, flags, defv, handler) \
    char *cname = registersvar(text, defv, &cname, handler, flags)
#define SVARCHANGED(cname, text, flags, defv, ...) \
    static void SCRIPTCONCAT(cname, _changed)(); \
    SVARFULL(cname, text, flags, defv, SCRIPTCONCAT(cname, _changed)); \
    static void SCRIPTCONCAT(cname, _changed)() { __VA_ARGS__; }
#define SVAR(name, defv) SVARFULL(name, #name, 0, defv, nullptr)
#define SVARP(name, defv) SVARFULL(name, #name, identpersist, defv, nullptr)
#define SVARM(name, defv) SVARFULL(name, #name, identoverride, defv, nullptr)
#define SVARR(name, defv) SVARFULL(name, #name, identreadonly, defv, nullptr)
#define SVARF(name, defv, ...) SVARCHANGED(name, #name, 0, defv, __VA_ARGS__)
#define SVARFP(name, defv, ...) SVARCHANGED(name, #name, identpersist, defv, __VA_ARGS__)
#define SVARMF(name, defv, ...) SVARCHANGED(name, #name, identoverride, defv, __VA_ARGS__)

// ---------------------------------------------------------------------------
// Compiling

// A new code buffer (reference count 1, owned by the caller; release it with
// releasecode) holding the compiled text. Compile errors are reported and the
// code still runs.
codeword *compilecode(const char *text);
// Appends a header word 0, the compiled statements and an end word whose
// result type is the wanted valuetype (none for valany and above).
void compileinto(growarray<codeword> &code, const char *text, int wanted);

// Pieces of the syntax, shared with the list and configuration code.
// skipblanks passes blanks and "//" comments; parseword returns the end of a
// plain word; scanquoted (at the opening quote) returns a new text with the
// "^" escapes resolved and moves past the closing quote.
void skipblanks(const char *&p);
const char *parseword(const char *p);
char *scanquoted(const char *&p, int &len);
// True when the text can be written back inside "[" "]" unchanged, also
// through the UTF-8 writer of a configuration file.
bool isliteral(const char *text);

// ---------------------------------------------------------------------------
// Running

// Runs code up to its end word, into result (which it sets; the caller frees
// it). Returns the position after that end word. Nested runs stop at 255.
codeword *runcode(codeword *code, scriptvalue &result);
// A caller that runs the same code frame after frame points this at a flag
// of its own while the code runs: the recursion limit is then reported only
// while the flag is clear, and sets it. Null: reported every time.
extern bool *recursionlimitsaid;
// Skips code without running it, to the position after its end word.
codeword *skiptoend(codeword *code, scriptvalue &result);
// Compiles and runs a text; the whole result goes to the caller.
void runscriptvalue(const char *text, scriptvalue &result);
// The result as a new owned text, or null when there was none.
char *runscriptstr(const char *text);
// The result as an integer (valueint rules) or as a truth value.
int runscript(const char *text);
bool runscriptbool(const char *text);
bool runcodebool(codeword *code);
int runcodeint(codeword *code);

// Scripts from outside content (map and model settings, the aliases and
// sleep timers they leave) run on a budget of steps (runs of code: every
// alias call, loop body and nested run), so that a downloaded map cannot keep
// the program busy for ever; a spent budget stops that script with an error
// naming its source. A budget opened inside another is the same budget; one
// with a null source is none (for callers that budget only some runs). The
// user's own scripts have none, but a stop signal (SIGINT) ends the script
// running then instead of the program.
enum { outsidescriptsteps = 1 << 16 };
struct scriptbudget
{
    explicit scriptbudget(const char *source);
    ~scriptbudget();
    bool owner;

    scriptbudget(const scriptbudget &) = delete;
    scriptbudget &operator=(const scriptbudget &) = delete;
};
// True while the running script is being stopped (its budget spent, or
// interrupted): runs of code do nothing and loops end.
bool scriptstopping();

// Calls a command with values converted now by its signature (lookup: the
// command is read with "$", so N gives -1). The array needs room for one
// value per signature position; every value is freed afterwards.
void callcommand(ident *id, scriptvalue *args, int count, bool lookup);

// ---------------------------------------------------------------------------
// Aliases

// The number of arguments of the innermost alias call (read-only script variable).
extern int numargs;

// Assigns an alias by name, creating it when new; takes the value (freed when
// the name is a builtin or a number, which is reported).
void setalias(const char *name, scriptvalue &v);
// Replaces a non-argument alias's value; its flags become identflags.
void setaliasvalue(ident &id, scriptvalue &v);
// Replaces an argument's value for the running call.
void setargvalue(ident &id, scriptvalue &v);
// The identifier to write for a name (menus that store into a named one).
ident *writableident(const char *name);
// Push and pop of one alias's value with an entry the caller provides (a
// local of the pushing command); every push is matched by a pop.
void pushaliasvalue(ident &id, scriptvalue &v, savedvalue &entry);
void popaliasvalue(ident &id);

// ---------------------------------------------------------------------------
// Variables

// Scripts and menus: read-only, override and range rules, with messages.
void setvarchecked(ident &id, int v);
void setfvarchecked(ident &id, float v);
void setsvarchecked(ident &id, const char *v);
// Other code, by name: no read-only or permission checks; integers clamp
// silently when asked, floats always. Names of another kind are ignored.
void setvar(const char *name, int v, bool clamp = true);
void setfvar(const char *name, float v);
void setsvar(const char *name, const char *v);
// Undoes an override: the saved value comes back (aliases become empty).
void clearoverride(ident &id);

// Map variables set on behalf of other players: only variables flagged
// override and not read-only are changed (clamped silently); false otherwise.
bool setmapvar(const char *name, int v);
bool setmapfvar(const char *name, float v);
bool setmapsvar(const char *name, const char *v);

// ---------------------------------------------------------------------------
// Script files

// Runs a script file (zip members first, then the home and package folders);
// a UTF-8 byte-order mark is dropped. False, with "could not read" when
// report is set, for a missing, empty, unreadable or oversized file.
bool runscriptfile(const char *name, bool report = true);

// ---------------------------------------------------------------------------
// Lists: the one parser every subsystem splits script lists with

// Parses the element at the cursor: its content (without quotes or brackets)
// and its quoted form (as written); moves the cursor past it, the separators
// after it and one ";". False, cursor unmoved, at the end of the list or at a
// ")" or "]". The shorter forms drop the positions they don't return.
bool parselistitem(const char *&p, const char *&start, const char *&end, const char *&qstart, const char *&qend);
bool parselistitem(const char *&p, const char *&start, const char *&end);
bool parselistitem(const char *&p);
// Passes blanks, line breaks and "//" comments (not ";").
void skiplistseparators(const char *&p);
// Appends a new text holding each element's content, in order.
void explodelist(const char *text, growarray<char *> &elems);
// The number of elements.
int listlength(const char *text);
// The index of the first element whose content is exactly those len bytes;
// -1 when none.
int listincludes(const char *list, const char *text, int len);
// The content of element `index` as a new text; "" when there is none.
char *listelement(const char *list, int index);

// ---------------------------------------------------------------------------
// Sleep timers and configuration persistence

// Runs the due sleep timers; the main loop calls it once a frame.
void runsleeps();
// Removes pending timers: only those made in override mode (map scripts)
// when maponly, else all. The map reset calls it with true.
void clearsleep(bool maponly);
// Writes the configuration ("config.cfg" when the name is null or empty) to
// the home folder; a name that leaves it writes nothing.
void writecfg(const char *name);
// Exit: releases every alias's value and compiled code.
void clearaliases();

// Commands that write files or mount archives must not run from map or model
// settings (downloaded content): true, with an error naming the command, while
// such settings run.
bool refusedinmapsettings(const char *command);

// ---------------------------------------------------------------------------
// Hooks the layers above register (during static start-up, beside their state)

// The configuration file is written in this order; the owners of the named
// sections register a writer for theirs, the script engine writes the
// variables and aliases itself. An empty slot writes nothing.
enum configsection
{
    configclientinfo,   // the client's line: the player's name (the game)
    configcrosshairs,   // crosshair textures (the HUD)
    configbinds,        // key bindings, after the variables (the keys)
    configcompletions,  // command-line completions, after the aliases
    configsections
};
typedef void (*configwriter)(stream *f);
bool addconfigwriter(configsection section, configwriter writer);

// The key being handled, for commands with an "onrelease" argument: the hook
// queues the action (owned from then on) to run when the key goes up and
// returns the key's name, or returns null (the action freed) when no key is
// being handled. Without a hook every action is dropped.
typedef const char *(*releaseactionhook)(char *action);
bool setreleaseaction(releaseactionhook hook);
const char *addreleaseaction(char *action);
// Whether the key being handled was down already: its action runs again for
// a held key's repeat. The keys register the query; without one, false.
typedef bool (*keyrepeathook)();
bool setkeyrepeatquery(keyrepeathook hook);
bool keyrepeating();

// Edit permission and sharing of map variables (identoverride): `mayedit`
// says whether a map variable may change now (it reports why not), `changed`
// passes a changed one on to the other players. Without hooks every change
// is allowed and stays local.
struct mapvarhooks
{
    bool (*mayedit)();
    void (*changed)(ident *id);
};
bool setmapvarhooks(const mapvarhooks &hooks);
