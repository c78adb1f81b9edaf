// The model inspector's report.
#include "modelinfo.h"

#include <cstdarg>
#include <cstdio>

#include "models/animmodel.h"

namespace {

// Appends one formatted piece to out. The attribute makes the compiler check the arguments against
// fmt, counting from 1: fmt is the second parameter and the values start at the third. A single
// call adds at most 1023 characters, as vsnprintf cuts longer text to fit buf.
void addf(std::string &out, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void addf(std::string &out, const char *fmt, ...)
{
    char buf[1024];
    va_list args;
    va_start(args, fmt);
    vsnprintf(buf, sizeof(buf), fmt, args);
    va_end(args);
    out += buf;
}

// Indexed by the value of type(), so the order here must follow the model type numbering.
const char *const typenames[nummodeltypes] = {"md2", "md3", "md5", "obj", "smd", "iqm"};

} // namespace

std::string describemodel(model *m)
{
    std::string out;
    int type = m->type();
    addf(out, "type %s\n", type >= 0 && type < nummodeltypes ? typenames[type] : "unknown");
    animmodel *am = static_cast<animmodel *>(m);
    addf(out, "parts %d\n", am->parts.length);
    for(int i = 0; i < am->parts.length; i++)
    {
        const animmodel::part &p = *am->parts[i];
        const animmodel::meshgroup *g = p.meshes;
        addf(out, "part %d frames %d meshes %d bones %d\n", i, g ? g->numframes() : 0, g ? g->meshes.length : 0,
             g ? g->numbones() : 0);
        // A part without a mesh group keeps its line of zeros, so part numbers stay in step with
        // am->parts; its links and animations are left out.
        if(!g) continue;
        for(int j = 0; j < g->meshes.length; j++)
        {
            const animmodel::mesh &x = *g->meshes[j];
            addf(out, "  mesh %d name %s verts %d tris %d\n", j, x.name ? x.name : "", x.vertexcount(), x.trianglecount());
        }
        if(g->numtags())
        {
            out += "  tags";
            for(int t = 0; t < g->numtags(); t++) addf(out, " %s", g->tagname(t));
            out += "\n";
        }
        for(const partlink &l : p.links)
        {
            // Links print the child's index in am->parts, or -1 when the link has no part. A tag
            // index out of range prints as an empty name.
            int child = l.part ? am->parts.find(l.part) : -1;
            const char *tag = l.tag >= 0 && l.tag < g->numtags() ? g->tagname(l.tag) : "";
            addf(out, "  link %d %s\n", child, tag);
        }
        for(int a = 0; a < maxanimparts; a++)
        {
            // A null entry means this animation part has no table.
            if(!p.anims[a]) continue;
            for(int id = 0; id < numanims; id++)
                for(const partanim &v : p.anims[a][id])
                    addf(out, "  anim %d %d frame %d range %d speed %g\n", a, id, v.frame, v.range, v.speed);
        }
    }
    vec3f center, radius;
    m->boundbox(center, radius);
    addf(out, "bbox center %g %g %g radius %g %g %g\n", center.x, center.y, center.z, radius.x, radius.y, radius.z);
    return out;
}
