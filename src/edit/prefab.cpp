// Prefab files, the loaded prefabs and their preview meshes.
#include "edit/prefab.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "edit/copybuffers.h"
#include "edit/cubeblock.h"
#include "edit/editmode.h"
#include "edit/selection.h"
#include "gl/gl.h"
#include "gl/glemu.h"
#include "gl/glfuncs.h"
#include "gl/shader.h"
#include "render/camera.h"
#include "render/geometry.h"
#include "render/hud.h"
#include "render/normals.h"
#include "script/script.h"
#include "shared/channel.h"
#include "shared/files.h"
#include "shared/runtime.h"
#include "shared/stream.h"
#include "shared/strings.h"
#include "world/faces.h"
#include "world/octree.h"

namespace
{
    // Kept for the whole run, so what is loaded stays reachable to the end.
    chainedhash<prefab> &prefabs()
    {
        static chainedhash<prefab> *table = new chainedhash<prefab>;
        return *table;
    }

    bool multiplayerrefused() { return nompedit && isremotegame(true); }

    void freeprefabmesh(prefab &p)
    {
        // The buffers are deleted only when their names are set, so this can run on a node that
        // has no mesh, such as one just made.
        if(p.indexbuffer) glDeleteBuffers(1, &p.indexbuffer);
        if(p.vertexbuffer) glDeleteBuffers(1, &p.vertexbuffer);
        // Names and counts go back to zero together: renderprefab takes numtris of 0 as having no
        // mesh and builds it again.
        p.indexbuffer = p.vertexbuffer = 0;
        p.numtris = p.numverts = 0;
    }

    // The node of that name, made with its own copy of the name when absent.
    prefab &prefabnode(const char *name)
    {
        if(prefab *p = prefabs().find(name)) return *p;
        // The copy belongs to the node and outlives the caller's string; delprefab frees it once
        // the entry is out of the table.
        char *key = dupstring(name);
        prefab &p = prefabs().access(key);
        p.key = key;
        return p;
    }

    // Gives the node a new block; the old one and its mesh go.
    void setprefabblock(prefab &p, cubeblock *b)
    {
        // The node takes ownership of b, which may be null, as delprefab passes it. The mesh goes
        // too, because it shows the old block and renderprefab would go on drawing it while
        // numtris is set.
        freeprefabmesh(p);
        freecubeblock(p.copy);
        p.copy = b;
    }
}

// ---------------------------------------------------------------------------
// The file

prefabread readprefab(stream *f, cubeblock *&b)
{
    // Cleared first so that the early returns for a bad header or version leave the caller with
    // null, not an old pointer.
    b = nullptr;
    uchar head[8];
    if(f->read(head, 8) != 8 || memcmp(head, "OEBR", 4)) return prefabbadheader;
    // The version is tested byte by byte, so the result does not depend on the machine's byte
    // order.
    if(head[4] || head[5] || head[6] || head[7]) return prefabbadversion;
    // The block reader bounds the header (sizes, cube count, grid, orient)
    // and the octets before anything is made for them; a block cut short
    // fails as a whole.
    return readcubeblock(b, f) ? prefabok : prefabbadblock;
}

bool writeprefab(stream *f, const cubeblock &b)
{
    static const uchar head[8] = {'O', 'E', 'B', 'R', 0, 0, 0, 0};
    long long count = b.count();
    // The count is checked before the first write, so a refused block leaves the stream untouched.
    if(count < 1 || count > maxblockcubes) return false;
    return f->write(head, 8) == 8 && writecubeblock(b, f);
}

const char *prefabpath(const char *name)
{
    // The next call overwrites this buffer, so a caller that needs the path for longer copies it,
    // as saveprefab does.
    static fixedstring path;
    const char *form = strpbrk(name, "/\\") ? "packages/%s.obr" : "packages/prefab/%s.obr";
    // The form's length includes the two characters of its %s, so the sum is slightly more than
    // needed: "a/b" gives 3 + 15 = 18 for a path of 16 characters and its terminator. A name that
    // is too long is refused here and never cut short, which could name another file.
    if(strlen(name) + strlen(form) >= sizeof(path)) return nullptr;
    formatfixed(path, form, name);
    normalizepath(path);
    // Normalising folds "a/.." away: anything left that climbs, or that the
    // file layer would read as a list or as image commands, leaves the
    // package folders.
    if(strncmp(path, "packages/", 9) || strpbrk(path, "&<>")) return nullptr;
    // Goes through the path one component at a time. Only a component that is exactly two dots is
    // refused, so a name such as "a..b" passes.
    for(const char *s = path; *s;)
    {
        const char *end = strchr(s, '/');
        size_t len = end ? size_t(end - s) : strlen(s);
        if(len == 2 && s[0] == '.' && s[1] == '.') return nullptr;
        s += len + (end ? 1 : 0);
    }
    return path;
}

prefab *loadprefab(const char *name, bool msg)
{
    // A loaded prefab is returned without looking at its file, so a file changed on disk is seen
    // only after delprefab.
    if(prefab *p = prefabs().find(name)) return p;
    const char *path = prefabpath(name);
    if(!path)
    {
        if(msg) conprintf(conmsgerror, "prefab name %s leaves the package folders", name);
        return nullptr;
    }
    stream *f = opengzstream(path, "rb");
    if(!f)
    {
        if(msg) conprintf(conmsgerror, "could not read prefab %s", path);
        return nullptr;
    }
    cubeblock *b = nullptr;
    prefabread r = readprefab(f, b);
    // A damaged gzip member fails its check at the close.
    if(!f->close() && r == prefabok) r = prefabbadblock;
    delete f;
    if(r != prefabok)
    {
        // There is a block to free here when the contents were read well and only the close
        // failed.
        freecubeblock(b);
        if(!msg) return nullptr;
        if(r == prefabbadheader) conprintf(conmsgerror, "prefab %s has malformatted header", path);
        else if(r == prefabbadversion) conprintf(conmsgerror, "prefab %s uses unsupported version", path);
        else conprintf(conmsgerror, "could not unpack prefab %s", path);
        return nullptr;
    }
    // The node is made only after a complete read. A failed load therefore leaves no empty entry
    // behind, and the next call tries the file again.
    prefab &p = prefabnode(name);
    setprefabblock(p, b);
    return &p;
}

// ---------------------------------------------------------------------------
// Commands

static void saveprefab(char *name)
{
    if(!name[0] || editblocked(true) || multiplayerrefused()) return;
    const char *found = prefabpath(name);
    if(!found)
    {
        conprintf(conmsgerror, "prefab name %s leaves the package folders", name);
        return;
    }
    fixedstring path, temp, target;
    copybounded(path, found);
    // The block first: a selection that cannot be packed leaves the file
    // that was there alone.
    long long count = cursel.count();
    // The count is tested before the copy, so an empty or oversized selection is never packed.
    // From here until setprefabblock the block belongs to this function, and each failure path
    // below has to free it.
    cubeblock *b = count >= 1 && count <= maxblockcubes ? copyselection(cursel) : nullptr;
    if(!b)
    {
        conprintf(conmsgerror, "could not pack prefab %s", path);
        return;
    }
    // Written beside the file and put in place only when complete.
    const char *resolved = locatefile(path, "w");
    stream *f = nullptr;
    // The 4 is the length of ".tmp"; the strict comparison leaves room for the terminator. If the
    // path does not fit, f stays null and the save fails below.
    if(resolved && strlen(path) + 4 < sizeof(temp))
    {
        copybounded(target, resolved);
        formatfixed(temp, "%s.tmp", path);
        f = opengzstream(temp, "wb");
    }
    if(!f)
    {
        freecubeblock(b);
        conprintf(conmsgerror, "could not write prefab to %s", path);
        return;
    }
    bool written = writeprefab(f, *b);
    if(!written)
    {
        // Never put in place, whatever the close says.
        delete f;
        f = nullptr;
        if(const char *tempfile = locatefile(temp, "w")) remove(tempfile);
    }
    // The test of written comes first, so committempfile is never called with the null f of a
    // failed write.
    if(!written || !committempfile(f, temp, target))
    {
        freecubeblock(b);
        conprintf(conmsgerror, "could not write prefab to %s", path);
        return;
    }
    // The loaded prefab changes only once the new file is in place, so after a failed save the old
    // block stays in use. The node now owns b, and a mesh of the former block is dropped.
    setprefabblock(prefabnode(name), b);
    conprintf(conmsginfo, "wrote prefab file %s", path);
}
COMMAND(saveprefab, "s");

static void pasteprefab(char *name)
{
    if(!name[0] || editblocked() || multiplayerrefused()) return;
    prefab *p = loadprefab(name, true);
    if(p && p->copy) pasteop(*p->copy, cursel, true);
}
COMMAND(pasteprefab, "s");

static void delprefab(char *name)
{
    // Only the loaded prefab is deleted, not its file: a later paste or preview of the name reads
    // it again.
    prefab *p = prefabs().find(name);
    if(!p) return;
    setprefabblock(*p, nullptr);
    // The key is taken out of the node first, because p must not be used after the removal. The
    // string itself is still needed for the removal and the message, so it is freed last.
    char *key = const_cast<char *>(p->key);
    prefabs().remove(key);
    conprintf(conmsginfo, "deleted prefab %s", key);
    deletearray(key);
}
COMMAND(delprefab, "s");

// ---------------------------------------------------------------------------
// Preview meshes

namespace
{
    // 16 bytes: the position, the normal as three biased bytes (signed at
    // the upload) and a pad byte.
    struct prefabvert
    {
        vec3f pos;
        uchar norm[3];
        uchar pad;
    };
    static_assert(sizeof(prefabvert) == 16, "the vertex layout the draw names");

    struct prefabmesh
    {
        // With at most 65535 vertices the highest index is 65534, which fits the ushort indices in
        // tris.
        enum { hashsize = 512, maxverts = 65535 };
        // Each bucket holds the index of its newest vertex, or -1 when it is empty.
        int table[hashsize];
        growarray<prefabvert> verts;
        // Runs parallel to verts: chain[i] is the next older vertex in the same bucket, with -1 at
        // the end. Both arrays must grow together.
        growarray<int> chain;
        growarray<ushort> tris;

        prefabmesh() { memset(table, -1, sizeof(table)); }

        // The index of an equal vertex or a new one; -1 when the mesh is full.
        int addvert(const vec3f &pos, const vec3f &normal)
        {
            prefabvert v;
            v.pos = pos;
            // Maps -1..1 to 0..255: -1 gives 0, 0 gives 127 and 1 gives 255.
            for(int k = 0; k < 3; k++) v.norm[k] = uchar(int((normal[k] + 1) * 127.5f));
            v.pad = 0;
            // The raw bits of the floats are hashed and compared, so only positions that are equal
            // bit for bit share a vertex. The shift by 12 brings higher bits into the bucket
            // number, since small whole numbers as floats have only zeros in their low bits.
            uint bits[3];
            memcpy(bits, &pos, sizeof(bits));
            uint h = bits[0] ^ bits[1] ^ bits[2];
            int bucket = int((h + (h >> 12)) & (hashsize - 1));
            for(int i = table[bucket]; i >= 0; i = chain[i])
                if(!memcmp(&verts[i].pos, &pos, sizeof(pos)) && !memcmp(verts[i].norm, v.norm, 3)) return i;
            // Tested after the search, so a full mesh still finds the vertices it already has.
            if(verts.length >= maxverts) return -1;
            verts.add(v);
            // The new vertex links to the old head before it becomes the head itself; the other
            // way round, it would link to itself and the search would not end.
            chain.add(table[bucket]);
            table[bucket] = verts.length - 1;
            return verts.length - 1;
        }
    };

    // The faces of the octet's leaves, each octet on the neighbour lookup
    // path while its children are visited. shift takes the block's place
    // in the scratch world away from the positions.
    void genprefabcubes(prefabmesh &m, diza *c, const ivec3 &o, int size, const vec3f &shift)
    {
        pathstack[++pathdepth] = c;
        for(int i = 0; i < 8; i++)
        {
            diza &d = c[i];
            ivec3 co(i, o, size);
            if(d.children)
            {
                genprefabcubes(m, d.children, co, size / 2, shift);
                continue;
            }
            if(isempty(d)) continue;
            for(int n = 0; n < 6; n++)
            {
                // Bit 1 of the result keeps corner k = 1 and bit 2 keeps k = 3, so 3 gives the
                // whole quad and 1 or 2 alone gives one triangle.
                int vis = facevisibleparts(d, n, co, size, matalpha, matalpha);
                if(!vis) continue;
                ivec3 q[4];
                cubefacecorners(d, n, q);
                // Chooses the diagonal the quad is split along: the fan below runs from its first
                // to its third corner, which is 0 to 2 with order 0 and 1 to 3 with order 1.
                int order = (vis & 4) || facebend(d, n) < 0 ? 1 : 0;
                vec3f pos[4];
                int count = 0;
                for(int k = 0; k < 4; k++)
                {
                    if((k == 1 && !(vis & 1)) || (k == 3 && !(vis & 2))) continue;
                    // Corners are in eighths of the cube: in a cube of size 16, a corner
                    // coordinate of 4 lies 4 * 16 / 8 = 8 units from the cube's origin.
                    pos[count++] = vec3f(q[(order + k) & 3]) * (size / 8.0f) + vec3f(co) - shift;
                }
                vec3f normals[4];
                calcfacenormals(pos, count, normals);
                int index[4];
                bool full = false;
                for(int k = 0; k < count && !full; k++) full = (index[k] = m.addvert(pos[k], normals[k])) < 0;
                // A face is dropped whole when one of its corners finds no room, so no triangle
                // uses an index of -1. Later faces are still tried, as their vertices may already
                // exist.
                if(full) continue;
                // Fans out from the first corner: four corners give the triangles 0 1 2 and 0 2 3.
                for(int k = 1; k + 1 < count; k++)
                {
                    int a = index[0], b = index[k], e = index[k + 1];
                    // Corners that fell together on one vertex leave a triangle without area.
                    if(a == b || b == e || a == e) continue;
                    m.tris.add(ushort(a));
                    m.tris.add(ushort(b));
                    m.tris.add(ushort(e));
                }
            }
        }
        pathdepth--;
    }

    // The largest block extent a preview builds a mesh for: the scratch
    // world is at most 65536 wide.
    const int maxpreviewextent = 1 << 15;

    void genprefabmesh(prefab &p)
    {
        if(!p.copy) return;
        const cubeblock &b = *p.copy;
        long long extent = 0;
        for(int k = 0; k < 3; k++) extent = maximum(extent, (long long)b.size[k] * b.grid);
        // A block outside this range gets no mesh; numtris stays 0 and renderprefab draws nothing.
        if(extent < 1 || extent > maxpreviewextent) return;
        // A scratch world with an empty cell's margin around the block:
        // faces on the world's edge never show.
        diza *oldroot = worldroot;
        // These globals describe the real world and are replaced while the preview is built. There
        // must be no return between here and their restoration below, or the editor would be left
        // on the scratch world.
        int oldsize = mapsize, oldscale = mapscale, olddepth = pathdepth;
        int scale = 1;
        while((1LL << scale) < extent + 2LL * b.grid) scale++;
        // The edge is the first power of two that holds the block and both margins: 3 cells of
        // grid 16 give 48 + 32 = 80, so scale 7 and a world 128 wide.
        worldroot = newcubeoctet(facesempty, matair);
        mapsize = 1 << scale;
        mapscale = scale;
        // The first octet pushed by genprefabcubes then lands in entry 0 of the path.
        pathdepth = -1;
        // Only the header is copied, so the origin can be moved without changing the prefab's own
        // block.
        blockheader at = b;
        at.origin = ivec3(b.grid, b.grid, b.grid);
        const diza *s = b.cubes();
        forselection(at, [&](int x, int y, int z) {
            const diza &c = *s++;
            // The cell is already empty in the scratch world, but the step through the packed
            // cubes has been made above, so source and position stay in line.
            if(isempty(c) && !c.children) return;
            ivec3 o;
            int size;
            putcube(c, findcubeat(selcellorigin(x, y, z, at), at.grid, o, size));
        });
        prefabmesh m;
        // The root is an octet of eight cubes, each half the world wide. Subtracting the origin
        // makes the positions start at 0 at the block's corner, which renderprefab relies on when
        // it centres the mesh.
        genprefabcubes(m, worldroot, ivec3(0, 0, 0), mapsize / 2, vec3f(at.origin));
        if(m.tris.length)
        {
            freeprefabmesh(p);
            // Flipping the top bit turns the biased bytes into signed ones: 255 becomes 127, 127
            // becomes -1 and 0 becomes -128. This has to wait until all faces are in, because
            // addvert compares normals in the biased form.
            for(prefabvert &v : m.verts)
                for(uchar &n : v.norm) n ^= 0x80;
            glGenBuffers(1, &p.vertexbuffer);
            glBindBuffer(GL_ARRAY_BUFFER, p.vertexbuffer);
            glBufferData(GL_ARRAY_BUFFER, m.verts.length * sizeof(prefabvert), m.verts.buf, GL_STATIC_DRAW);
            glBindBuffer(GL_ARRAY_BUFFER, 0);
            glGenBuffers(1, &p.indexbuffer);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, p.indexbuffer);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, m.tris.length * sizeof(ushort), m.tris.buf, GL_STATIC_DRAW);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
            p.numverts = m.verts.length;
            p.numtris = m.tris.length / 3;
        }
        freecubeoctet(worldroot);
        worldroot = oldroot;
        mapsize = oldsize;
        mapscale = oldscale;
        pathdepth = olddepth;
        useshaderbyname("prefab");
    }

    void drawprefabpass(const prefab &p, const mat4f &world, shaderprogram *s, const vec3f &colour)
    {
        mat4f m;
        m.mul(camprojmatrix, world);
        GLOBALPARAMV(prefabmatrix, m.data(), 16);
        // The three axes of the world matrix without its translation, as directions such as
        // normals must turn but not move.
        const float rot[9] = {world.a.x, world.a.y, world.a.z, world.b.x, world.b.y, world.b.z, world.c.x, world.c.y, world.c.z};
        GLOBALPARAMV(prefabworld, rot, 9);
        bindshader(s);
        glVertexAttrib4f(attribcolor, colour.x, colour.y, colour.z, 1);
        // Needs a mesh with triangles, since numverts - 1 would wrap round on an empty one;
        // renderprefab returns before this. The null pointer is offset 0 in the bound index
        // buffer.
        glDrawRangeElements(GL_TRIANGLES, 0, GLuint(p.numverts - 1), GLsizei(p.numtris * 3), GL_UNSIGNED_SHORT, nullptr);
    }
}

void renderprefab(prefab &p, const vec3f &o, float yaw, float pitch, const vec3f &colour)
{
    if(!p.numtris)
    {
        genprefabmesh(p);
        if(!p.numtris) return;
    }
    static shaderprogram *s = nullptr;
    if(!s) s = lookupshader("prefab");
    if(!s) return;
    // The block is there whenever numtris is set: genprefabmesh makes no mesh without one, and
    // setprefabblock drops the mesh when the block changes.
    const cubeblock &b = *p.copy;
    mat4f world;
    matrixtranslate(world, o);
    if(yaw) matrixrotatez(world, yaw * float(M_PI / 180));
    if(pitch) matrixrotatex(world, pitch * float(M_PI / 180));
    // Moves the block's centre to the origin, so that it turns about its middle: 4 x 4 x 2 cells
    // of grid 16 are shifted by (-32, -32, -16). It must come last to act on the vertices first.
    matrixtranslate(world, vec3f(b.size) * (b.grid * -0.5f));

    glBindBuffer(GL_ARRAY_BUFFER, p.vertexbuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, p.indexbuffer);
    glVertexAttribPointer(attribvertex, 3, GL_FLOAT, GL_FALSE, sizeof(prefabvert), nullptr);
    glVertexAttribPointer(attribnormal, 3, GL_BYTE, GL_TRUE, sizeof(prefabvert),
                          reinterpret_cast<const void *>(offsetof(prefabvert, norm)));
    glEnableVertexAttribArray(attribvertex);
    glEnableVertexAttribArray(attribnormal);

    drawprefabpass(p, world, s, colour);

    // The second pass draws the same triangles as lines; the polygon offset keeps them from
    // fighting with the filled faces at equal depth.
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    enablepolygonoffset(GL_POLYGON_OFFSET_LINE);
    // The colour is packed as 0xRRGGBB: 0xFF8000 gives 1, about 0.5 and 0.
    vec3f line(((outlinecolour >> 16) & 0xFF) / 255.0f, ((outlinecolour >> 8) & 0xFF) / 255.0f, (outlinecolour & 0xFF) / 255.0f);
    drawprefabpass(p, world, s, line);
    disablepolygonoffset(GL_POLYGON_OFFSET_LINE);
    // Polygon mode is global GL state; left on lines, it would turn whatever is drawn next into
    // wireframe.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);

    glDisableVertexAttribArray(attribvertex);
    glDisableVertexAttribArray(attribnormal);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void previewprefab(const char *name, const vec3f &colour)
{
    // Loads without messages, since a preview of an unreadable prefab tries the file again at each
    // call and would fill the console.
    prefab *p = loadprefab(name, false);
    if(!p || !p->copy) return;
    const cubeblock &b = *p->copy;
    float yaw;
    // Passes half the block's extent in each axis; the call also sets yaw.
    vec3f o = calcmodelpreviewpos(vec3f(b.size) * (b.grid * 0.5f), yaw);
    renderprefab(*p, o, yaw, 0, colour);
}

void cleanupprefabs()
{
    // Only the GL buffers go; the blocks stay loaded, so the meshes can be rebuilt without reading
    // files.
    for(prefab &p : prefabs()) freeprefabmesh(p);
}
