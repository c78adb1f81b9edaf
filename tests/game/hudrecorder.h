// Recording stand-ins for what the game's HUD and panels draw with: a HUD
// painter that keeps every text and icon with its place on the screen, and
// a GUI that keeps every item call as a line of text. Fixed text metrics
// (20 units a character, 40 a line) make positions exact.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/hud.h"
#include "ui/gui.h"

struct hudrecord
{
    bool icon = false;
    std::string text;   // the text drawn, or empty for an icon
    int cell = -1;      // the icon's atlas cell
    float x = 0, y = 0; // top left in the painter's outermost units
    float scale = 1;    // units of what was drawn per outermost unit
    int colour = 0xFFFFFF, alpha = 255;
    float size = 0;     // an image's side
};

struct hudrecorder : game::hudpainter
{
    std::vector<hudrecord> records;
    std::vector<float> scales{1};
    int depth = 0;

    void pushscale(float s) override
    {
        scales.push_back(scales.back() * s);
    }
    void popscale() override
    {
        if(scales.size() > 1) scales.pop_back();
        else depth--;
    }
    void text(const char *s, float x, float y, int colour, int alpha) override
    {
        hudrecord r;
        r.text = s;
        r.x = x * scales.back();
        r.y = y * scales.back();
        r.scale = scales.back();
        r.colour = colour;
        r.alpha = alpha;
        records.push_back(r);
    }
    void measure(const char *s, float &w, float &h) override
    {
        w = 20.0f * float(strlen(s));
        h = 40;
    }
    void icon(int cell, float x, float y, int alpha) override
    {
        hudrecord r;
        r.icon = true;
        r.cell = cell;
        r.x = x * scales.back();
        r.y = y * scales.back();
        r.scale = scales.back();
        r.alpha = alpha;
        records.push_back(r);
    }

    // Images, the minimap ("minimap") and the teammate blips ("blips") in
    // the order drawn, apart from texts and icons.
    std::vector<hudrecord> images;
    void image(const char *name, float x, float y, float size) override { addimage(name, x, y, size); }
    void minimap(const gameplayer *d, float x, float y, float size, float alpha) override
    {
        (void)d;
        addimage("minimap", x, y, size);
        images.back().alpha = int(alpha * 255);
    }
    void radarblips(const gameplayer *d, float x, float y, float size) override
    {
        (void)d;
        addimage("blips", x, y, size);
    }
    void addimage(const char *name, float x, float y, float size)
    {
        hudrecord r;
        r.text = name;
        r.x = x * scales.back();
        r.y = y * scales.back();
        r.scale = scales.back();
        r.size = size * scales.back();
        images.push_back(r);
    }
    const hudrecord *findimage(const std::string &name) const
    {
        for(const hudrecord &r : images) if(r.text == name) return &r;
        return nullptr;
    }

    // The first text or icon drawn at that scale (any scale when negative).
    static bool atscale(const hudrecord &r, float scale) { return scale < 0 || std::fabs(r.scale - scale) < 1e-6f; }
    const hudrecord *findtext(const std::string &s, float scale = -1) const
    {
        for(const hudrecord &r : records) if(!r.icon && r.text == s && atscale(r, scale)) return &r;
        return nullptr;
    }
    const hudrecord *findicon(int cell, float scale = -1) const
    {
        for(const hudrecord &r : records) if(r.icon && r.cell == cell && atscale(r, scale)) return &r;
        return nullptr;
    }
    std::vector<hudrecord> at(float scale, bool icons) const
    {
        std::vector<hudrecord> out;
        for(const hudrecord &r : records) if(r.icon == icons && atscale(r, scale)) out.push_back(r);
        return out;
    }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for(const hudrecord &r : records) if(!r.icon) out.push_back(r.text);
        return out;
    }
    std::vector<int> icons() const
    {
        std::vector<int> out;
        for(const hudrecord &r : records) if(r.icon) out.push_back(r.cell);
        return out;
    }
    // Whether every scale step was undone.
    bool balanced() const { return scales.size() == 1 && depth == 0; }
};

// Installs a recorder as the HUD's painter for a scope.
struct recordinghud
{
    hudrecorder rec;
    game::hudpainter *saved;
    recordinghud() : saved(game::hudpaint) { game::hudpaint = &rec; }
    ~recordinghud() { game::hudpaint = saved; }
};

// Every call as one line: "text 'ping ' ffff80 icon ' '", "strut 7", ...
// Items answer `answer` (a mouse-state word) when their line is the
// `answerat`-th call, else 0.
struct recordinggui : g3d_gui
{
    std::vector<std::string> calls;
    int answer = 0, answerat = -1;

    int note(const std::string &line)
    {
        calls.push_back(line);
        return int(calls.size()) - 1 == answerat ? answer : 0;
    }
    static std::string hex(int v)
    {
        char buf[16];
        snprintf(buf, sizeof(buf), "%x", v);
        return buf;
    }
    static std::string num(float v)
    {
        char buf[32];
        snprintf(buf, sizeof(buf), "%g", v);
        return buf;
    }
    int item(const char *kind, const char *text, int colour, const char *icon)
    {
        std::string line = std::string(kind) + " '" + text + "' " + hex(colour);
        if(icon) line += std::string(" icon '") + icon + "'";
        return note(line);
    }

    void start(int starttime, float basescale, int *tab, bool allowinput) override
    {
        note("start " + std::to_string(starttime) + " " + num(basescale) + (tab ? " tab" : " notab") +
             (allowinput ? " input" : " noinput"));
    }
    void end() override { note("end"); }
    int text(const char *text, int colour, const char *icon) override { return item("text", text, colour, icon); }
    int button(const char *text, int colour, const char *icon) override { return item("button", text, colour, icon); }
    int title(const char *text, int colour, const char *icon) override { return item("title", text, colour, icon); }
    void background(int colour, int parentw, int parenth) override
    {
        note("background " + hex(colour) + " " + std::to_string(parentw) + " " + std::to_string(parenth));
    }
    void pushlist() override { note("pushlist"); }
    void poplist() override { note("poplist"); }
    bool allowautotab(bool on) override { note(on ? "autotab on" : "autotab off"); return false; }
    void tab(const char *name, int colour) override { note(std::string("tab ") + (name ? name : "") + " " + hex(colour)); }
    int image(gltexture *t, float scale, bool overlaid) override { (void)t; (void)overlaid; return note("image " + num(scale)); }
    int slotview(vslot &v, float scale, bool overlaid) override { (void)v; (void)overlaid; return note("slotview " + num(scale)); }
    void slider(int &value, int min, int max, int colour, const char *label) override
    {
        (void)value; (void)min; (void)max; (void)colour; (void)label;
        note("slider");
    }
    void separator() override { note("separator"); }
    void progress(float fraction) override { note("progress " + num(fraction)); }
    void strut(float size) override { note("strut " + num(size)); }
    void space(float size) override { note("space " + num(size)); }
    void spring(int weight) override { note("spring " + std::to_string(weight)); }
    void column(int index) override { note("column " + std::to_string(index)); }
    char *keyfield(const char *name, int colour, int length, int height, const char *initval, int initmode) override
    {
        (void)colour; (void)length; (void)height; (void)initval; (void)initmode;
        note(std::string("keyfield ") + name);
        return nullptr;
    }
    char *field(const char *name, int colour, int length, int height, const char *initval, int initmode) override
    {
        (void)colour; (void)length; (void)height; (void)initval; (void)initmode;
        note(std::string("field ") + name);
        return nullptr;
    }
    void textbox(const char *text, int width, int height, int colour) override
    {
        (void)width; (void)height; (void)colour;
        note(std::string("textbox ") + text);
    }
    bool mergehits(bool on) override { note(on ? "mergehits on" : "mergehits off"); return false; }
};
