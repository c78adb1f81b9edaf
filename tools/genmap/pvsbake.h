// The visibility sets of the shipped maps, baked by the game program itself:
// the sets are found on the vertex arrays, which only a program with a GL
// context builds.
#pragma once

namespace genmap
{
    // The program that bakes: the one given, else "glimmerhavn" beside this
    // generator.
    void setbakeprogram(const char *path);
    // Another package folder the program is given (-k), as genmap got it.
    void addbakepackagefolder(const char *path);

    // Starts the program offscreen on the saved map `name` (from the home
    // folder's "packages/base/") in a scratch home of its own, lets it run
    // `genpvs` and save, and puts the saved map in place of the old one.
    // False with a message on stderr when the program cannot run, does not
    // report the sets or saves nothing.
    bool bakepvs(const char *name);
}
