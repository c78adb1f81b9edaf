// The octree node stream of map files, with the compressed face vertices.
#include "world/mapfile.h"

#include "render/va.h"
#include "shared/runtime.h"
#include "shared/stream.h"
#include "world/faces.h"
#include "world/mapstream.h"
#include "world/worldops.h"

#include <cmath>
#include <cstring>

namespace {

// Face vertex mask bits.
enum
{
    // Bits 0x01 and 0x02 each serve two purposes. Without stored positions they pick the start
    // corner and the missing triangle; with positions, 0x01 marks a rectangle, and on four-vertex
    // faces with texture coordinates 0x02 marks a coordinate rectangle. The cases cannot clash,
    // because vertleaveout is set only below four vertices. Bits 4 and 5 hold the rotation of the
    // coordinate rectangle.
    vertstart = 0x01, vertrect = 0x01, vertleaveout = 0x02, vertuvrect = 0x02,
    vertpositions = 0x04, vertonenormal = 0x08, vertuvs = 0x40, vertnormals = 0x80
};

// Low byte first, the order in which nodereader::u16 puts the two bytes together again.
void writeshort(stream *f, int v)
{
    uchar b[2] = {uchar(v), uchar(v >> 8)};
    f->write(b, 2);
}

// Indexes x, y and z as an array, so facevert must keep the three as consecutive ushorts in that
// order.
ushort &coord(facevert &v, int axis) { return (&v.x)[axis]; }
ushort coord(const facevert &v, int axis) { return (&v.x)[axis]; }

// The node reader takes a few bytes at a time; from the map's read-ahead
// buffer it takes them without a call per byte.
struct nodereader
{
    stream *f;
    // Null when the stream is not a mapreadstream; all reads then go through f.
    mapreadstream *ahead;
    int version;
    // Set by readnode on malformed input; readoctet tests it before each node, so the whole
    // recursion unwinds without reading further.
    bool failed;

    int byte()
    {
        if(ahead && ahead->pos < ahead->len) return ahead->buf[ahead->pos++];
        return f->getchar();
    }
    int u16()
    {
        // Both bytes must lie in the buffer. With one byte left, pos + 2 exceeds len and the
        // stream itself joins the value across the refill.
        if(ahead && ahead->pos + 2 <= ahead->len)
        {
            const uchar *b = ahead->buf + ahead->pos;
            ahead->pos += 2;
            return b[0] | b[1] << 8;
        }
        return f->readushort();
    }
    size_t bytes(void *out, size_t n)
    {
        if(ahead && ahead->pos + n <= ahead->len)
        {
            memcpy(out, ahead->buf + ahead->pos, n);
            ahead->pos += n;
            return n;
        }
        return f->read(out, n);
    }
};

nodereader makereader(stream *f)
{
    return {f, dynamic_cast<mapreadstream *>(f), mapversion, false};
}

diza *readoctet(nodereader &r, const ivec3 &o, int size);

// Indexed by the material byte of versions before 27; readoldrecords maps a byte outside 0 to 7 to
// 0.
const ushort oldmaterials[8] = {0, 4, 64, 76, 32, 8 | 256, 96, 256};

// Face record of versions 32 and 33 into v, at most room vertices; the
// vertex count, or -1 when the record needs more room than that.
int readface(nodereader &r, const diza &c, const ivec3 &o, int size, int n, facesurf &surf, facevert *v, int room)
{
    // In the stream the verts byte holds the vertex mask, not an index. readsurfaces replaces it
    // with the index of the first vertex once the face is decoded.
    r.bytes(&surf, sizeof(surf));
    // A numverts of 0x84, for example, means two layers of four vertices, so total is 8.
    int m = surf.verts, layers = surf.numverts & 0x80 ? 2 : 1, count = surf.numverts & 0xf, total = count * layers;
    if(!total) return 0;
    // Without stored positions the vertices are the diza's corners: four.
    if(total > room || (!(m & vertpositions) && count > 4)) return -1;
    // Fields the mask does not announce, such as normals or texture coordinates, stay zero.
    memset(v, 0, size_t(total) * sizeof(facevert));
    int dim = n >> 1, cax = (dim + 2) % 3, rax = (dim + 1) % 3;
    ivec3 k[4];
    cubefacecorners(c, n, k);
    // Position within the 4096 block in eighths: at most 8 * 4095 = 32760 here, and 32768 at the
    // far side of the block, so it fits a ushort.
    ivec3 base(8 * (o.x & 0xfff), 8 * (o.y & 0xfff), 8 * (o.z & 0xfff));
    // Each flag is cleared once a compact form has supplied its data, so the loop over the
    // vertices below reads only what is still in the stream.
    bool positions = m & vertpositions, uvs = m & vertuvs, normals = m & vertnormals;
    long long nc = 0, nr = 0, nd = 0, d = 0;
    if(!positions)
    {
        // Bit 0 of vis is the triangle with corner start + 1, bit 1 the one with start + 3. A
        // three-vertex face with start 1 and vertleaveout set gives corners 1, 3 and 0.
        int vis = count >= 4 ? 3 : (m & vertleaveout ? 2 : 1), start = m & vertstart;
        ivec3 p[4];
        int np = 0;
        p[np++] = k[start];
        if(vis & 1) p[np++] = k[start + 1];
        p[np++] = k[start + 2];
        if(vis & 2) p[np++] = k[(start + 3) & 3];
        for(int j = 0; j < minimum(np, count); j++)
        {
            ivec3 w = p[j] * size + base;
            v[j].x = ushort(w.x);
            v[j].y = ushort(w.y);
            v[j].z = ushort(w.z);
        }
    }
    else
    {
        // The first three corners may collapse to a line when the face is a triangle; the other
        // half then supplies the plane.
        ivec3 nrm = (k[1] - k[0]).cross(k[2] - k[0]);
        if(nrm.iszero()) nrm = (k[2] - k[0]).cross(k[3] - k[0]);
        ivec3 p0 = k[0] * size + base;
        nc = nrm[cax];
        nr = nrm[rax];
        nd = nrm[dim];
        d = -((long long)nrm.x * p0.x + (long long)nrm.y * p0.y + (long long)nrm.z * p0.z);
    }
    // Positions are stored as two coordinates, and the third is solved from the face plane. For a
    // flat face with normal component 64 at height 128, d is -8192 and -(d / 64) gives 128 again.
    // A plane parallel to the dim axis has nd 0 and falls back to the block position.
    auto setplane = [&](facevert &fv, int cv, int rv) {
        coord(fv, cax) = ushort(cv);
        coord(fv, rax) = ushort(rv);
        coord(fv, dim) = ushort(nd ? -((nc * cv + nr * rv + d) / nd) : base[dim]);
    };
    if(count == 4 && positions && (m & vertrect))
    {
        // Two opposite corners are enough: vertex 1 takes the first coordinate of corner 0 and the
        // second of corner 2, vertex 3 the reverse. writeface stores a rectangle only from a
        // rotation that fits this pattern.
        int c0 = r.u16(), r0 = r.u16(), c2 = r.u16(), r2 = r.u16();
        setplane(v[0], c0, r0);
        setplane(v[1], c0, r2);
        setplane(v[2], c2, r2);
        setplane(v[3], c2, r0);
        positions = false;
    }
    if(count == 4 && uvs && (m & vertuvrect))
    {
        // The first stored corner need not be vertex 0, since the coordinate rectangle can be
        // rotated against the polygon. Both layers use the same rotation, and both are read here,
        // before any normal.
        int start = (m >> 4) & 3;
        for(int layer = 0; layer < layers; layer++)
        {
            facevert *lv = v + 4 * layer;
            facevert &a = lv[start], &b = lv[(start + 2) & 3];
            a.u = ushort(r.u16());
            a.v = ushort(r.u16());
            b.u = ushort(r.u16());
            b.v = ushort(r.u16());
            lv[(start + 1) & 3].u = a.u;
            lv[(start + 1) & 3].v = b.v;
            lv[(start + 3) & 3].u = b.u;
            lv[(start + 3) & 3].v = a.v;
        }
        // Also keeps the second-layer step below from reading coordinates that have already been
        // consumed.
        uvs = false;
    }
    if(normals && (m & vertonenormal))
    {
        ushort norm = ushort(r.u16());
        for(int j = 0; j < count; j++) v[j].norm = norm;
        normals = false;
    }
    if(positions || uvs || normals)
    {
        for(int j = 0; j < count; j++)
        {
            if(positions)
            {
                int cv = r.u16(), rv = r.u16();
                setplane(v[j], cv, rv);
            }
            if(uvs)
            {
                v[j].u = ushort(r.u16());
                v[j].v = ushort(r.u16());
            }
            if(normals) v[j].norm = ushort(r.u16());
        }
    }
    // The second layer repeats the positions and normals of the first and differs only in texture
    // coordinates, which follow after all vertices of the first layer.
    if(layers == 2)
    {
        for(int j = 0; j < count; j++)
        {
            facevert &second = v[count + j];
            second.x = v[j].x;
            second.y = v[j].y;
            second.z = v[j].z;
            second.norm = v[j].norm;
            if(uvs)
            {
                second.u = ushort(r.u16());
                second.v = ushort(r.u16());
            }
        }
    }
    return total;
}

// The surfaces of a leaf of versions 32 and 33. They are decoded first and
// the extension is sized by the vertices they hold, so a declared total
// alone never costs memory; faces that add up to more than the total fail
// the node.
bool readsurfaces(nodereader &r, diza &c, const ivec3 &o, int size)
{
    // total is only an upper limit. It can reach 255 while verts holds 180, but readface never
    // yields more than 30 vertices a face, so the buffer is large enough whatever the byte says.
    int mask = r.byte(), total = r.byte();
    if(mask < 0 || total < 0) return false;
    facesurf surfs[6];
    memset(surfs, 0, sizeof(surfs));
    // Six faces of at most 15 vertices on two layers.
    facevert verts[6 * 30];
    int used = 0;
    for(int n = 0; n < 6; n++)
    {
        if(!(mask & (1 << n))) continue;
        int got = readface(r, c, o, size, n, surfs[n], verts + used, total - used);
        if(got < 0) return false;
        // From here on verts is an index into the extension's vertices, no longer the mask. A face
        // without vertices gets 0.
        surfs[n].verts = uchar(got ? used : 0);
        used += got;
    }
    cubeextra *e = growcubeextra(c, used);
    memcpy(e->surfaces, surfs, sizeof(surfs));
    memcpy(e->verts(), verts, size_t(used) * sizeof(facevert));
    return true;
}

// Old per-face records of versions 7 to 31, gathered for the conversion.
struct oldsurfaces
{
    // Slots 0 to 5 belong to the faces, 6 to 11 to blend layers in reading order. Bytes 0 to 7 are
    // a coordinate pair for each corner, 8 and 9 the extents, 10 to 13 the two positions low byte
    // first, 14 the lightmap id and 15 the layer bits.
    uchar records[12][16];
    // Three bytes for each corner; 0x80 three times means no normal.
    uchar normals[6][12];
    // Minimum and maximum on the cax axis, then on the rax axis, in eighths within the 4096 block.
    ushort merges[6][4];
    int surfmask = 0, normmask = 0, mergemask = 0, extras = 0;
};

bool allnone(const uchar *triplet) { return triplet[0] == 0x80 && triplet[1] == 0x80 && triplet[2] == 0x80; }

// Maps a byte across the extent, adds the position and scales by 128. Texel 255 with extent 16 at
// position 32 gives (15 + 32) * 128 = 6016. The clamp keeps the cast within 16 bits.
ushort lightmapcoord(int texel, int extent, int pos, bool round)
{
    float v = (texel / 255.0f * (extent - 1) + pos) * 128 + (round ? 0.5f : 0);
    return ushort(std::floor(clampvalue(v, 0.0f, 65535.0f)));
}

// Rebuilds the old faces' surfaces and vertices in the current form.
void convertoldsurfaces(diza &c, const ivec3 &o, int size, const oldsurfaces &old)
{
    // At most four vertices on each of two layers for six faces.
    facevert verts[6 * 8];
    int numverts = 0, nextextra = 6;
    facesurf surfs[6];
    memset(surfs, 0, sizeof(surfs));
    ivec3 base(8 * (o.x & 0xfff), 8 * (o.y & 0xfff), 8 * (o.z & 0xfff));
    for(int n = 0; n < 6; n++)
    {
        int bit = 1 << n;
        if(!((old.surfmask | old.normmask | old.mergemask) & bit)) continue;
        const uchar *src = old.surfmask & bit ? old.records[n] : nullptr, *blend = nullptr;
        facesurf &dst = surfs[n];
        int flags = 0x20;
        if(src)
        {
            if(src[15] & 2)
            {
                dst.lmid[0] = src[14];
                // Extra records are handed out in face order from slot 6, so passing over a
                // blended face without taking its record would shift the blends of all later
                // faces.
                if(nextextra < 6 + old.extras) blend = old.records[nextextra++];
                dst.lmid[1] = blend ? blend[14] : 0;
                flags = 0x60;
                // A second set of vertices is needed only when the blend's coordinate bytes differ
                // from the base record's; otherwise both layers share one set. 0xe0 also implies
                // that blend is not null, which the layer loop relies on.
                if(blend && dst.lmid[1] >= 6 && memcmp(src, blend, 14)) flags = 0xe0;
            }
            else if(src[15] == 1)
            {
                dst.lmid[1] = src[14];
                flags = 0x40;
            }
            else dst.lmid[0] = src[14];
        }
        bool uvs = src && (dst.lmid[0] >= 6 || dst.lmid[1] >= 6 || flags != 0x20);
        int dim = n >> 1, cax = (dim + 2) % 3, rax = (dim + 1) % 3;
        ivec3 k[4];
        cubefacecorners(c, n, k);
        ivec3 nrm = (k[1] - k[0]).cross(k[2] - k[0]);
        ivec3 pos[4];
        int corner[4], count = 0;
        const ushort *w = old.merges[n];
        // An empty or inverted rectangle is ignored and the face uses its own corners.
        if(old.mergemask & bit && w[1] > w[0] && w[3] > w[2])
        {
            ivec3 p0 = k[0] * size + base;
            long long d = -((long long)nrm.x * p0.x + (long long)nrm.y * p0.y + (long long)nrm.z * p0.z);
            for(int j = 0; j < 4; j++)
            {
                // The bits of the cube corner choose the minimum or maximum on each axis, so the
                // rectangle's vertices run in the same order as the face corners and can share
                // their record entries.
                int bits = cornerbits[facecorners[n][j]];
                ivec3 p;
                p[cax] = (bits >> cax) & 1 ? w[1] : w[0];
                p[rax] = (bits >> rax) & 1 ? w[3] : w[2];
                p[dim] = nrm[dim] ? int(-((nrm[cax] * (long long)p[cax] + nrm[rax] * (long long)p[rax] + d) / nrm[dim])) : base[dim];
                pos[count] = p;
                corner[count++] = j;
            }
        }
        else
        {
            // nd is non-zero when the fourth corner lies off the plane of the first three. Its
            // sign picks the diagonal: a negative value starts the polygon at corner 1 and so
            // splits it from 1 to 3.
            ivec3 diag = k[0] - k[3];
            long long nd = nrm.dot(diag);
            bool straight = diag.cross(k[2] - k[0]).iszero();
            for(int j = 0; j < 4; j++)
            {
                int ci = nd ? (j + (nd < 0 ? 1 : 0)) & 3 : j;
                // A flat face with one collapsed triangle is stored with three vertices: corner 3
                // goes when 0, 2 and 3 are on a line, corner 1 when 0, 1 and 2 are.
                if(!nd && ((ci == 3 && straight && !nrm.iszero()) || (ci == 1 && nrm.iszero() && !straight))) continue;
                pos[count] = k[ci] * size + base;
                corner[count++] = ci;
            }
        }
        // The first corner's triplet decides for the whole face; later corners without a normal
        // then get a zero vector.
        bool normals = old.normmask & bit && !allnone(old.normals[n]);
        int first = numverts;
        for(int layer = 0; layer < (flags == 0xe0 ? 2 : 1); layer++)
        {
            const uchar *rec = layer ? blend : src;
            int layerstart = numverts, kept = 0;
            for(int j = 0; j < count; j++)
            {
                facevert v;
                memset(&v, 0, sizeof(v));
                v.x = ushort(pos[j].x);
                v.y = ushort(pos[j].y);
                v.z = ushort(pos[j].z);
                if(uvs)
                {
                    // Records are indexed by the original corner, not by j, because corners may
                    // have been rotated or left out.
                    int ci = corner[j];
                    v.u = lightmapcoord(rec[2 * ci], rec[8], rec[10] | rec[11] << 8, !layer);
                    v.v = lightmapcoord(rec[2 * ci + 1], rec[9], rec[12] | rec[13] << 8, !layer);
                }
                if(normals)
                {
                    const uchar *t = old.normals[n] + 3 * corner[j];
                    vec3f nv = allnone(t) ? vec3f(0, 0, 0) : vec3f(t[0] * 2 / 255.0f - 1, t[1] * 2 / 255.0f - 1, t[2] * 2 / 255.0f - 1);
                    if(!nv.iszero()) nv.normalize();
                    v.norm = ushort(encodenormal(nv));
                }
                // Collapsed edges produce repeated vertices. One equal to the layer's first or
                // latest is dropped; the memset above makes the byte comparison valid.
                if(kept && (!memcmp(&v, &verts[layerstart], sizeof(v)) || !memcmp(&v, &verts[numverts - 1], sizeof(v)))) continue;
                verts[numverts++] = v;
                kept++;
            }
            if(!layer) dst.numverts = uchar(kept | flags);
        }
        dst.verts = uchar(first);
    }
    cubeextra *e = growcubeextra(c, numverts);
    memcpy(e->surfaces, surfs, sizeof(surfs));
    memcpy(e->verts(), verts, size_t(numverts) * sizeof(facevert));
}

// Versions 7 to 31: the mask byte, material and old per-face records
// after the textures.
void readoldrecords(nodereader &r, diza &c, oldsurfaces &old)
{
    // Bits 0 to 5 mark faces with a record, 0x40 says normals follow those records, and 0x80 that
    // a material byte comes first.
    int mask = r.byte();
    if(mask < 0) return;
    if(mask & 0x80)
    {
        int mat = r.byte();
        c.material = ushort(r.version < 27 ? (mat >= 0 && mat < 8 ? oldmaterials[mat] : 0) : convertoldmaterial(mat < 0 ? 0 : mat));
    }
    if(!(mask & 0x3f)) return;
    // One extra record per face blended over two layers: at most six.
    for(int i = 0, count = 6; i < count && i < 12; i++)
    {
        if(i < 6 && !(mask & (1 << i))) continue;
        uchar *rec = old.records[i];
        r.bytes(rec, 16);
        // Lightmap ids moved as reserved ids were added.
        int lm = rec[14];
        // The steps build on one another and must stay in this order. Id 1 of version 9 becomes 2,
        // then 3, then 4, and finally 6.
        if(r.version < 10) lm++;
        if(r.version < 18)
        {
            if(lm) lm++;
            if(lm > 2) lm++;
        }
        if(r.version < 19 && lm > 3) lm += 2;
        rec[14] = uchar(lm);
        if(i >= 6)
        {
            old.extras++;
            continue;
        }
        // Normals follow directly after their face's record; extra records carry none, hence the
        // continue above.
        if(mask & 0x40)
        {
            r.bytes(old.normals[i], 12);
            old.normmask |= 1 << i;
        }
        // A record without a lightmap id or layer holds no surface.
        if(rec[14] || rec[15]) old.surfmask |= 1 << i;
        if(rec[15] & 2) count++;
    }
}

// Versions 20 to 31 with type bit 7: the merged mask and merge records.
void readoldmerges(nodereader &r, diza &c, oldsurfaces &old)
{
    int merged = r.byte();
    if(merged < 0) return;
    // The low six bits are kept as the diza's merged mask; bit 7 only says that rectangles follow.
    c.merged = uchar(merged & 0x3f);
    if(!(merged & 0x80)) return;
    int mergemask = r.byte();
    if(mergemask <= 0) return;
    old.mergemask = mergemask & 0x3f;
    for(int i = 0; i < 6; i++)
    {
        if(!(old.mergemask & (1 << i))) continue;
        ushort *w = old.merges[i];
        for(int k = 0; k < 4; k++) w[k] = ushort(r.u16());
        if(r.version <= 25)
        {
            // Both minimums are saved because their upper three bits are still needed after w[0]
            // and w[2] are overwritten. With 0x2010 and 0x2030 the range becomes 16 * 4 = 64 to 48
            // * 4 = 192.
            ushort w0 = w[0], w2 = w[2];
            w[0] = ushort((w0 & 0x1fff) * 4);
            w[1] = ushort((w[1] - (w0 & 0xe000)) * 4);
            w[2] = ushort((w2 & 0x1fff) * 4);
            w[3] = ushort((w[3] - (w2 & 0xe000)) * 4);
        }
    }
}

// A leaf of versions before 32 after its textures, with the conversions
// of every old version.
void readoldleaf(nodereader &r, diza &c, const ivec3 &o, int size, int type)
{
    oldsurfaces old;
    memset(old.records, 0, sizeof(old.records));
    // Fills every triplet with the "no normal" value, so faces without stored normals are not
    // taken for having some.
    memset(old.normals, 0x80, sizeof(old.normals));
    memset(old.merges, 0, sizeof(old.merges));
    if(r.version < 7)
    {
        uchar skip[3];
        r.bytes(skip, 3);
    }
    else readoldrecords(r, c, old);
    if(r.version <= 8) cornersfromplanes(c);
    if(r.version <= 11)
    {
        // Versions up to 11 have the first and third axes exchanged. Faces 0 and 1 trade places
        // with 4 and 5 in edges, textures and surface records, while 2 and 3 stay: a surfmask of
        // 0x01 becomes 0x10.
        swapvalues(c.faces[0], c.faces[2]);
        swapvalues(c.texture[0], c.texture[4]);
        swapvalues(c.texture[1], c.texture[5]);
        if(old.surfmask & 0x33)
        {
            for(int a : {0, 1})
            {
                uchar t[16];
                memcpy(t, old.records[a], 16);
                memcpy(old.records[a], old.records[a + 4], 16);
                memcpy(old.records[a + 4], t, 16);
            }
            old.surfmask = (old.surfmask & 0x0c) | ((old.surfmask & 0x03) << 4) | ((old.surfmask & 0x30) >> 4);
        }
    }
    if(r.version >= 20 && type & 0x80) readoldmerges(r, c, old);
    // Comes last because the vertices are computed from the face corners, which must already be in
    // their current form and axis order.
    if(old.surfmask || old.normmask || old.mergemask) convertoldsurfaces(c, o, size, old);
}

void readnode(nodereader &r, diza &c, const ivec3 &o, int size)
{
    int type = r.byte();
    // A negative byte, the end of the stream, becomes kind 7 and fails like any unknown kind.
    int kind = type < 0 ? 7 : type & 7;
    switch(kind)
    {
        case 0:
            // Children below size 1 are not a map anyone made; this bounds
            // the depth by the world size.
            if(size <= 1)
            {
                r.failed = true;
                return;
            }
            // A plain parent stores nothing but its type byte, so this returns before the textures
            // are read.
            c.children = readoctet(r, o, size / 2);
            return;
        case 1: emptyfaces(c); break;
        case 2: solidfaces(c); break;
        case 3: r.bytes(c.edges, 12); break;
        case 4: emptyfaces(c); break;
        default:
            r.failed = true;
            return;
    }
    if(r.version < 14) for(int n = 0; n < 6; n++) c.texture[n] = ushort(maximum(r.byte(), 0));
    else for(int n = 0; n < 6; n++) c.texture[n] = ushort(r.u16());
    if(r.version <= 31) readoldleaf(r, c, o, size, type);
    else
    {
        // Material, merged mask and surfaces must be read in this order, the one writeoctet uses.
        if(type & 0x40) c.material = ushort(r.version <= 32 ? convertoldmaterial(maximum(r.byte(), 0)) : r.u16());
        if(type & 0x80) c.merged = uchar(maximum(r.byte(), 0));
        if(type & 0x20 && !readsurfaces(r, c, o, size))
        {
            r.failed = true;
            return;
        }
    }
    // This kind has leaf data of its own as well as children, and the children come after that
    // data.
    if(kind == 4)
    {
        if(size <= 1)
        {
            r.failed = true;
            return;
        }
        c.children = readoctet(r, o, size / 2);
    }
}

// Every octet read stands on its parent's type byte, so the octets are
// bounded by the bytes present.
diza *readoctet(nodereader &r, const ivec3 &o, int size)
{
    // All eight start out empty, so after a failure the octet is still complete and is returned
    // with the unread nodes left empty.
    diza *c = newcubeoctet(facesempty, matair);
    for(int i = 0; i < 8 && !r.failed; i++) readnode(r, c[i], ivec3(i, o, size), size);
    return c;
}

// Writing ---------------------------------------------------------------

struct nodewriter
{
    stream *f;
    bool sending;
    int octets;
};

// A numverts of just 0x20 without lightmaps carries no information, so such a face is left out of
// the surface mask.
bool hassurface(const facesurf &s) { return s.lmid[0] || s.lmid[1] || (s.numverts & ~0x20); }

void writeface(nodewriter &w, const diza &c, const ivec3 &o, int size, int n)
{
    // A copy, because its verts byte is about to become the mask and numverts may be cut down; the
    // diza keeps its own values.
    facesurf surf = c.ext->surfaces[n];
    int layers = surf.numverts & 0x80 ? 2 : 1, count = surf.numverts & 0xf, total = count * layers;
    if(total && surf.verts + total > c.ext->maxverts)
    {
        // A surface pointing past its vertices is written without them.
        surf.numverts &= ~0x8f;
        count = total = 0;
    }
    const facevert *v = total ? c.ext->verts() + surf.verts : nullptr;
    int dim = n >> 1, cax = (dim + 2) % 3, rax = (dim + 1) % 3;
    int m = 0, start = 0, uvstart = 0;
    if(total)
    {
        // A merged polygon can reach beyond this diza, so its positions are stored. Otherwise they
        // follow from the corners, and the mask only records which ones.
        if(c.merged & (1 << n))
        {
            m = vertpositions;
            if(count == 4)
            {
                for(int k = 0; k < 4; k++)
                {
                    // Looks for the rotation whose vertices match the pattern readface rebuilds
                    // from two corners. That vertex is then written first, so the polygon can come
                    // back rotated but with the same outline.
                    const facevert &p0 = v[k], &p1 = v[(k + 1) & 3], &p2 = v[(k + 2) & 3], &p3 = v[(k + 3) & 3];
                    if(coord(p1, cax) == coord(p0, cax) && coord(p1, rax) == coord(p2, rax) &&
                       coord(p3, cax) == coord(p2, cax) && coord(p3, rax) == coord(p0, rax))
                    {
                        m |= vertrect;
                        start = k;
                        break;
                    }
                }
            }
        }
        else
        {
            int vis = facevisibleparts(c, n, o, size, matalpha, matalpha);
            // These two bits must describe the same corners as the vertices in the extension,
            // since readface rebuilds the positions from them alone.
            if((vis & 4) || facebend(c, n) < 0) m |= vertstart;
            if(count < 4 && (vis & 2)) m |= vertleaveout;
        }
        bool uvs = false, normals = false, samenormal = true;
        for(int j = 0; j < total; j++)
        {
            if(v[j].u || v[j].v) uvs = true;
            if(v[j].norm)
            {
                normals = true;
                if(v[j].norm != v[0].norm) samenormal = false;
            }
        }
        if(uvs) m |= vertuvs;
        if(normals) m |= vertnormals;
        // Also set when there are no normals at all, which is harmless because vertonenormal
        // counts only together with vertnormals.
        if(samenormal) m |= vertonenormal;
        if(uvs && count == 4)
        {
            for(int k = 0; k < 4; k++)
            {
                bool rect = true;
                // The mask has room for one rotation, so both layers must form a rectangle from
                // the same k.
                for(int layer = 0; layer < layers && rect; layer++)
                {
                    const facevert *lv = v + 4 * layer;
                    const facevert &p0 = lv[k], &p1 = lv[(k + 1) & 3], &p2 = lv[(k + 2) & 3], &p3 = lv[(k + 3) & 3];
                    rect = p1.u == p0.u && p1.v == p2.v && p3.u == p2.u && p3.v == p0.v;
                }
                if(rect)
                {
                    // The rotation is stored relative to start, as the reader numbers vertices
                    // from there. With start 3 and k 0 it is (0 - 3) & 3 = 1.
                    m |= vertuvrect | (((k - start) & 3) << 4);
                    uvstart = k;
                    break;
                }
            }
        }
    }
    surf.verts = uchar(m);
    w.f->write(&surf, sizeof(surf));
    if(!total) return;
    bool positions = m & vertpositions, uvs = m & vertuvs, normals = m & vertnormals;
    if(count == 4 && positions && (m & vertrect))
    {
        const facevert &a = v[start], &b = v[(start + 2) & 3];
        writeshort(w.f, coord(a, cax));
        writeshort(w.f, coord(a, rax));
        writeshort(w.f, coord(b, cax));
        writeshort(w.f, coord(b, rax));
        positions = false;
    }
    if(count == 4 && uvs && (m & vertuvrect))
    {
        for(int layer = 0; layer < layers; layer++)
        {
            const facevert &a = v[4 * layer + uvstart], &b = v[4 * layer + ((uvstart + 2) & 3)];
            writeshort(w.f, a.u);
            writeshort(w.f, a.v);
            writeshort(w.f, b.u);
            writeshort(w.f, b.v);
        }
        uvs = false;
    }
    if(normals && (m & vertonenormal))
    {
        writeshort(w.f, v[0].norm);
        normals = false;
    }
    if(positions || uvs || normals)
    {
        for(int j = 0; j < count; j++)
        {
            // Begins at start, so the normals and coordinates line up with a rectangle whose
            // corners were written from that vertex.
            const facevert &fv = v[(start + j) % count];
            if(positions)
            {
                writeshort(w.f, coord(fv, cax));
                writeshort(w.f, coord(fv, rax));
            }
            if(uvs)
            {
                writeshort(w.f, fv.u);
                writeshort(w.f, fv.v);
            }
            if(normals) writeshort(w.f, fv.norm);
        }
    }
    if(layers == 2 && uvs)
    {
        for(int j = 0; j < count; j++)
        {
            const facevert &fv = v[count + (start + j) % count];
            writeshort(w.f, fv.u);
            writeshort(w.f, fv.v);
        }
    }
}

void writeoctet(nodewriter &w, const diza *c, const ivec3 &o, int size)
{
    // Reports once in 4096 octets; the maximum avoids a division by zero.
    if(w.octets++ % 4096 == 0) showprogress(float(w.octets) / maximum(cubeoctetcount, 1), "saving octree...");
    for(int i = 0; i < 8; i++)
    {
        const diza &d = c[i];
        ivec3 co(i, o, size);
        // For a diza with children only the zero byte and the children are written; its own
        // textures, material and surfaces are not.
        if(d.children)
        {
            w.f->putchar(0);
            writeoctet(w, d.children, co, size / 2);
            continue;
        }
        int flags = d.material ? 0x40 : 0, surfmask = 0, total = 0;
        if(isempty(d)) w.f->putchar(flags | 1);
        else
        {
            // When sending, merged mask and surfaces are left out, so only shape, textures and
            // materials go into the stream.
            if(!w.sending)
            {
                if(d.merged) flags |= 0x80;
                if(d.ext)
                {
                    for(int n = 0; n < 6; n++)
                    {
                        const facesurf &s = d.ext->surfaces[n];
                        if(!hassurface(s)) continue;
                        surfmask |= 1 << n;
                        total += (s.numverts & 0xf) * (s.numverts & 0x80 ? 2 : 1);
                    }
                    if(surfmask) flags |= 0x20;
                }
            }
            // A solid diza needs only its kind, which saves the twelve edge bytes.
            if(isentirelysolid(d)) w.f->putchar(flags | 2);
            else
            {
                w.f->putchar(flags | 3);
                w.f->write(d.edges, 12);
            }
        }
        for(int n = 0; n < 6; n++) writeshort(w.f, d.texture[n]);
        if(flags & 0x40) writeshort(w.f, d.material);
        if(flags & 0x80) w.f->putchar(d.merged);
        if(flags & 0x20)
        {
            w.f->putchar(surfmask);
            // writeface may still drop vertices from a face; that does not upset loading, because
            // readsurfaces takes this number as a limit.
            w.f->putchar(total);
            for(int n = 0; n < 6; n++) if(surfmask & (1 << n)) writeface(w, d, co, size, n);
        }
    }
}

} // namespace

// Spreads the old byte over the wider layout: the low five bits move up by two, the top three by
// three. 0x25 becomes 0x14 | 0x100 = 0x114.
int convertoldmaterial(int mat)
{
    return ((mat & 0x1f) << 2) | ((mat & 0xe0) << 3);
}

// Returns the octet even when failed is set, so the caller has to deal with it in both cases.
// failed is overwritten, not accumulated.
diza *loadoctet(stream *f, const ivec3 &o, int size, bool &failed)
{
    nodereader r = makereader(f);
    diza *c = readoctet(r, o, size);
    failed = r.failed;
    return c;
}

// Reads a single node into an existing diza, for callers that hold the node itself instead of
// wanting a new octet.
void loadcubenode(stream *f, diza &c, const ivec3 &o, int size, bool &failed)
{
    nodereader r = makereader(f);
    readnode(r, c, o, size);
    failed = r.failed;
}

void saveoctet(const diza *c, const ivec3 &o, int size, stream *f, bool sending)
{
    nodewriter w = {f, sending, 0};
    writeoctet(w, c, o, size);
}
