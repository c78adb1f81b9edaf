// The IQM record reader. Offsets and counts are 32-bit values from the file;
// every block they describe is checked against the file size in 64-bit
// arithmetic before a byte of it is read.
#include "models/iqmfile.h"

#include <cstdint>
#include <cstring>

namespace {

// Turns the bytes of an IQM file into the plain records of an iqmfile, or stops at the first
// failed check with a message in error. parseiqm checks the header, sets up a reader over the
// bytes and runs readjoints, then readmeshes and readanims as asked; joints go first because the
// other two compare their counts and indices with out.joints. Each of them goes through
// reader::records, which checks a block, sizes the vector and hands over one record at a time.
// After a failure out may be partly filled. iqmvertexblend stands apart and prepares one vertex's
// weights for the mesh loader.
uint32_t u32(const unsigned char *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
float f32(const unsigned char *p)
{
    uint32_t v = u32(p);
    float f;
    memcpy(&f, &v, 4);
    return f;
}

vec3f vec3at(const unsigned char *p) { return vec3f(f32(p), f32(p + 4), f32(p + 8)); }

// Borrows the bytes and the caller's error string, so both must outlive it. With text left null,
// names are read as empty.
struct reader
{
    const unsigned char *data;
    uint64_t size;
    std::string &error;
    const char *text = nullptr;
    uint32_t textlen = 0;

    bool fail(const char *why)
    {
        error = why;
        return false;
    }
    // count records of recsize bytes at offset lie inside the file (the
    // division keeps a product of two file counts from wrapping).
    bool inside(uint32_t offset, uint64_t count, uint64_t recsize) const
    {
        // The offset is tested first so that the subtraction cannot wrap, and a count of 0 skips
        // the division. With size 100, offset 40 and records of 12 bytes, 5 fit (60 / 5 = 12) and
        // 6 do not (60 / 6 = 10).
        return offset <= size && (!count || (size - offset) / count >= recsize);
    }
    // Reads count records of recsize bytes at offset into out through
    // each(record bytes, element): false, with the message beyond, when they
    // do not all lie in the file (nothing is allocated then), and false when
    // each refuses one.
    template<class T, class F> bool records(uint32_t offset, uint64_t count, uint64_t recsize, std::vector<T> &out,
                                            const char *beyond, F each)
    {
        if(!inside(offset, count, recsize)) return fail(beyond);
        out.resize(count);
        for(uint64_t i = 0; i < count; i++)
            if(!each(data + offset + i * recsize, out[i])) return false;
        return true;
    }
    // A name by its offset in the text block; false, with the message
    // outside, when it does not end there.
    bool name(uint32_t at, std::string &out, const char *outside)
    {
        if(!text)
        {
            out.clear();
            return true;
        }
        // The search stops at the end of the text block, so a name without a zero byte inside it
        // is refused rather than read on into other data.
        const void *end = at < textlen ? memchr(text + at, 0, textlen - at) : nullptr;
        if(!end) return fail(outside);
        out.assign(text + at, static_cast<const char *>(end));
        return true;
    }
};

enum
{
    hversion = 16, hfilesize = 20, hnumtext = 28, hofstext = 32, hnummeshes = 36, hofsmeshes = 40,
    hnumvertexarrays = 44, hnumvertexes = 48, hofsvertexarrays = 52, hnumtriangles = 56, hofstriangles = 60,
    hnumjoints = 68, hofsjoints = 72, hnumposes = 76, hofsposes = 80, hnumanims = 84, hofsanims = 88,
    hnumframes = 92, hnumframechannels = 96, hofsframes = 100
};

// Accepted vertex arrays by type: format (1 unsigned byte, 7 float) and size.
const uint32_t arrayformat[6] = {7, 7, 7, 7, 1, 1}, arraysize[6] = {3, 2, 3, 4, 4, 4};

bool readjoints(reader &r, const unsigned char *h, iqmfile &out)
{
    uint32_t n = u32(h + hnumjoints);
    if(n > 0xFFFF) return r.fail("too many joints");
    return r.records(u32(h + hofsjoints), n, 48, out.joints, "joints beyond the file", [&](const unsigned char *p, iqmjointrec &jr) {
        // The callback gets no index, so it is taken from the element's address; this works
        // because records sizes the vector before the loop and it does not move.
        int32_t j = int32_t(&jr - out.joints.data());
        if(!r.name(u32(p), jr.name, "joint name outside the text")) return false;
        // Joint 0 can only be a root, since even parent 0 is refused for it; the same rule keeps
        // cycles out.
        int32_t parent = int32_t(u32(p + 4));
        // Parents come first: a bone's pose is built on its parent's.
        if(parent >= j) return r.fail("joint parent not before the joint");
        jr.parent = parent < 0 ? -1 : parent;
        jr.translate = vec3at(p + 8);
        for(int k = 0; k < 4; k++) jr.rotate[k] = f32(p + 20 + 4 * k);
        return true;
    });
}

bool readmeshes(reader &r, const unsigned char *h, iqmfile &out)
{
    uint32_t numverts = u32(h + hnumvertexes), numtris = u32(h + hnumtriangles);
    const unsigned char *found[6] = {};
    std::vector<uint32_t> types;
    bool arraysok = r.records(u32(h + hofsvertexarrays), u32(h + hnumvertexarrays), 20, types, "vertex arrays beyond the file",
                              [&](const unsigned char *a, uint32_t &type) {
        type = u32(a);
        uint32_t format = u32(a + 8), comps = u32(a + 12), ofs = u32(a + 16);
        // Other types are skipped before the tables, which have six entries, are indexed. Their
        // offsets stay unchecked because nothing reads them.
        if(type > 5) return true;
        if(format != arrayformat[type] || comps != arraysize[type]) return r.fail("vertex array of an unsupported form");
        if(!r.inside(ofs, uint64_t(numverts) * comps, format == 7 ? 4 : 1)) return r.fail("vertex array beyond the file");
        // If a type appears twice, the later array wins.
        found[type] = r.data + ofs;
        return true;
    });
    if(!arraysok) return false;
    if(!found[0]) return r.fail("no positions");
    auto vec3s = [&](const unsigned char *p, std::vector<vec3f> &v) {
        v.resize(numverts);
        for(uint32_t i = 0; i < numverts; i++) v[i] = vec3at(p + 12 * uint64_t(i));
    };
    vec3s(found[0], out.positions);
    if(found[1])
    {
        out.texcoords.resize(numverts);
        for(uint32_t v = 0; v < numverts; v++) out.texcoords[v] = vec2f(f32(found[1] + 8 * uint64_t(v)), f32(found[1] + 8 * uint64_t(v) + 4));
    }
    if(found[2]) vec3s(found[2], out.normals);
    if(found[3])
    {
        out.tangents.resize(uint64_t(numverts) * 4);
        for(uint64_t k = 0; k < out.tangents.size(); k++) out.tangents[k] = f32(found[3] + 4 * k);
    }
    // Indices and weights are taken only as a pair; with one missing, both vectors stay empty. A
    // slot of weight 0 may name any bone.
    if(found[4] && found[5])
    {
        out.blendindices.assign(found[4], found[4] + uint64_t(numverts) * 4);
        out.blendweights.assign(found[5], found[5] + uint64_t(numverts) * 4);
        // A bone that carries weight must exist.
        for(uint64_t k = 0; k < out.blendindices.size(); k++)
            if(out.blendweights[k] && out.blendindices[k] >= out.joints.size()) return r.fail("blend index beyond the joints");
    }

    uint32_t ofstris = u32(h + hofstriangles);
    // Checked before the resize, so the file's own size bounds the allocation.
    if(!r.inside(ofstris, numtris, 12)) return r.fail("triangles beyond the file");
    out.triangles.resize(uint64_t(numtris) * 3);
    for(uint64_t k = 0; k < out.triangles.size(); k++) out.triangles[k] = u32(r.data + ofstris + 4 * k);
    return r.records(u32(h + hofsmeshes), u32(h + hnummeshes), 24, out.meshes, "meshes beyond the file",
                     [&](const unsigned char *p, iqmmeshrec &m) {
        if(!r.name(u32(p), m.name, "mesh name outside the text")) return false;
        m.firstvert = u32(p + 8);
        m.numverts = u32(p + 12);
        m.firsttri = u32(p + 16);
        m.numtris = u32(p + 20);
        if(uint64_t(m.firstvert) + m.numverts > numverts) return r.fail("mesh vertices beyond the vertex arrays");
        // Indices are later stored relative to firstvert in 16 bits, so 65536 vertices, numbered 0
        // to 65535, are the most that fit.
        if(m.numverts > 65536) return r.fail("mesh beyond 16-bit vertex indices");
        if(uint64_t(m.firsttri) + m.numtris > numtris) return r.fail("mesh triangles beyond the triangle list");
        for(uint64_t k = uint64_t(m.firsttri) * 3; k < (uint64_t(m.firsttri) + m.numtris) * 3; k++)
        {
            uint32_t v = out.triangles[k];
            // The first test keeps the unsigned subtraction from wrapping. With firstvert 10 and
            // numverts 4, indices 10 to 13 pass.
            if(v < m.firstvert || v - m.firstvert >= m.numverts) return r.fail("triangle vertex outside its mesh");
        }
        return true;
    });
}

bool readanims(reader &r, const unsigned char *h, iqmfile &out)
{
    uint32_t nanims = u32(h + hnumanims);
    // Poses and frames are left empty too, even if the file has them.
    if(!nanims) return true;
    uint32_t njoints = uint32_t(out.joints.size());
    // Pose j drives bone j.
    if(u32(h + hnumposes) < njoints) return r.fail("fewer poses than joints");
    uint64_t perframe = 0;
    bool posesok = r.records(u32(h + hofsposes), njoints, 88, out.poses, "poses beyond the file", [&](const unsigned char *p, iqmposerec &pr) {
        pr.mask = u32(p + 4) & 0x3FF;
        for(int c = 0; c < 10; c++)
        {
            // A channel's value is its offset, plus the stored frame value times scale if its mask
            // bit is set: offset 1, scale 0.5 and a stored 4 give 3.
            pr.offset[c] = f32(p + 8 + 4 * c);
            pr.scale[c] = f32(p + 48 + 4 * c);
            if(pr.mask & (1u << c)) perframe++;
        }
        return true;
    });
    if(!posesok) return false;
    out.numframes = u32(h + hnumframes);
    out.framechannels = u32(h + hnumframechannels);
    // A frame's bones take their values in turn; they must fit in the frame.
    if(perframe > out.framechannels) return r.fail("poses take more values than a frame holds");
    uint32_t ofsframes = u32(h + hofsframes);
    // The product of two 32-bit counts fits in 64 bits. With no channels it is 0, so numframes is
    // not bounded here; whoever expands the frames must limit it.
    if(!r.inside(ofsframes, uint64_t(out.numframes) * out.framechannels, 2)) return r.fail("frames beyond the file");
    bool animsok = r.records(u32(h + hofsanims), nanims, 20, out.anims, "animations beyond the file", [&](const unsigned char *p, iqmanimrec &a) {
        if(!r.name(u32(p), a.name, "animation name outside the text")) return false;
        a.firstframe = u32(p + 4);
        a.numframes = u32(p + 8);
        if(uint64_t(a.firstframe) + a.numframes > out.numframes) return r.fail("animation frames beyond the frames");
        return true;
    });
    if(!animsok) return false;
    // Copied last, once every animation's range has passed.
    out.frames.resize(uint64_t(out.numframes) * out.framechannels);
    for(uint64_t k = 0; k < out.frames.size(); k++)
        out.frames[k] = static_cast<unsigned short>(r.data[ofsframes + 2 * k] | r.data[ofsframes + 2 * k + 1] << 8);
    return true;
}

} // namespace

// Sorts the weights in descending order by insertion, bones moving along, and scales them to a sum
// of 1: weights 0, 51, 204, 0 become 0.8 and 0.2 with a count of 2.
iqmblend iqmvertexblend(const unsigned char indices[4], const unsigned char weights[4])
{
    iqmblend b;
    int n = 0;
    for(int k = 0; k < 4; k++)
    {
        float w = float(weights[k]);
        if(w <= 0.001f) continue;
        // Equal weights keep their file order, since a new one goes after those that are as large.
        int at = 0;
        while(at < n && b.weights[at] >= w) at++;
        if(at >= 4) continue;
        for(int i = (n < 4 ? n : 3); i > at; i--)
        {
            b.weights[i] = b.weights[i - 1];
            b.bones[i] = b.bones[i - 1];
        }
        b.weights[at] = w;
        b.bones[at] = indices[k];
        if(n < 4) n++;
    }
    float total = 0;
    for(int i = 0; i < n; i++) total += b.weights[i];
    if(total > 0)
        for(int i = 0; i < n; i++) b.weights[i] /= total;
    // Starts at one, so a vertex without any weight still reports one bone.
    b.count = 1;
    for(int i = 1; i < 4 && b.weights[i]; i++) b.count++;
    return b;
}

bool parseiqm(const unsigned char *data, size_t size, bool meshes, bool anims, iqmfile &out, std::string &error)
{
    out = iqmfile();
    reader r{data, size, error};
    if(size < iqmheadersize) return r.fail("shorter than the header");
    if(memcmp(data, "INTERQUAKEMODEL", 16)) return r.fail("not an IQM file");
    if(u32(data + hversion) != 2) return r.fail("not version 2");
    // Bytes after this size are ignored: with 1000 bytes given and 800 in the header, a block
    // reaching past 800 is refused.
    uint32_t filesize = u32(data + hfilesize);
    if(filesize > iqmmaxfilesize) return r.fail("larger than 16 MiB");
    if(filesize < iqmheadersize || filesize > size) return r.fail("cut short");
    // Everything lies within the size the header gives.
    r.size = filesize;
    uint32_t ofstext = u32(data + hofstext);
    if(ofstext)
    {
        uint32_t numtext = u32(data + hnumtext);
        if(!r.inside(ofstext, numtext, 1)) return r.fail("text beyond the file");
        r.text = reinterpret_cast<const char *>(data + ofstext);
        r.textlen = numtext;
    }
    // Read even when only animations are wanted, because readanims takes as many poses as there
    // are joints.
    if(!readjoints(r, data, out)) return false;
    if(meshes && !readmeshes(r, data, out)) return false;
    if(anims && !readanims(r, data, out)) return false;
    return true;
}
