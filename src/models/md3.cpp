// The MD3 reader and the default part.
#include "models/md3.h"

#include <cmath>
#include <cstring>

#include "gl/texture.h"
#include "models/modelfile.h"
#include "shared/files.h"
#include "ui/console.h"

namespace {

// Decodes an MD3 file held in memory into meshes and per-frame tags. Creating a mesh group runs
// load, which reads the file and hands its bytes to parse; parse checks the header, then each
// surface, then the tags. A refusal can come after some meshes have already joined the group, so a
// group whose parse returned false is incomplete, and newmeshes deletes it. Positions, normals and
// tags are all mirrored in y and have to stay consistent with each other.
enum
{
    md3headersize = 108, md3surfacesize = 108, md3tagsize = 112, md3namesize = 64,
    // The format's own frame limit; triangle indices are 16 bits wide.
    md3maxframes = 1024, md3maxverts = 65536
};

// Header and surface header fields by byte offset.
enum { hversion = 4, hnumframes = 76, hnumtags = 80, hnumsurfaces = 84, hofstags = 96, hofssurfaces = 100 };
// The data offsets among these count from the start of their own surface, whereas the tag and
// surface offsets of the file header count from the start of the file.
enum { snumverts = 80, snumtris = 84, sofstris = 88, sofsst = 96, sofsxyz = 100, sofsend = 104 };

// Returns false so that a check can report and leave in one statement. Only the pointer is stored,
// so reason must outlive the call, as a string literal does.
bool refuse(const char **why, const char *reason)
{
    if(why) *why = reason;
    return false;
}

// A name of up to 64 bytes, not necessarily terminated.
char *copyname(const unsigned char *p)
{
    const void *zero = memchr(p, 0, md3namesize);
    size_t len = zero ? size_t(static_cast<const unsigned char *>(zero) - p) : size_t(md3namesize);
    return dupstringn(reinterpret_cast<const char *>(p), len);
}

} // namespace

vec3f md3normal(ushort packed)
{
    // Each byte spans a full turn in 255 steps: a is the angle from the z axis, b the angle around
    // it. Packed 0 gives (0, 0, 1); packed 64 gives a of about 1.58 and a normal close to (1, 0,
    // 0). The y term is negated to match the mirrored positions.
    float a = float((packed & 255) * 2 * M_PI / 255), b = float((packed >> 8) * 2 * M_PI / 255);
    return vec3f(std::cos(b) * std::sin(a), -(std::sin(b) * std::sin(a)), std::cos(a));
}

bool md3::md3meshgroup::parse(const unsigned char *data, size_t size, const char **why)
{
    modelbytes f(data, size);
    // The size test must stay first: the magic and version are read only once the header is known
    // to be there.
    if(!f.holds(0, 1, md3headersize) || memcmp(data, "IDP3", 4) || f.s32(hversion) != 15)
        return refuse(why, "md3: corrupted header");
    int numframes = f.s32(hnumframes), numtags = f.s32(hnumtags), numsurfaces = f.s32(hnumsurfaces);
    int64_t ofstags = f.s32(hofstags), start = f.s32(hofssurfaces);
    if(numframes < 1 || numframes > md3maxframes) return refuse(why, "frame count out of range");
    if(numtags < 0 || !f.holds(ofstags, int64_t(numtags) * numframes, md3tagsize)) return refuse(why, "tags outside the file");
    // Every surface needs a 108-byte header, so a file of 1,080 bytes may announce at most 10.
    if(numsurfaces < 0 || numsurfaces > int64_t(size / md3surfacesize)) return refuse(why, "surface count out of range");

    framecount = numframes;
    // Surfaces follow each other through their end offsets (one of 0 reads
    // the same surface again), so a file could name its data many times
    // over: the surfaces together may not take more than the file holds.
    int64_t budget = int64_t(size);
    for(int s = 0; s < numsurfaces; s++)
    {
        // Checked on every pass, because start was moved by an end offset taken from the file.
        if(!f.holds(start, 1, md3surfacesize)) return refuse(why, "surface outside the file");
        size_t at = size_t(start);
        int numverts = f.s32(at + snumverts), numtris = f.s32(at + snumtris);
        int64_t ofstris = start + f.s32(at + sofstris), ofsst = start + f.s32(at + sofsst),
                ofsxyz = start + f.s32(at + sofsxyz);
        if(numverts < 0 || numverts > md3maxverts || numtris < 0) return refuse(why, "surface counts out of range");
        if(!f.holds(ofstris, numtris, 12) || !f.holds(ofsst, numverts, 8) ||
           !f.holds(ofsxyz, int64_t(numverts) * numframes, 8))
            return refuse(why, "surface data outside the file");
        // A triangle costs 12 bytes, a vertex 8 for its texture coordinates plus 8 per frame. With
        // 100 triangles, 50 vertices and 10 frames that is 1200 + 50 * 8 * 11 = 5600 bytes.
        budget -= int64_t(numtris) * 12 + int64_t(numverts) * 8 * (numframes + 1);
        if(budget < 0) return refuse(why, "surfaces larger than the file");
        // Read as unsigned, a negative index becomes huge and fails too. Passing indices are at
        // most 65535, so the later cast to ushort loses nothing.
        for(int i = 0; i < numtris * 3; i++)
            if(f.u32(size_t(ofstris) + 4 * i) >= uint32_t(numverts)) return refuse(why, "triangle index out of range");
        for(int i = 0; i < numverts * 2; i++)
            if(!std::isfinite(f.f32(size_t(ofsst) + 4 * i))) return refuse(why, "texture coordinates not finite");

        vertmodel::vertmesh *m = new vertmodel::vertmesh();
        m->group = this;
        meshes.add(m);
        m->name = copyname(data + at + 4);
        m->numtris = numtris;
        m->numverts = numverts;
        if(numtris)
        {
            m->tris = new meshtri[numtris];
            for(int i = 0; i < numtris; i++)
                for(int k = 0; k < 3; k++) m->tris[i].vert[k] = ushort(f.u32(size_t(ofstris) + 12 * i + 4 * k));
        }
        if(numverts)
        {
            m->texcoords = new vec2f[numverts];
            for(int i = 0; i < numverts; i++)
                m->texcoords[i] = vec2f(f.f32(size_t(ofsst) + 8 * i), f.f32(size_t(ofsst) + 8 * i + 4));
            // Vertices lie frame after frame: vertex v of frame n is at n * numverts + v.
            size_t total = size_t(numverts) * numframes;
            m->verts = new vertmodel::vert[total];
            for(size_t i = 0; i < total; i++)
            {
                size_t v = size_t(ofsxyz) + 8 * i;
                // Coordinates are stored in 64ths of a unit: raw (128, 64, -32) becomes (2, -1,
                // -0.5).
                m->verts[i].pos = vec3f(f.s16(v) / 64.0f, -f.s16(v + 2) / 64.0f, f.s16(v + 4) / 64.0f);
                m->verts[i].norm = md3normal(f.u16(v + 6));
            }
        }
        start += f.s32(at + sofsend);
    }

    // Runs before tagcount and tags are set, so a refusal here leaves both untouched. The 12
    // floats after the name are the origin and three axes.
    for(int64_t i = 0; i < int64_t(numtags) * numframes; i++)
        for(int k = 0; k < 12; k++)
            if(!std::isfinite(f.f32(size_t(ofstags + i * md3tagsize) + 64 + 4 * k))) return refuse(why, "tag not finite");
    tagcount = numtags;
    if(numtags > 0)
    {
        int total = numtags * numframes;
        tags = new frametag[total];
        for(int i = 0; i < total; i++)
        {
            size_t at = size_t(ofstags) + size_t(i) * md3tagsize;
            frametag &t = tags[i];
            // Tags are also stored frame by frame, and only those of the first frame carry a name.
            if(i < numtags && data[at]) t.name = copyname(data + at);
            auto vec = [&](size_t o) { return vec3f(f.f32(at + o), f.f32(at + o + 4), f.f32(at + o + 8)); };
            vec3f o = vec(64), a0 = vec(76), a1 = vec(88), a2 = vec(100);
            // The file's frame with the y axis mirrored on both sides.
            t.transform = mat3x4f(vec3f(a0.x, -a0.y, a0.z), vec3f(-a1.x, a1.y, -a1.z), vec3f(a2.x, -a2.y, a2.z),
                                  vec3f(o.x, -o.y, o.z));
        }
    }
    return true;
}

bool md3::md3meshgroup::load(const char *filename)
{
    std::string data;
    if(!readmodelfile(filename, data)) return false;
    name = dupstring(filename);
    const char *why = nullptr;
    if(parse(reinterpret_cast<const unsigned char *>(data.data()), data.size(), &why)) return true;
    // Matches the reason by its text, so this string and the one in parse must change together.
    if(why && !strcmp(why, "md3: corrupted header")) coninfo("md3: corrupted header");
    else coninfo("md3: could not read %s: %s", filename, why ? why : "");
    return false;
}

animmodel::meshgroup *md3::newmeshes(const char *filename, const meshloadargs &args)
{
    (void)args;
    md3meshgroup *g = new md3meshgroup();
    if(!g->load(filename))
    {
        delete g;
        return nullptr;
    }
    return g;
}

bool md3::loaddefaultparts() { return loadtrispart(*this, addpart(), "md3"); }

static model *newmd3model(const char *name) { return new md3(name); }
// Initialising this static registers the loader during program startup, with no explicit call.
static bool md3registered = addmodelloader(modelmd3, newmd3model);
