// What the game hands the models to draw, recorded instead of drawn.
//
// The game test program links with the models' `rendermodel`,
// `renderdynentmodel` and `preloadmodel` and the effects' `particletextframe`
// and `particletextcopy` wrapped (see tests/CMakeLists.txt): while a
// `drawrecorder` exists, every call is kept in it and nothing is drawn or
// queued; otherwise the calls go through.
#pragma once

#include <string>
#include <vector>

#include "shared/vec.h"

struct dynent;
struct modelattach;

struct drawnattachment
{
    std::string tag, name;  // name empty for none
    int anim = 0, basetime = 0;
    vec3f *pos = nullptr;
};

// One model instance: a character (through renderdynentmodel: hold, attack,
// delay, lastaction, lastpain, fade, ragdoll) or any model (through
// rendermodel: anim, o, yaw, pitch, flags, basetime2, fade).
struct drawncall
{
    bool character = false;
    dynent *d = nullptr;
    std::string name;
    std::vector<drawnattachment> attachments;
    int hold = 0, attack = 0, delay = 0, lastaction = 0, lastpain = 0;
    bool ragdoll = false;
    int anim = 0, flags = 0, basetime = 0, basetime2 = 0;
    vec3f o;
    float yaw = 0, pitch = 0, fade = 1;

    const drawnattachment *attachment(const char *tag) const
    {
        for(const drawnattachment &a : attachments) if(a.tag == tag) return &a;
        return nullptr;
    }
};

// A text particle: for this frame (fade -1) or rising (particletextcopy).
struct drawntext
{
    vec3f pos;
    std::string text;
    int colour = 0, fade = -1, gravity = 0;
    float size = 0;
};

struct drawrecorder
{
    std::vector<drawncall> calls;
    std::vector<drawntext> texts;
    std::vector<std::string> preloads;
    drawrecorder();
    ~drawrecorder();
    // The calls drawing that entity, in order.
    std::vector<const drawncall *> of(const dynent *d) const
    {
        std::vector<const drawncall *> found;
        for(const drawncall &c : calls) if(c.d == d) found.push_back(&c);
        return found;
    }
    const drawncall *named(const char *name) const
    {
        for(const drawncall &c : calls) if(c.name == name) return &c;
        return nullptr;
    }
};
