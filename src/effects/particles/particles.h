// Particles: the record every short-lived effect is made of, and the fixed
// table of 24 renderers that hold them. The game names a renderer by its
// index in `particlerenderers`, so the order of the table is an interface.
#pragma once

#include "shared/containers.h"
#include "shared/vec.h"

struct gltexture;
struct physobj;

// Particle renderers by number, as the game uses them.
enum
{
    partblood = 0, partstreak1 = 1, partsmoke = 2, partsteam = 3, partflame = 4, partfireball1 = 5,
    partfireball2 = 6, partfireball3 = 7, partstreak = 8, partlightning = 9, partexplosion = 10,
    partexplosionblue = 11, partsparks = 12, partglow = 13, partsnow = 14, partmuzzleflash1 = 15,
    partmuzzleflash2 = 16, partmuzzleflash3 = 17, parthudicon = 18, parthudicongrey = 19, parttext = 20,
    partmeter = 21, partmetervs = 22, partlensflare = 23, partrenderercount = 24
};

// One particle, plain data. d is the distance moved in 5000 ms (or the end
// point of tapes and lightning); gravity 0 does not move, otherwise the
// particle falls by age² / (10000 x gravity); fade is the life in ms (5 or
// less: one pass at full blend, -1 dead); flags bit 7 asks for new vertices,
// bits 0..6 hold random bits (icons: the cell; text: bit 0 owns its text).
struct particle
{
    vec3f o, d;
    int gravity, fade, millis;
    uchar color[3];
    uchar flags;
    float size;
    union
    {
        const physobj *owner;   // tracked renderers: whose muzzle it follows
        const char *text;       // text renderer
        float collideheight;    // renderers with a collide value
        float growth;           // fireballs: maximum size minus start size
        uchar meter[4];         // meters: second colour and progress 0..100
    };
};

// Kinds (bits 0..7 of a renderer's type) and flag bits above them.
enum
{
    partkindpart = 0, partkindtape, partkindtrail, partkindtext, partkindtextup, partkindmeter, partkindmetervs,
    partkindfireball, partkindlightning, partkindflare,

    partmodulate = 0x100, partrandomcell = 0x200, partalphablend = 0x400, parttracked = 0x800,
    partglareflag = 0x1000, partsoft = 0x2000, partrotated = 0x10000, partfew = 0x40000, particoncell = 0x80000,
    partuntextured = 0x100000, partownshader = 0x200000,
};

// The base of every renderer. collide: 0 particles pass the ground, above
// 0 they leave a decal of that type when they land, below 0 they vanish.
struct partrenderer
{
    gltexture *tex = nullptr;
    const char *texname;
    int texclamp, type, collide;
    char info[260];

    partrenderer(const char *texname, int texclamp, int type, int collide = 0)
        : texname(texname), texclamp(texclamp), type(type), collide(collide)
    {
        info[0] = '\0';
    }
    virtual ~partrenderer() = default;
    partrenderer(const partrenderer &) = delete;
    partrenderer &operator=(const partrenderer &) = delete;

    virtual void setup(int limit) { (void)limit; }
    virtual void clear() = 0;
    virtual void clearowned(const physobj *owner) { (void)owner; }
    virtual particle *addparticle(const vec3f &o, const vec3f &d, int fade, int colour, float size, int gravity) = 0;
    virtual void update() {}
    virtual void draw() = 0;
    virtual bool hasparticles() = 0;
    virtual int countparticles() = 0;
    virtual void releasegl() {}
    // Grows a box (and the longest fade) by what a particle would cover.
    virtual void growbounds(vec3f &bbmin, vec3f &bbmax, int &maxfade, const vec3f &o, const vec3f &d, int fade,
                            float size, int gravity)
    {
        (void)bbmin, (void)bbmax, (void)maxfade, (void)o, (void)d, (void)fade, (void)size, (void)gravity;
    }

    int kind() const { return type & 0xff; }
    // The texture, loaded on first use (null for untextured renderers).
    void bindtexture();
    // Writes the debug description into info.
    void describerenderer();
};

// A renderer that keeps its particles in a list of pooled nodes.
struct particlenode
{
    particle p;
    particlenode *next;
};
struct listrenderer : partrenderer
{
    particlenode *list = nullptr;
    // Live particles and the most kept; a full list reuses its oldest node.
    int count = 0, limit = 0;

    using partrenderer::partrenderer;
    void setup(int limit) override;
    void clear() override;
    void clearowned(const physobj *owner) override;
    particle *addparticle(const vec3f &o, const vec3f &d, int fade, int colour, float size, int gravity) override;
    void draw() override;
    bool hasparticles() override { return list != nullptr; }
    int countparticles() override { return count; }

    virtual void freeparticle(particle &p) { (void)p; }
    virtual void begindraw() = 0;
    virtual void enddraw() = 0;
    virtual void drawparticle(particle &p, const vec3f &o, const vec3f &d, int blend, int age) = 0;
};

extern partrenderer *particlerenderers[partrenderercount];

// Particle limits of the vertex-array renderers and of the `few` ones; added
// to the creation time of new particles (emitters measuring their reach).
extern int maxparticles, fewparticles, particleemitoffset;

// Where a particle is now: blend 0..255, age in ms, current start point and
// end point or velocity. step: this pass moves particles (ground contact is
// handled only then).
void stepparticle(partrenderer *r, particle &p, int &blend, int &age, vec3f &o, vec3f &d, bool step);

// The game's hook for particles that follow a muzzle: moves the start and
// end point to where the owner's gun is and aims.
typedef void (*particlepathhook)(const physobj *owner, vec3f &from, vec3f &to);
bool setparticlepathhook(particlepathhook hook);

// Start-up and limit changes: every renderer set up anew (particles lost).
void initparticles();
// World reset: every renderer empty.
void clearparticles();
// GL reset: every renderer's GL objects go.
void cleanupparticles();
// Drops the particles that follow owner (null: all that follow anyone).
void removetrackedparticles(const physobj *owner);

// ---------------------------------------------------------------------------
// Making particles (the game, the modes, the emitters)

// The box and longest fade an emitter's particles reach, grown while it is
// measured (`seedingemitter` set: the functions add nothing then).
struct particlebounds
{
    vec3f bbmin, bbmax;
    int maxfade = -1;
    // The fireball growth of the entity measured (its second attribute).
    float growth = 0;
};
extern particlebounds *seedingemitter;
// Particles added since the emitters' report last reset it.
extern int newparticlecount;
// An emission step of the emitters is due this frame.
extern bool canemit;
// Returned when no particle was made; its fields may be written freely.
extern particle dummyparticle;

extern int maxparticledistance, maxtrail, particletext, maxparticletextdistance;

// Whether particles may be added now (no extra drawing pass, no shadow map,
// window shown).
bool particlesallowed();
// Whether regular particles (trails, puffs) may be emitted now: outside
// reflection and refraction passes, on an emission step or while emitters
// replay missed time.
bool canemitparticles();
// A particle from `from` to `to` (colour 0xRRGGBB); `dummyparticle` when
// none was added.
particle *newparticle(const vec3f &from, const vec3f &to, int fade, int type, int colour, float size, int gravity = 0);
// As newparticle with gravity 0, following owner's muzzle (tracked
// renderers).
particle *newtrackedparticle(const vec3f &from, const vec3f &to, int fade, int type, int colour, float size,
                             const physobj *owner);
// A burst of `num` particles travelling out of p to random points within
// radius (in 5000 ms); nothing when the camera is too far away.
void particlesplash(int type, int colour, int radius, int num, int fade, const vec3f &p, float size, int gravity);
// Particles at random points of a square of that half-width around centre
// that rise and fade; only when emission is due.
void regularsplash(int type, const vec3f &centre, float radius, float height, int colour, int density, float scale,
                   float speed, float fade, int gravity);
// A little flame at p.
void smallflame(const vec3f &p, int colour);
// A fireball at p growing to maxsize; fade -1: (maxsize - size) x 20 ms.
void particlefireball(const vec3f &p, float maxsize, int type, int fade, int colour, float size);
// A progress bar (0..1) at p for this frame (renderers 21, 22); colour2 is
// the empty part's colour of the "metervs" kind.
void particlemeter(const vec3f &p, float progress, int type, int colour, int colour2);
// An item icon (cell of the HUD atlas at x, y) rising from p and fading over
// 2000 ms (renderers 18, 19).
void particleicon(const vec3f &p, int cellx, int celly, int type);
// A text that rises from pos and fades over `fade` ms (colour 0xRRGGBB,
// size, gravity: negative rises); the particle keeps its own copy.
void particletextcopy(const vec3f &pos, const char *text, int fade, int colour, float size, int gravity);
// A text at pos for this frame only (colour 0xRRGGBB); the caller's text
// must live until the frame is drawn.
void particletextframe(const vec3f &pos, const char *text, int colour);
// A smoke trail between two points.
void smoketrail(const vec3f &from, const vec3f &to);

// ---------------------------------------------------------------------------
// Drawing

extern int particleglare, debugparticles, outlinemeters;
// The pass being drawn advances particles (set by renderparticles).
extern bool particlestep;
// Every renderer updated and drawn in table order; step: the main view
// (particles advance, land and die), else an extra view that only shows them.
void renderparticles(bool step);
// Finds the pass's shaders "particle" and "particlenotexture" (start-up).
void lookupparticleshaders();
// The renderers' descriptions over the HUD (`debugparticles`).
void drawparticledebug();
// The descriptions of every renderer rebuilt.
void describerenderers();
