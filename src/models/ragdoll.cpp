// Ragdoll descriptions (the rd commands and their set-up) and the
// simulation of ragdoll instances.
#include "models/ragdoll.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "game/players.h"
#include "models/skelmodel.h"
#include "physics/dynent.h"
#include "physics/physics.h"
#include "script/script.h"
#include "shell/clock.h"
#include "shell/sound.h"
#include "ui/console.h"
#include "world/octree.h"

// Simulates falling bodies by Verlet steps and holds the commands that describe them. The rd
// commands append to the description of the skeleton being loaded, and the set-up functions derive
// weights, inverse frames and friction pairs from it. Each frame enters through updateragdoll,
// which cuts the elapsed game time into steps; a step integrates, applies rotation friction,
// collides, then relaxes the limits repeatedly. Corrections gather as target positions in newpos,
// counted in weight, and a later pass moves each vertex to their mean and clears both for the next
// gatherer.
VAR(ragdolltimestepmin, 1, 5, 50);
VAR(ragdolltimestepmax, 1, 10, 50);
FVAR(ragdollrotfric, 0, 0.85f, 1);
FVAR(ragdollrotfricstop, 0, 0.1f, 1);
VAR(ragdollconstrain, 1, 5, 100);
FVAR(ragdollbodyfric, 0, 0.95f, 1);
FVAR(ragdollbodyfricscale, 0, 2, 10);
FVAR(ragdollwaterfric, 0, 0.85f, 1);
FVAR(ragdollgroundfric, 0, 0.8f, 1);
FVAR(ragdollairfric, 0, 0.996f, 1);
FVAR(ragdollunstick, 0, 10, 1000);
VAR(ragdollexpireoffset, 0, 1500, 30000);
VAR(ragdollwaterexpireoffset, 0, 3000, 30000);
FVAR(ragdolleyesmooth, 0, 0.5f, 1);
VAR(ragdolleyesmoothmillis, 1, 250, 10000);

namespace {

// Game sounds of a body entering and leaving liquids.
enum { soundsplashout = 27, soundsplashin = 28, soundlavain = 65 };

// Zero vectors stay zero: a degenerate triangle gives no direction.
vec3f safenormalized(const vec3f &v)
{
    float len = v.magnitude();
    return len > 0 ? v * (1 / len) : v;
}

// The frame (columns x, y, z) of a triangle with corners a, b, c.
mat3f triframe(const vec3f &a, const vec3f &b, const vec3f &c)
{
    // z stands on the plane of the triangle and y is z cross x, so y needs no normalizing. Corners
    // (0,0,0), (2,0,0), (0,3,0) give x (1,0,0), z (0,0,1), y (0,1,0).
    vec3f x = safenormalized(b - a), z = safenormalized(x.cross(c - a));
    return mat3f(x, z.cross(x), z);
}

// For a rotation the transpose is the inverse, which is what the callers want it for.
mat3f transposed(const mat3f &m)
{
    return mat3f(vec3f(m.a.x, m.b.x, m.c.x), vec3f(m.a.y, m.b.y, m.c.y), vec3f(m.a.z, m.b.z, m.c.z));
}

// The rotation that brings the second frame back to where rest puts it
// relative to the first: identity when f2 = f1 * rest.
mat3f deviation(const mat3f &f1, const mat3f &rest, const mat3f &f2)
{
    // The product is f1 * rest * inverse(f2), a rotation in world space, so the axis taken from it
    // can turn vertex positions directly.
    mat3f m;
    m.mul(f1, rest);
    return m.mul(m, transposed(f2));
}

bool isliquid(int mat) { return mat == matwater || mat == matlava; }

// The floor matters below zero: a bare cast would put -0.5 into cell 0 instead of cell -1.
int liquidat(const vec3f &p) { return materialat(ivec3(int(std::floor(p.x)), int(std::floor(p.y)), int(std::floor(p.z)))) & matvolume; }

// Whether a ragdoll vertex of that radius at pos, moving along dir, touches
// the world; collisionnormal then holds the wall's normal.
bool collidevert(const vec3f &pos, const vec3f &dir, float radius)
{
    // The vertex poses as a small bouncer so that the ordinary world collision can test it. The
    // cell box encloses the sphere: x 10.5 with radius 1 gives 9 to 12. Each call overwrites the
    // collision globals, so a caller must take the normal before testing another vertex.
    physobj o;
    o.kind = physbouncer;
    o.collidetype = collideellipse;
    o.pos = pos;
    o.radius = o.xradius = o.yradius = o.eyeheight = o.headroom = radius;
    ivec3 lo(int(pos.x - radius), int(pos.y - radius), int(pos.z - radius));
    ivec3 hi(int(pos.x + radius) + 1, int(pos.y + radius) + 1, int(pos.z + radius) + 1);
    collisionnormal = vec3f();
    collisioninside = 0;
    collisionhit = nullptr;
    return collideworld(o, dir, 0, lo, hi);
}

// A rotation-limit or friction turn of a pair of triangles: each turns about
// its own centroid, the lighter (by its moment about the axis) more.
void applyrotlimit(ragdolldata &r, const ragdollskel::tri &t1, const ragdollskel::tri &t2, float angle, const vec3f &axis)
{
    const ragdollskel::tri *t[2] = {&t1, &t2};
    vec3f centre[2];
    float moment[2];
    for(int k = 0; k < 2; k++)
    {
        centre[k] = vec3f();
        for(int v : t[k]->vert) centre[k] += r.verts[v].pos;
        centre[k] = centre[k] * (1.0f / 3);
        moment[k] = 0;
        // With a unit axis this sums the vertices' distances from the line through the centroid.
        for(int v : t[k]->vert) moment[k] += axis.cross(r.verts[v].pos - centre[k]).magnitude();
    }
    // The small term keeps the division finite when every vertex lies on its axis.
    float total = moment[0] + moment[1] + 1e-9f;
    // The two turns differ by exactly angle. Moments 1 and 3 with angle 0.4 give 0.3 and -0.1, so
    // the triangle with the smaller moment takes the larger share.
    float turn[2] = {angle * moment[1] / total, -angle * moment[0] / total};
    for(int k = 0; k < 2; k++)
    {
        mat3f rot;
        rot.rotationabout(turn[k], axis);
        for(int v : t[k]->vert)
        {
            ragdolldata::vert &rv = r.verts[v];
            // Only targets are written and pos stays as it was, so pairs sharing a vertex do not
            // depend on the order in which they are handled.
            rv.newpos += centre[k] + rot.transform(rv.pos - centre[k]);
            rv.weight++;
        }
    }
}

void calcrotfriction(ragdolldata &r)
{
    // Must run before the vertices move: applyrotfriction then measures just the turn made within
    // this step. It reads the frames as the last calctris left them.
    for(ragdollskel::rotfriction &f : r.skel->rotfrictions) f.middle.mul(transposed(r.tris[f.tri[0]]), r.tris[f.tri[1]]);
}

void applyrotfriction(ragdolldata &r, float ts)
{
    // Integration has moved the vertices since the frames were last built.
    r.calctris();
    // ragdollrotfricstop counts turns per second: 0.1 over a step of 0.01 s gives about 0.0063
    // radians.
    float stopangle = ts * 2 * float(M_PI) * ragdollrotfricstop;
    // The friction is given per ragdolltimestepmin, so a 10 ms step with a minimum of 5 keeps 0.85
    // squared, about 0.72 of the turn.
    float keep = std::pow(ragdollrotfric, ts * 1000 / ragdolltimestepmin);
    for(const ragdollskel::rotfriction &f : r.skel->rotfrictions)
    {
        mat3f d = deviation(r.tris[f.tri[0]], f.middle, r.tris[f.tri[1]]);
        float angle;
        vec3f axis;
        if(!d.toangleaxis(d.a.x + d.b.y + d.c.z, angle, axis)) continue;
        // The negative angle turns the pair back toward its relation at the start of the step. A
        // fast turn loses the fraction 1 - keep; one below stopangle is undone whole, which lets
        // slow twisting come to rest.
        applyrotlimit(r, r.skel->tris[f.tri[0]], r.skel->tris[f.tri[1]], angle >= stopangle ? -(1 - keep) * angle : -angle, axis);
    }
    for(int i = 0; i < r.skel->verts.length; i++)
    {
        ragdolldata::vert &v = r.verts[i];
        if(!v.weight) continue;
        // Written without a collision test, because the collision pass of stepragdoll follows
        // directly.
        v.pos = v.newpos * (1 / v.weight);
        v.newpos = vec3f();
        v.weight = 0;
    }
}

// Moves every vertex with targets to their mean, unless the world is in the
// way: then it stays, and a velocity into the wall is turned back.
void applyconstraints(ragdolldata &r)
{
    for(int i = 0; i < r.skel->verts.length; i++)
    {
        ragdolldata::vert &v = r.verts[i];
        if(!v.weight) continue;
        vec3f target = v.newpos * (1 / v.weight);
        if(collidevert(target, target - v.pos, r.skel->verts[i].radius))
        {
            v.collided = true;
            // Velocity is implied by pos - oldpos, so moving oldpos is how it is reflected. A
            // velocity (1,0,-2) against a floor normal (0,0,1) has d = -2 and becomes (1,0,2).
            vec3f vel = target - v.oldpos, n = collisionnormal;
            float d = vel.dot(n);
            if(d < 0) v.oldpos = v.pos - (vel - n * (2 * d));
        }
        else v.pos = target;
        // Cleared whether or not the vertex moved; leftovers would pull on the next round of
        // targets.
        v.newpos = vec3f();
        v.weight = 0;
    }
}

void constraindist(ragdolldata &r)
{
    for(const ragdollskel::distlimit &l : r.skel->distlimits)
    {
        ragdolldata::vert &a = r.verts[l.vert[0]], &b = r.verts[l.vert[1]];
        vec3f dir = b.pos - a.pos;
        // Limits are in the description's units, hence the division by scale.
        float dist = dir.magnitude() / r.scale;
        if(dist >= l.mindist && dist <= l.maxdist) continue;
        float half = (dist < l.mindist ? l.mindist : l.maxdist) / 2;
        // Each end is put half the allowed distance from the midpoint. At scale 1, a distance of 6
        // with a maximum of 4 gives an offset of length 2. Coinciding vertices have no direction,
        // so they are parted along z.
        vec3f offset = dist > 0.0001f ? dir * (half / dist) : vec3f(0, 0, half * r.scale);
        vec3f mid = (a.pos + b.pos) * 0.5f;
        a.newpos += mid - offset;
        a.weight++;
        b.newpos += mid + offset;
        b.weight++;
    }
}

void constrainrot(ragdolldata &r)
{
    for(const ragdollskel::rotlimit &l : r.skel->rotlimits)
    {
        // Relies on frames that match the positions, so calctris must come after the last move.
        mat3f d = deviation(r.tris[l.tri[0]], l.middle, r.tris[l.tri[1]]);
        float angle;
        vec3f axis;
        if(!d.toangleaxis(d.a.x + d.b.y + d.c.z, angle, axis) || angle <= l.maxangle) continue;
        // Aims at 0.001 radians past maxangle: with a limit of 0.5 and an angle of 0.8 the turn is
        // -0.299.
        applyrotlimit(r, r.skel->tris[l.tri[0]], r.skel->tris[l.tri[1]], l.maxangle - angle + 0.001f, axis);
    }
}

// Vertices that started inside geometry are pulled toward the free ones
// until a pass finds none stuck.
void unstick(ragdolldata &r, float dist)
{
    vec3f mean;
    int free = 0;
    for(int i = 0; i < r.skel->verts.length; i++)
    {
        ragdolldata::vert &v = r.verts[i];
        if(v.stuck && !collidevert(v.pos, vec3f(), r.skel->verts[i].radius)) v.stuck = false;
        if(v.stuck) continue;
        mean += v.pos;
        free++;
    }
    // With unsticks at 0 stepragdoll asks for no further pass. That happens when none is stuck,
    // and also when none is free, as there is then no mean to pull toward.
    r.unsticks = 0;
    if(!free || free == r.skel->verts.length) return;
    mean = mean * (1.0f / free);
    for(int i = 0; i < r.skel->verts.length; i++)
    {
        ragdolldata::vert &v = r.verts[i];
        if(!v.stuck) continue;
        vec3f dir = mean - v.pos;
        float len = dir.magnitude();
        vec3f move = len <= 0.000001f ? dir : dir * (dist / len);
        // Position and old position move together, so the pull adds no velocity.
        v.pos += move;
        v.oldpos += move;
        r.unsticks++;
    }
}

bool islocal(const dynent *d) { return d == game::localgameplayer; }

} // namespace

// ---------------------------------------------------------------------------
// Descriptions

bool ragdollskel::tri::shares(const tri &t) const
{
    for(int a : vert)
        for(int b : t.vert)
            if(a == b) return true;
    return false;
}

// Set-up and stepping index by these numbers without checking, so a description must pass here
// first. A negative eye or joint vertex means none and passes; triangles and limits must name real
// entries.
bool ragdollskel::valid(int numbones) const
{
    auto isvert = [&](int v) { return v >= 0 && v < verts.length; };
    auto istri = [&](int t) { return t >= 0 && t < tris.length; };
    if(eye >= verts.length) return false;
    for(const tri &t : tris)
        for(int v : t.vert)
            if(!isvert(v)) return false;
    for(const distlimit &l : distlimits)
        if(!isvert(l.vert[0]) || !isvert(l.vert[1])) return false;
    for(const rotlimit &l : rotlimits)
        if(!istri(l.tri[0]) || !istri(l.tri[1])) return false;
    for(const joint &j : joints)
    {
        if(j.bone < 0 || j.bone >= numbones || !istri(j.tri)) return false;
        for(int v : j.vert)
            if(v >= verts.length) return false;
    }
    return true;
}

void setupragdollskel(ragdollskel &skel)
{
    // The weights serve as use counters below and become reciprocals at the end, so they must
    // start from zero even when set-up is repeated.
    for(ragdollskel::vert &v : skel.verts) v.weight = 0;
    for(ragdollskel::joint &j : skel.joints)
    {
        j.weight = 0;
        vec3f sum;
        for(int v : j.vert)
        {
            if(v < 0) continue;
            j.weight++;
            skel.verts[v].weight++;
            sum += skel.verts[v].pos;
        }
        // A joint without vertices keeps weight 0, which puts its origin at zero instead of
        // dividing by zero.
        if(j.weight) j.weight = 1 / j.weight;
        const ragdollskel::tri &t = skel.tris[j.tri];
        mat3x4f frame(triframe(skel.verts[t.vert[0]].pos, skel.verts[t.vert[1]].pos, skel.verts[t.vert[2]].pos), sum * j.weight);
        // Inverts the frame once here. Multiplying a current jointframe by it gives the movement
        // from the described pose to the present one.
        j.orient.invertmul(frame, mat3x4f());
    }
    for(ragdollskel::vert &v : skel.verts)
        if(v.weight) v.weight = 1 / v.weight;
    skel.reljoints.shrink(0);
}

// Starting k after i lists each pair once: three triangles around one vertex give (0,1), (0,2) and
// (1,2). The middle rotation is left for calcrotfriction to fill at each step.
void setuprotfrictions(ragdollskel &skel)
{
    skel.rotfrictions.shrink(0);
    for(int i = 0; i < skel.tris.length; i++)
        for(int k = i + 1; k < skel.tris.length; k++)
            if(skel.tris[i].shares(skel.tris[k]))
            {
                ragdollskel::rotfriction &f = skel.rotfrictions.add();
                f.tri[0] = i;
                f.tri[1] = k;
            }
}

namespace {

// The skeleton of the skeletal model being loaded, with its description made
// on first use; null (with the message) when no skeletal model loads, and
// null once the description is set up.
skeleton *loadingskeleton()
{
    if(!loadingmodel)
    {
        conprintf(conmsgerror, "not loading a model");
        return nullptr;
    }
    if(!loadingmodel->skeletal())
    {
        conprintf(conmsgerror, "not loading a skeletal model");
        return nullptr;
    }
    animmodel *m = static_cast<animmodel *>(loadingmodel);
    // The commands apply to the part added last, so they must run after that part has its meshes.
    if(m->parts.empty() || !m->parts.last()->meshes || !m->parts.last()->meshes->hasskeleton()) return nullptr;
    skeleton *s = static_cast<skelmodel::skelmeshgroup *>(m->parts.last()->meshes)->skel;
    if(!s) return nullptr;
    if(!s->ragdoll) s->ragdoll = new ragdollskel;
    // Once loaded is set the rd commands change nothing, since instances size their arrays by
    // these lists.
    return s->ragdoll->loaded ? nullptr : s;
}

void rdvert(float *x, float *y, float *z, float *radius)
{
    if(skeleton *s = loadingskeleton())
    {
        ragdollskel::vert &v = s->ragdoll->verts.add();
        v.pos = vec3f(*x, *y, *z);
        // Keeps the rule that a radius is above 0.
        v.radius = *radius > 0 ? *radius : 1;
    }
}

void rdeye(int *v)
{
    if(skeleton *s = loadingskeleton()) s->ragdoll->eye = *v;
}

void rdtri(int *v1, int *v2, int *v3)
{
    if(skeleton *s = loadingskeleton()) s->ragdoll->tris.add(ragdollskel::tri{{*v1, *v2, *v3}});
}

void rdjoint(int *bone, int *tri, int *v1, int *v2, int *v3)
{
    skeleton *s = loadingskeleton();
    // A bone outside the skeleton drops the joint here without a message; its triangle and
    // vertices are left for valid to check.
    if(!s || *bone < 0 || *bone >= s->bonecount) return;
    ragdollskel::joint &j = s->ragdoll->joints.add();
    j.bone = *bone;
    j.tri = *tri;
    // An omitted vertex arrives as the smallest int: none.
    j.vert[0] = *v1;
    j.vert[1] = *v2;
    j.vert[2] = *v3;
}

void rdlimitdist(int *v1, int *v2, float *mindist, float *maxdist)
{
    // A maximum below the minimum is raised to it: 5 and 3 become 5 and 5.
    if(skeleton *s = loadingskeleton())
        s->ragdoll->distlimits.add(ragdollskel::distlimit{{*v1, *v2}, *mindist, std::max(*mindist, *maxdist)});
}

void rdlimitrot(int *t1, int *t2, float *maxangle, float *qx, float *qy, float *qz, float *qw)
{
    if(skeleton *s = loadingskeleton())
    {
        ragdollskel::rotlimit &l = s->ragdoll->rotlimits.add();
        l.tri[0] = *t1;
        l.tri[1] = *t2;
        // Scripts give degrees: 90 becomes about 1.571 radians.
        l.maxangle = *maxangle * float(M_PI / 180);
        l.middle.fromquat(quatf(*qx, *qy, *qz, *qw));
    }
}

void rdanimjoints(int *on)
{
    if(skeleton *s = loadingskeleton()) s->ragdoll->animjoints = *on != 0;
}

} // namespace

COMMAND(rdvert, "ffff");
COMMAND(rdeye, "i");
COMMAND(rdtri, "iii");
COMMAND(rdjoint, "iibbb");
COMMAND(rdlimitdist, "iiff");
COMMAND(rdlimitrot, "iifffff");
COMMAND(rdanimjoints, "i");

// ---------------------------------------------------------------------------
// Instances

ragdolldata::ragdolldata(ragdollskel *skel, float scale)
    : skel(skel), millis(gamemillis), lastmove(gamemillis), scale(scale)
{
    // Instances differ in the phase of their bobbing in liquids.
    phase = uint(uintptr_t(this) >> 4) * 1103515245u + 12345u;
    // The arrays are sized here once, so the description must outlive the instance and its lists
    // must not grow meanwhile.
    verts = new vert[skel->verts.length > 0 ? skel->verts.length : 1];
    tris = new mat3f[skel->tris.length > 0 ? skel->tris.length : 1];
    // Stays null unless the description asks for animated joints; calcanimjoint tests for that.
    if(skel->animjoints && skel->joints.length) animjoints = new mat3x4f[skel->joints.length];
    if(skel->reljoints.length) reljoints = new dualquatf[skel->reljoints.length];
}

ragdolldata::~ragdolldata()
{
    delete[] verts;
    delete[] tris;
    delete[] animjoints;
    delete[] reljoints;
}

void ragdolldata::calctris()
{
    for(int i = 0; i < skel->tris.length; i++)
    {
        const ragdollskel::tri &t = skel->tris[i];
        tris[i] = triframe(verts[t.vert[0]].pos, verts[t.vert[1]].pos, verts[t.vert[2]].pos);
    }
}

void ragdolldata::calcbounds()
{
    // The radius reaches the farthest vertex position and leaves out the vertices' own radii.
    center = vec3f();
    for(int i = 0; i < skel->verts.length; i++) center += verts[i].pos;
    if(skel->verts.length) center = center * (1.0f / skel->verts.length);
    radius = 0;
    for(int i = 0; i < skel->verts.length; i++) radius = std::max(radius, verts[i].pos.dist(center));
}

mat3x4f ragdolldata::jointframe(int i) const
{
    // Built like the frame in setupragdollskel but from the current positions. It reads the
    // vertices and not tris, so it holds even before calctris has run.
    const ragdollskel::joint &j = skel->joints[i];
    const ragdollskel::tri &t = skel->tris[j.tri];
    vec3f sum;
    for(int v : j.vert)
        if(v >= 0) sum += verts[v].pos;
    return mat3x4f(triframe(verts[t.vert[0]].pos, verts[t.vert[1]].pos, verts[t.vert[2]].pos), sum * j.weight);
}

void ragdolldata::calcanimjoint(int i, const mat3x4f &m)
{
    if(animjoints) animjoints[i].invertmul(jointframe(i), m);
}

ragdolldata *initragdolldata(ragdollskel *skel, float scale) { return new ragdolldata(skel, scale); }

void deleteragdolldata(ragdolldata *d) { delete d; }

void cleanragdoll(dynent *d)
{
    deleteragdolldata(d->ragdoll);
    d->ragdoll = nullptr;
}

void stepragdoll(ragdolldata *r, dynent *d, float ts)
{
    // After its deadline the body is frozen; collidemillis 0 means that no deadline is running.
    if(r->collidemillis && gamemillis > r->collidemillis) return;
    const ragdollskel &skel = *r->skel;
    int numverts = skel.verts.length;

    // Into and out of liquids.
    int mat = liquidat(r->center + vec3f(0, 0, r->radius / 2));
    bool inliquid = isliquid(mat);
    const vec3f *loc = islocal(d) ? nullptr : &d->pos;
    if(!d->inliquid && inliquid)
    {
        if(d->kind != physmovable) playsound(mat == matlava ? soundlavain : soundsplashin, loc);
    }
    else if(d->inliquid && !inliquid)
    {
        // Entry is tested half a radius above the centre, but leaving needs the centre itself to
        // be out. The gap between the two points keeps a body bobbing at the surface from
        // splashing again and again.
        mat = liquidat(r->center);
        inliquid = isliquid(mat);
        if(!inliquid && d->kind != physmovable && d->inliquid != matlava) playsound(soundsplashout, loc);
    }
    // Keeps the material and not just a flag, so that leaving can tell lava from water.
    d->inliquid = inliquid ? mat : 0;

    calcrotfriction(*r);

    // Verlet integration with gravity and friction per ragdolltimestepmin.
    float tsfactor = r->timestep ? ts / r->timestep : 1;
    // The more vertices collided in the previous step, the nearer this comes to ragdollbodyfric.
    // With the defaults, 3 collisions among 12 vertices give a share of 0.5 and a factor of 0.973.
    float airfric = ragdollairfric + (ragdollbodyfric - ragdollairfric) *
                                         std::min(1.0f, numverts ? r->collisions * ragdollbodyfricscale / numverts : 0.0f);
    r->collisions = 0;
    float steps = ts * 1000 / ragdolltimestepmin;
    uint seed = r->phase;
    for(int i = 0; i < numverts; i++, seed += 1103515245u)
    {
        ragdolldata::vert &v = r->verts[i];
        vec3f move = v.pos - v.oldpos;
        // Gravity as a displacement: 0.02 units for a step of 0.01 s.
        move.z -= 200 * ts * ts;
        float liquidfric = 1;
        if(inliquid)
        {
            move.z += 0.25f * ts * std::sin(float((seed >> 16) % 360) * float(M_PI / 180) + gamemillis * 0.0001f * float(M_PI));
            liquidfric = ragdollwaterfric;
        }
        // tsfactor rescales the last displacement to the new step length: after a 10 ms step, a 5
        // ms step carries half of it.
        float k = std::pow((v.collided ? ragdollgroundfric : airfric) * liquidfric, steps) * tsfactor;
        v.oldpos = v.pos;
        v.pos += move * k;
    }

    applyrotfriction(*r, ts);

    for(int i = 0; i < numverts; i++)
    {
        ragdolldata::vert &v = r->verts[i];
        // The bottom of the world acts as a floor, and equal positions stop the vertex there.
        if(v.pos.z < 0)
        {
            v.pos.z = 0;
            v.oldpos = vec3f(v.pos.x, v.pos.y, 0);
            r->collisions++;
        }
        vec3f dir = v.pos - v.oldpos;
        v.collided = collidevert(v.pos, dir, skel.verts[i].radius);
        if(v.collided)
        {
            vec3f n = collisionnormal;
            // The vertex returns to where it was, and oldpos is placed so that the next step reads
            // the reflected movement.
            v.pos = v.oldpos;
            v.oldpos -= dir - n * (2 * dir.dot(n));
            r->collisions++;
        }
    }

    if(r->unsticks && ragdollunstick) unstick(*r, ragdollunstick * ts);
    r->timestep = ts;

    // The first contact sets the deadline and later ones do not postpone it: contact at 10000
    // freezes the body after 11500 by default. One step free of contact leaves it standing; a
    // second in a row cancels it.
    if(r->collisions)
    {
        r->floating = 0;
        if(!r->collidemillis) r->collidemillis = gamemillis + (inliquid ? ragdollwaterexpireoffset : ragdollexpireoffset);
    }
    else if(++r->floating > 1 && gamemillis < r->collidemillis) r->collidemillis = 0;

    // Meeting one limit can break another, so the passes repeat. Each gathering must be applied
    // before the next, and constrainrot needs frames rebuilt after the distance pass.
    for(int k = 0; k < ragdollconstrain; k++)
    {
        constraindist(*r);
        applyconstraints(*r);
        r->calctris();
        constrainrot(*r);
        applyconstraints(*r);
    }
    // The next step's calcrotfriction starts from these frames, and its liquid test from these
    // bounds.
    r->calctris();
    r->calcbounds();
}

void updateragdoll(dynent *d)
{
    ragdolldata *r = d->ragdoll;
    if(!framestep || !r) return;
    if(!r->collidemillis || gamemillis < r->collidemillis)
    {
        // Time left over is carried on, as lastmove advances by the steps taken. With the
        // defaults, 23 ms run as 10 and 10 with 3 kept, while 7 ms run as one step of 7.
        if(gamemillis - r->lastmove >= ragdolltimestepmin)
            do
            {
                int step = std::min(ragdolltimestepmax, gamemillis - r->lastmove);
                stepragdoll(r, d, step / 1000.0f);
                r->lastmove += step;
            } while(gamemillis - r->lastmove >= ragdolltimestepmax);
    }
    vec3f eye = r->skel->eye >= 0 ? r->verts[r->skel->eye].pos : r->center;
    // Smoothing independent of the frame rate: with the defaults half of the gap to the eye
    // remains after 250 ms, however many frames that took. It goes on after the body is frozen.
    float k = std::pow(ragdolleyesmooth, float(framestep) / ragdolleyesmoothmillis);
    d->pos = (eye + r->offset) * (1 - k) + d->pos * k;
}
