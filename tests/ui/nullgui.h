// A panel that draws nothing and keeps nothing: the base of the tests'
// stand-in panels, which override only the items they look at.
#pragma once

#include "ui/gui.h"

// Answers each call with an empty body or a constant 0, false or null, whatever the arguments, so
// calls may come in any order and leave no state behind. Each method is marked override, so a
// signature changed in g3d_gui stops the build here instead of leaving a stray overload.
struct nullgui : g3d_gui
{
    void start(int, float, int *, bool) override {}
    void end() override {}
    int text(const char *, int, const char *) override { return 0; }
    int button(const char *, int, const char *) override { return 0; }
    int title(const char *, int, const char *) override { return 0; }
    void background(int, int, int) override {}
    // Remembers no setting: passing true and then false returns false both times.
    bool allowautotab(bool) override { return false; }
    void tab(const char *, int) override {}
    int image(gltexture *, float, bool) override { return 0; }
    int slotview(vslot &, float, bool) override { return 0; }
    // The referenced int is not written, so the caller's value stays as it was, even outside the
    // range passed.
    void slider(int &, int, int, int, const char *) override {}
    void separator() override {}
    void progress(float) override {}
    void strut(float) override {}
    void space(float) override {}
    void spring(int) override {}
    void column(int) override {}
    // Null here means no text at all, not an empty string, so a caller must test the result before
    // reading it.
    char *keyfield(const char *, int, int, int, const char *, int) override { return nullptr; }
    char *field(const char *, int, int, int, const char *, int) override { return nullptr; }
    void textbox(const char *, int, int, int) override {}
    bool mergehits(bool) override { return false; }
};
