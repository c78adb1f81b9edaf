// Shader definition commands and the "//:" source directives that generate
// fog code, water fading, shadow-map lookups, dynamic lights and variants.
#include "gl/gl_local.h"
#include "gl/shaderdefs.h"

#include <cstdio>
#include <string>

#include "gl/gl.h"
#include "gl/texture.h"
#include "render/shadowmap.h"
#include "script/script.h"
#include "shared/channel.h"
#include "shared/runtime.h"

// Read-only limits (minimum above maximum): only the program writes them.
VARFULL(reservevpparams, "reservevpparams", 0, 1, 16, 0, nullptr);
VARFULL(maxvsuniforms, "maxvsuniforms", 0, 1, 0, 0, nullptr);
VARFULL(maxfsuniforms, "maxfsuniforms", 0, 1, 0, 0, nullptr);
VARFULL(maxvaryings, "maxvaryings", 0, 1, 0, 0, nullptr);
// At 1, compile errors of variants are reported as well; at 2, so are the logs of stages that
// compiled.
VAR(dbgshader, 0, 0, 2);
VAR(dbgubo, 0, 0, 1);
// At 0, defineshaderdeferred runs a definition at once instead of storing it.
VAR(defershaders, 0, 1, 1);
VARFP(shaderdetail, 0, 3, 3, shaderdetailchanged());

// Forced shaders are resolved again at once. The others only lose detailshader, which makes
// isshaderdefined answer 0 until something resolves them.
void shaderdetailchanged()
{
    loopshaders([](shaderprogram *s)
    {
        if(s->forced) resolvedetailshader(s, true, true);
        else s->detailshader = nullptr;
    });
    relinkslotparams();
}

// ---------------------------------------------------------------------------
// Source texts

const char *findmainline(const char *src)
{
    // The first "main" in the text decides, even inside a longer word or a comment, so text ahead
    // of the main function should not contain it. The search then steps back to the last line
    // break or semicolon: "float a; void main(void)" gives " void main(void)".
    const char *main = strstr(src, "main");
    if(!main) return nullptr;
    while(main > src && main[-1] != '\n' && main[-1] != '\r' && main[-1] != ';') main--;
    return main;
}

// The character after the first line feed following `p`, or the end.
static const char *directivelineend(const char *p)
{
    const char *nl = strchr(p, '\n');
    return nl ? nl + 1 : p + strlen(p);
}

void adduniformdecls(std::string &vs, std::string &fs, const growarray<const char *> &names)
{
    if(names.empty()) return;
    const char *vsmain = findmainline(vs.c_str()), *fsmain = findmainline(fs.c_str());
    // Both stages get the declarations or neither does.
    if(!vsmain || !fsmain) return;
    std::string decls;
    for(const char *name : names)
    {
        decls += "\nuniform vec4 ";
        decls += name;
        decls += ";\n";
    }
    // Both positions are worked out before either insertion, since changing a string invalidates
    // pointers into it.
    size_t vspos = size_t(vsmain - vs.c_str()), fspos = size_t(fsmain - fs.c_str());
    vs.insert(vspos, decls);
    fs.insert(fspos, decls);
}

// Text up to the main line + `decls` + text up to the last "}" + `tail` + the
// rest; false (text unchanged) without a main line or a "}".
static bool wrapbody(std::string &src, const std::string &decls, const std::string &tail)
{
    // "void main(void) { x; }" becomes decls, "void main(void) { x; ", tail and "}". The tail
    // lands at the end of main only if main is the last body in the text.
    const char *text = src.c_str();
    const char *mainline = findmainline(text);
    const char *close = strrchr(text, '}');
    if(!mainline || !close) return false;
    size_t mainpos = size_t(mainline - text), closepos = size_t(close - text);
    // A last "}" ahead of the main line belongs to something else, and the length taken below
    // would wrap around.
    if(closepos < mainpos) return false;
    std::string out;
    out.reserve(src.size() + decls.size() + tail.size());
    out.append(src, 0, mainpos);
    out += decls;
    out.append(src, mainpos, closepos - mainpos);
    out += tail;
    out.append(src, closepos, std::string::npos);
    src.swap(out);
    return true;
}

// The fragment directive may carry a colour expression: "//:fogrgba vec4(0.0)" sets rgba and makes
// the colour "vec4(0.0)", while a bare "//:fog" uses the fogcolor uniform. A directive in one
// stage is enough for both to be changed, because they share the fogcoord varying.
void genfogshader(std::string &vs, std::string &fs)
{
    const char *vsfog = strstr(vs.c_str(), "//:fog"), *fsfog = strstr(fs.c_str(), "//:fog");
    if(!vsfog && !fsfog) return;
    std::string colour = "fogcolor";
    bool rgba = false;
    if(fsfog)
    {
        const char *p = fsfog + 6;
        rgba = !strncmp(p, "rgba", 4);
        while(isalpha(uchar(*p))) p++;
        while(*p && !isspace(uchar(*p))) p++;
        while(*p == ' ' || *p == '\t' || *p == '\v' || *p == '\f') p++;
        const char *end = p;
        while(*end && *end != '\r' && *end != '\n') end++;
        if(end > p) colour.assign(p, size_t(end - p));
    }
    // The fog line reads gl_Position, so it has to come after the shader's own code has written
    // it.
    wrapbody(vs, "\nuniform vec4 fogplane;\nvarying float fogcoord;\n", "\nfogcoord = dot(fogplane, gl_Position);\n");
    std::string tail = "\n#define FOG_COLOR " + colour;
    // A clamped factor of 1 keeps the shader's colour and 0 gives pure fog. The rgba form mixes
    // alpha too; the other leaves it alone.
    tail += rgba ? "\ngl_FragColor = mix((FOG_COLOR), gl_FragColor, clamp(fogcoord*fogparams.x + fogparams.y, 0.0, 1.0));\n"
                 : "\ngl_FragColor.rgb = mix((FOG_COLOR).rgb, gl_FragColor.rgb, clamp(fogcoord*fogparams.x + fogparams.y, 0.0, 1.0));\n";
    wrapbody(fs, "\nuniform vec3 fogcolor;\nuniform vec2 fogparams;\nvarying float fogcoord;\n", tail);
}

// Works on copies and swaps them in only after both stages could be wrapped, so a false result
// leaves the texts unchanged. The vertex source must call its position vvertex.
bool genwatertexts(std::string &vs, std::string &fs)
{
    if(!strstr(vs.c_str(), "//:water") && !strstr(fs.c_str(), "//:water")) return false;
    std::string newvs = vs, newfs = fs;
    if(!wrapbody(newvs, "\nuniform vec4 waterfadeparams;\nvarying float fadedepth;\n",
                 "\nfadedepth = vvertex.z*waterfadeparams.x + waterfadeparams.y;\n")) return false;
    if(!wrapbody(newfs, "\nvarying float fadedepth;\n", "\ngl_FragColor.a = fadedepth;\n")) return false;
    vs.swap(newvs);
    fs.swap(newfs);
    return true;
}

static void genwatervariant(shaderprogram *s, const char *name, const std::string &vs, const std::string &fs, int row)
{
    std::string wvs = vs, wfs = fs;
    if(!genwatertexts(wvs, wfs)) return;
    fixedstring varname;
    formatfixed(varname, "<water>%s", name);
    createshader(s->type, varname, wvs.c_str(), wfs.c_str(), s, row);
}

// Where a directive's generated declarations go: the main line, or the start
// of the text when the main line comes after the directive's line.
static bool insertionpoint(const char *text, const char *directive, size_t &ins, size_t &lineend)
{
    // Declarations must come before the generated code that uses them. If the directive is inside
    // main they go ahead of the main line; if main starts further down they go to the start of the
    // text. Either way ins does not exceed lineend, which the callers rely on when they copy the
    // piece between the two.
    const char *mainline = findmainline(text);
    if(!mainline) return false;
    const char *end = directivelineend(directive);
    ins = mainline > end ? 0 : size_t(mainline - text);
    lineend = size_t(end - text);
    if(lineend < ins) ins = 0;
    return true;
}

// Reads the variable named after a fragment directive ("//:shadowmap lit"):
// at most 100 characters, on the directive's own line.
static bool directivevariable(const char *directive, size_t length, char (&var)[101])
{
    const char *p = directive + length;
    while(*p == ' ' || *p == '\t') p++;
    size_t n = 0;
    while(p[n] && !isspace(uchar(p[n])) && n < sizeof(var) - 1) n++;
    memcpy(var, p, n);
    var[n] = '\0';
    return n > 0;
}

// Both stages need the directive, and the fragment one must name the colour variable to darken.
// The generated code goes straight after the directive's line, so it works on values computed
// above it and the rest of the body still follows.
bool genshadowmaptexts(std::string &vs, std::string &fs)
{
    const char *vsdir = strstr(vs.c_str(), "//:shadowmap"), *fsdir = strstr(fs.c_str(), "//:shadowmap");
    if(!vsdir || !fsdir) return false;
    char var[101];
    if(!directivevariable(fsdir, strlen("//:shadowmap"), var)) return false;
    size_t vsins, vsend, fsins, fsend;
    if(!insertionpoint(vs.c_str(), vsdir, vsins, vsend) || !insertionpoint(fs.c_str(), fsdir, fsins, fsend)) return false;

    std::string newvs;
    newvs.append(vs, 0, vsins);
    newvs += "uniform mat4 shadowmapproject;\nvarying vec3 shadowmaptc;\n";
    newvs.append(vs, vsins, vsend - vsins);
    newvs += "shadowmaptc = vec3(shadowmapproject * vvertex);\n";
    newvs.append(vs, vsend, std::string::npos);

    std::string newfs;
    newfs.append(fs, 0, fsins);
    newfs += "uniform sampler2D shadowmap;\nuniform vec4 shadowmapambient;\nvarying vec3 shadowmaptc;\n";
    newfs.append(fs, fsins, fsend - fsins);
    // The test is chosen while the text is generated, so a changed smoothshadowmappeel only
    // reaches shaders generated afterwards.
    if(smoothshadowmappeel)
        newfs += "vec4 smvals = texture2D(shadowmap, shadowmaptc.xy);\n"
                 "vec2 smdiff = clamp(smvals.xz - shadowmaptc.zz*smvals.y, 0.0, 1.0);\n"
                 "float shadowed = clamp((smdiff.x > 0.0 ? smvals.w : 0.0) - 8.0*smdiff.y, 0.0, 1.0);\n";
    else
        newfs += "vec4 smvals = texture2D(shadowmap, shadowmaptc.xy);\n"
                 "float smtest = shadowmaptc.z*smvals.y;\n"
                 "float shadowed = smtest < smvals.x && smtest > smvals.z ? smvals.w : 0.0;\n";
    fixedstring line;
    // Darkens towards the ambient level, not to black: a channel of 0.8 with ambient 0.3 and
    // shadowed 1 loses 0.5 and ends at 0.3. A channel already below ambient stays as it is.
    formatfixed(line, "%s.rgb -= shadowed*clamp(%s.rgb - shadowmapambient.rgb, 0.0, 1.0);\n", var, var);
    newfs += line;
    newfs.append(fs, fsend, std::string::npos);
    vs.swap(newvs);
    fs.swap(newfs);
    return true;
}

bool gendynlighttexts(std::string &vs, std::string &fs, int k)
{
    const char *vsdir = strstr(vs.c_str(), "//:dynlight"), *fsdir = strstr(fs.c_str(), "//:dynlight");
    if(!vsdir || !fsdir) return false;
    char var[101];
    if(!directivevariable(fsdir, strlen("//:dynlight"), var)) return false;
    size_t vsins, vsend, fsins, fsend;
    if(!insertionpoint(vs.c_str(), vsdir, vsins, vsend) || !insertionpoint(fs.c_str(), fsdir, fsins, fsend)) return false;

    // pervertex is the highest light number that may have its own varying. For k = 5 a value of 4
    // gives five varyings, while 0 gives a single one, for light 0.
    int pervertex = glversion >= 300 || maxvaryings >= 48 ? 4 : 0;
    int numvaryings = minimum(k, pervertex + 1);
    std::string varyings;
    fixedstring line;
    for(int i = 0; i < numvaryings; i++)
    {
        // Three varyings make one declaration: "varying vec3 dynlight0dir, dynlight1dir,
        // dynlight2dir;".
        formatfixed(line, "%sdynlight%ddir%s", i ? " " : "varying vec3 ", i, i + 1 < numvaryings ? "," : ";\n");
        varyings += line;
    }

    std::string newvs;
    newvs.append(vs, 0, vsins);
    formatfixed(line, "uniform vec4 dynlightpos[%d];\n", k);
    newvs += line;
    newvs += varyings;
    newvs.append(vs, vsins, vsend - vsins);
    for(int i = 0; i < numvaryings; i++)
    {
        formatfixed(line, "dynlight%ddir = vvertex.xyz*dynlightpos[%d].w + dynlightpos[%d].xyz;\n", i, i, i);
        newvs += line;
    }
    newvs.append(vs, vsend, std::string::npos);

    std::string newfs;
    newfs.append(fs, 0, fsins);
    formatfixed(line, "uniform vec4 dynlightpos[%d];\n", k);
    newfs += line;
    formatfixed(line, "uniform vec3 dynlightcolor[%d];\n", k);
    newfs += line;
    newfs += varyings;
    newfs.append(fs, fsins, fsend - fsins);
    for(int i = 0; i < k; i++)
    {
        // A light without a varying gets its vector from light 0's, not from vvertex. Its
        // dynlightpos entry must therefore be given relative to light 0's scaled vector in this
        // case.
        if(i > pervertex)
        {
            formatfixed(line, "vec3 dynlight%ddir = dynlight0dir*dynlightpos[%d].w + dynlightpos[%d].xyz;\n", i, i, i);
            newfs += line;
        }
        // The light fades with the squared length of its vector: at length 0.5 the dot product is
        // 0.25 and 0.75 of the colour is added, and from length 1 on nothing is.
        formatfixed(line, "%s.rgb += dynlightcolor[%d] * (1.0 - clamp(dot(dynlight%ddir, dynlight%ddir), 0.0, 1.0));\n", var, i, i, i);
        newfs += line;
    }
    newfs.append(fs, fsend, std::string::npos);
    vs.swap(newvs);
    fs.swap(newfs);
    return true;
}

// Creates variants for one to five lights in that order and stops at the first failure, so there
// is no larger count after a missing one. All of them belong to s, and each water copy goes two
// rows further on.
static void gendynlightvariants(shaderprogram *s, const char *name, const std::string &vs, const std::string &fs, int row)
{
    for(int k = 1; k <= 5; k++)
    {
        std::string dvs = vs, dfs = fs;
        if(!gendynlighttexts(dvs, dfs, k)) return;
        fixedstring varname;
        formatfixed(varname, "<dynlight %d>%s", k, name);
        if(!createshader(s->type, varname, dvs.c_str(), dfs.c_str(), s, row)) return;
        if(row < 4) genwatervariant(s, varname, dvs, dfs, row + 2);
    }
}

// The shadowed shader goes to row 1 and its water copy to row 3. The light variants are built from
// the shadowed texts, so they carry both effects, and they follow it in row 1.
static void genshadowmapvariant(shaderprogram *s, const char *name, const std::string &vs, const std::string &fs)
{
    std::string svs = vs, sfs = fs;
    if(!genshadowmaptexts(svs, sfs)) return;
    fixedstring varname;
    formatfixed(varname, "<shadowmap>%s", name);
    if(!createshader(s->type, varname, svs.c_str(), sfs.c_str(), s, 1)) return;
    genwatervariant(s, varname, svs, sfs, 3);
    if(strstr(vs.c_str(), "//:dynlight")) gendynlightvariants(s, varname, svs, sfs, 1);
}

// Works in place and keeps the length of the text. A plain marker is blanked, which turns the rest
// of its line from a comment into code: "//:variant x = 1.0;" leaves ten spaces and " x = 1.0;".
// Returns true for a row marker as well.
bool expandvariantmarkers(std::string &src, int &rowoffset)
{
    bool found = false;
    for(size_t pos = src.find("//:variant"); pos != std::string::npos; pos = src.find("//:variant", pos))
    {
        found = true;
        int offset = 0;
        const char *after = src.c_str() + pos + 10;
        size_t next = pos + 10;
        // A row marker such as "//:variantrow 1" only sets rowoffset and stays in place as a
        // comment. With several, the last one read counts.
        if(!strncmp(after, "row", 3) && sscanf(after + 3, "%d", &offset) == 1)
        {
            rowoffset = offset;
            pos = next;
            continue;
        }
        src.replace(pos, 10, 10, ' ');
        if(!src.compare(next, 8, "override"))
        {
            // The marked line replaces the next one.
            src.replace(next, 8, 8, ' ');
            size_t lineend = src.find('\n', next);
            if(lineend == std::string::npos) lineend = src.size();
            // Line breaks are skipped, so the next line with characters in it is the one blanked.
            // The breaks themselves stay, which keeps line numbers in error listings right.
            size_t nextline = lineend;
            while(nextline < src.size() && (src[nextline] == '\r' || src[nextline] == '\n')) nextline++;
            size_t nextend = nextline;
            while(nextend < src.size() && src[nextend] != '\r' && src[nextend] != '\n') nextend++;
            src.replace(nextline, nextend - nextline, nextend - nextline, ' ');
        }
        pos = next;
    }
    return found;
}

// The markers of the fragment source are read second, so its row offset replaces one from the
// vertex source. The offset counts from the given row: row 1 with offset 2 creates the variant in
// row 3, and a result outside the table creates nothing.
static void genvariantshader(shaderprogram *s, const char *name, const std::string &vs, const std::string &fs, int row)
{
    std::string vvs = vs, vfs = fs;
    int rowoffset = 0;
    bool vsfound = expandvariantmarkers(vvs, rowoffset);
    bool fsfound = expandvariantmarkers(vfs, rowoffset);
    int newrow = row + rowoffset;
    if(newrow < 0 || newrow >= shaderrows) return;
    // The number of variants already in the row goes into the name, so each new one gets a name of
    // its own.
    int n = s->numvariants(newrow);
    fixedstring varname;
    formatfixed(varname, "<variant:%d,%d>%s", n, newrow, name);
    // A source without markers reuses a stage: the first variant's of that
    // row when the row has one, else the parent's.
    fixedstring reuse;
    if(n > 0) formatfixed(reuse, "%d", newrow);
    else reuse[0] = '\0';
    if(!vsfound) vvs = reuse;
    if(!fsfound) vfs = reuse;
    createshader(s->type, varname, vvs.c_str(), vfs.c_str(), s, newrow);
}

// ---------------------------------------------------------------------------
// Declarations read from a vertex source

void readshaderdecls(shaderprogram *s, const char *vs)
{
    for(const char *p = strstr(vs, "//:attrib"); p; p = strstr(p + 9, "//:attrib"))
    {
        char name[101];
        int loc = 0;
        // Both the name and the location are required: "//:attrib vtangent 1" is accepted,
        // "//:attrib vtangent" alone is not unless a number happens to follow.
        if(sscanf(p, "//:attrib %100s %d", name, &loc) != 2) continue;
        attribdecl &a = s->attribdecls.add();
        // The buffer is local to the loop, so the interned name is what the record keeps.
        a.name = internparamname(name);
        a.location = loc;
    }
    for(const char *p = strstr(vs, "//:uniform"); p; p = strstr(p + 10, "//:uniform"))
    {
        char name[101], block[101];
        int binding = 0, stride = 0;
        // The scan also crosses line breaks. A bare "//:uniform colour" followed by "uniform vec4
        // x;" reads "uniform" as the block and stops at "vec4", giving two fields. That is why
        // only three or more, with a readable binding number, make a block uniform; the fourth is
        // the stride.
        int fields = sscanf(p, "//:uniform %100s %100s %d %d", name, block, &binding, &stride);
        if(fields < 1) continue;
        uniformdecl &u = s->uniformdecls.add();
        u.name = internparamname(name);
        u.offset = -1;
        u.blocksize = -1;
        u.data = nullptr;
        u.version = -1;
        if(fields >= 3)
        {
            u.blockname = internparamname(block);
            u.location = -1;
            u.bindingpoint = binding;
            u.stride = fields >= 4 ? stride : 0;
        }
        else
        {
            u.blockname = nullptr;
            u.location = u.bindingpoint = u.stride = -1;
        }
    }
}

// ---------------------------------------------------------------------------
// Commands

void defineshader(int type, const char *name, const char *vs, const char *fs)
{
    shaderprogram *existing = lookupshader(name);
    // A usable shader is not defined again; running the same script twice has an effect only after
    // detailshader was cleared, as teardown does.
    if(existing && existing->detailshader) return;
    fixedstring caption;
    formatfixed(caption, "shader %s", name);
    showprogress(loadprogress, caption);
    std::string vsrc = vs, fsrc = fs;
    if(!pendingparams.empty())
    {
        growarray<const char *> names;
        for(const slotparam &p : pendingparams) names.add(p.name);
        adduniformdecls(vsrc, fsrc, names);
    }
    // Fog goes in before the variants are made, so they inherit it. The water code is then added
    // behind it, and its alpha value is the one that remains.
    genfogshader(vsrc, fsrc);
    shaderprogram *s = createshader(type, name, vsrc.c_str(), fsrc.c_str(), nullptr, 0);
    if(s)
    {
        // Tested on the vertex source only. Row 2 takes the water copy, row 1 the shadowed one and
        // row 0 the light variants.
        if(strstr(vsrc.c_str(), "//:water")) genwatervariant(s, s->name, vsrc, fsrc, 2);
        if(strstr(vsrc.c_str(), "//:shadowmap")) genshadowmapvariant(s, s->name, vsrc, fsrc);
        if(strstr(vsrc.c_str(), "//:dynlight")) gendynlightvariants(s, s->name, vsrc, fsrc, 0);
    }
    pendingparams.setlength(0);
}

void definevariantshader(int type, const char *name, int row, const char *vs, const char *fs)
{
    // A negative row defines the plain shader itself; zero and up need a parent that is already
    // usable.
    if(row < 0)
    {
        defineshader(type, name, vs, fs);
        return;
    }
    if(row >= shaderrows) return;
    shaderprogram *parent = lookupshader(name);
    if(!parent || !parent->detailshader) return;
    int n = parent->numvariants(row);
    fixedstring varname;
    formatfixed(varname, "<variant:%d,%d>%s", n, row, name);
    std::string vsrc = vs, fsrc = fs;
    // createshader gives a variant its parent's defaults, not the pending parameters, so the
    // uniforms declared here come from the parent too.
    if(!parent->defaults.empty())
    {
        growarray<const char *> names;
        for(const shaderuniform &u : parent->defaults) names.add(u.name);
        adduniformdecls(vsrc, fsrc, names);
    }
    genfogshader(vsrc, fsrc);
    shaderprogram *v = createshader(type, varname, vsrc.c_str(), fsrc.c_str(), parent, row);
    if(!v) return;
    // Further variants are attached to parent, not to v: rebuildshaders only walks the variant
    // lists of shaders without a parent.
    if(strstr(vsrc.c_str(), "//:dynlight")) gendynlightvariants(parent, varname, vsrc, fsrc, row);
    if(strstr(vsrc.c_str(), "//:variant") || strstr(fsrc.c_str(), "//:variant")) genvariantshader(parent, varname, vsrc, fsrc, row);
}

void setpendingparam(const char *name, float x, float y, float z, float w)
{
    const char *interned = internparamname(name);
    // Names are interned, so comparing pointers is enough. Setting a name twice replaces its
    // value, which avoids declaring the same uniform twice.
    for(slotparam &p : pendingparams) if(p.name == interned)
    {
        p.val[0] = x; p.val[1] = y; p.val[2] = z; p.val[3] = w;
        return;
    }
    slotparam &p = pendingparams.add();
    p.name = interned;
    p.loc = -1;
    p.val[0] = x; p.val[1] = y; p.val[2] = z; p.val[3] = w;
}

void defineshaderdeferred(int type, const char *name, const char *definition)
{
    shaderprogram *s = lookupshader(name);
    // A record that is already valid wins over a later deferred definition.
    if(s && !s->invalid()) return;
    if(!defershaders)
    {
        runscript(definition);
        return;
    }
    s = newshaderrecord(name);
    deletearray(s->deferred);
    s->deferred = dupstring(definition);
    // The added bit makes rebuildshaders leave the record alone, as it has only a definition text
    // and no stage sources yet.
    s->type = type | shaderdeferred;
    s->standard = standardshaderloading;
}

ICOMMAND(shader, "isss", (int *type, char *name, char *vs, char *fs), defineshader(*type, name, vs, fs));
ICOMMAND(variantshader, "isiss", (int *type, char *name, int *row, char *vs, char *fs), definevariantshader(*type, name, *row, vs, fs));
// Pending parameters are dropped even when the name is unknown; slotshader then keeps its earlier
// value.
ICOMMAND(setshader, "s", (char *name),
{
    pendingparams.setlength(0);
    shaderprogram *s = lookupshader(name);
    if(!s) conprintf(conmsgerror, "no such shader: %s", name);
    else slotshader = s;
});
ICOMMAND(altshader, "ss", (char *name, char *altname),
{
    shaderprogram *s = lookupshader(name), *alt = lookupshader(altname);
    if(!s || !alt) return;
    s->alternative = alt;
    resolvedetailshader(s, false, true);
});
// Level 0 fills only the first entry, 1 the first two, and 2 or more all three; a negative level
// changes none.
ICOMMAND(fastshader, "ssi", (char *name, char *fastname, int *level),
{
    shaderprogram *s = lookupshader(name), *fast = lookupshader(fastname);
    if(!s || !fast) return;
    for(int i = 0; i < minimum(*level + 1, 3); i++) s->fastshaders[i] = fast;
    resolvedetailshader(s, false, true);
});
ICOMMAND(defershader, "iss", (int *type, char *name, char *definition), defineshaderdeferred(*type, name, definition));
// Besides resolving now, the forced mark makes shaderdetailchanged and rebuildshaders resolve the
// shader again later.
ICOMMAND(forceshader, "s", (char *name),
{
    shaderprogram *s = lookupshader(name);
    if(!s) return;
    if(!s->detailshader) resolvedetailshader(s, true, true);
    s->forced = true;
});
// Answers 1 only for a resolved shader, so one that is merely stored as deferred gives 0.
ICOMMAND(isshaderdefined, "s", (char *name),
{
    shaderprogram *s = lookupshader(name);
    returnint(s && s->detailshader ? 1 : 0);
});
// This command and the two after it do the same: the value waits in pendingparams until a shader
// definition takes it up or setshader clears the list.
ICOMMAND(setuniformparam, "sffff", (char *name, float *x, float *y, float *z, float *w), setpendingparam(name, *x, *y, *z, *w));
ICOMMAND(setshaderparam, "sffff", (char *name, float *x, float *y, float *z, float *w), setpendingparam(name, *x, *y, *z, *w));
ICOMMAND(defuniformparam, "sffff", (char *name, float *x, float *y, float *z, float *w), setpendingparam(name, *x, *y, *z, *w));
