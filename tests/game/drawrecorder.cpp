// The wrapped drawing calls of the game test program (drawrecorder.h).
#include "drawrecorder.h"

#include "models/model.h"
#include "physics/dynent.h"

namespace
{
    // Shared by the wrappers below: while it is null each call goes on to the real function,
    // otherwise its arguments are copied into this recorder and nothing is drawn.
    drawrecorder *recording = nullptr;

    // Walks the array up to the entry with a null tag; a null array gives an empty list. Tags and
    // names are copied, but `pos` stays the caller's pointer, valid only as long as what it points
    // to.
    std::vector<drawnattachment> attachmentsof(const modelattach *a)
    {
        std::vector<drawnattachment> list;
        for(; a && a->tag; a++) list.push_back({a->tag, a->name ? a->name : "", a->anim, a->basetime, a->pos});
        return list;
    }
}

// Recorders do not nest: a second one takes over the calls, and the end of either sends later
// calls to the real functions.
drawrecorder::drawrecorder() { recording = this; }
drawrecorder::~drawrecorder() { recording = nullptr; }

// C linkage keeps these names as written. The linker's wrapping puts `__wrap_` or `__real_` before
// the mangled symbol, so `_Z12preloadmodelPKc` becomes `__wrap__Z12preloadmodelPKc`. A changed
// signature changes the symbol, so names and parameter lists must follow it by hand.
extern "C"
{
    void __real__Z11rendermodelP11entitylightPKciRK5vec3fffiP6dynentP11modelattachiif(
        entitylight *light, const char *name, int anim, const vec3f &o, float yaw, float pitch, int flags, dynent *d,
        modelattach *a, int basetime, int basetime2, float trans);
    void __real__Z17renderdynentmodelP6dynentPKcP11modelattachiiiiifb(
        dynent *d, const char *name, modelattach *attachments, int hold, int attack, int attackdelay, int lastaction,
        int lastpain, float fade, bool ragdoll);

    void __wrap__Z11rendermodelP11entitylightPKciRK5vec3fffiP6dynentP11modelattachiif(
        entitylight *light, const char *name, int anim, const vec3f &o, float yaw, float pitch, int flags, dynent *d,
        modelattach *a, int basetime, int basetime2, float trans)
    {
        if(!recording)
        {
            __real__Z11rendermodelP11entitylightPKciRK5vec3fffiP6dynentP11modelattachiif(
                light, name, anim, o, yaw, pitch, flags, d, a, basetime, basetime2, trans);
            return;
        }
        drawncall c;
        c.d = d;
        // A null name is kept as empty, since a std::string cannot be built from null.
        c.name = name ? name : "";
        c.attachments = attachmentsof(a);
        c.anim = anim;
        c.o = o;
        c.yaw = yaw;
        c.pitch = pitch;
        c.flags = flags;
        c.basetime = basetime;
        c.basetime2 = basetime2;
        c.fade = trans;
        recording->calls.push_back(c);
    }

    void __wrap__Z17renderdynentmodelP6dynentPKcP11modelattachiiiiifb(
        dynent *d, const char *name, modelattach *attachments, int hold, int attack, int attackdelay, int lastaction,
        int lastpain, float fade, bool ragdoll)
    {
        if(!recording)
        {
            __real__Z17renderdynentmodelP6dynentPKcP11modelattachiiiiifb(
                d, name, attachments, hold, attack, attackdelay, lastaction, lastpain, fade, ragdoll);
            return;
        }
        drawncall c;
        c.character = true;
        c.d = d;
        c.name = name ? name : "";
        c.attachments = attachmentsof(attachments);
        c.hold = hold;
        c.attack = attack;
        c.delay = attackdelay;
        c.lastaction = lastaction;
        c.lastpain = lastpain;
        c.fade = fade;
        c.ragdoll = ragdoll;
        // Copied now, so later movement of the entity does not alter the record; `d` must not be
        // null here.
        c.o = d->pos;
        recording->calls.push_back(c);
    }

    void __real__Z12preloadmodelPKc(const char *name);
    void __wrap__Z12preloadmodelPKc(const char *name)
    {
        if(!recording) __real__Z12preloadmodelPKc(name);
        else if(name && name[0]) recording->preloads.push_back(name);
    }

    void __real__Z17particletextframeRK5vec3fPKci(const vec3f &pos, const char *text, int colour);
    void __wrap__Z17particletextframeRK5vec3fPKci(const vec3f &pos, const char *text, int colour)
    {
        // The fields left out keep their defaults, and fade -1 marks a text for this frame.
        if(!recording) __real__Z17particletextframeRK5vec3fPKci(pos, text, colour);
        else recording->texts.push_back({pos, text, colour});
    }

    void __real__Z16particletextcopyRK5vec3fPKciifi(const vec3f &pos, const char *text, int fade, int colour, float size,
                                                   int gravity);
    void __wrap__Z16particletextcopyRK5vec3fPKciifi(const vec3f &pos, const char *text, int fade, int colour, float size,
                                                   int gravity)
    {
        // The braces follow the order of `drawntext`, not of the parameters: colour comes before
        // fade, and gravity before size.
        if(!recording) __real__Z16particletextcopyRK5vec3fPKciifi(pos, text, fade, colour, size, gravity);
        else recording->texts.push_back({pos, text, colour, fade, gravity, size});
    }
}
