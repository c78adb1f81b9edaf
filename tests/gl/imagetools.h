// Shared pieces of the image tests: a scratch home folder that the file
// search reads and writes, and the outside tools (ImageMagick, nvcompress)
// that make reference files and read back what the engine wrote.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gl/gl.h"
#include "gl/image.h"
#include "shared/files.h"
#include "testfiles.h"
#include "ui/console.h"

namespace imagetest
{
    // The scratch folder, made the home folder on first use.
    inline const std::string &home()
    {
        static std::string folder;
        if(folder.empty())
        {
            folder = std::string(testing::TempDir()) + "images_" + std::to_string(getpid()) + "/";
            std::string cmd = "rm -rf '" + folder + "' && mkdir -p '" + folder + "'";
            if(system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot make " << folder;
        }
        assignhomefolder(folder.c_str());
        return folder;
    }

    inline std::string path(const std::string &name) { return home() + name; }

    // Runs a shell command inside the scratch folder; true on exit status 0.
    inline bool run(const std::string &cmd)
    {
        std::string full = "cd '" + home() + "' && " + cmd + " >/dev/null 2>&1";
        return system(full.c_str()) == 0;
    }

    // The output of a command run in the scratch folder.
    inline std::string output(const std::string &cmd)
    {
        return commandoutput("cd '" + home() + "' && " + cmd + " 2>/dev/null");
    }

    // Raw 8-bit pixels of a file as ImageMagick decodes it ("rgb", "rgba" or
    // "gray"), rows top to bottom.
    inline std::vector<uchar> magickpixels(const std::string &file, const char *layout)
    {
        std::string out = output("convert '" + file + "' -depth 8 " + layout + ":-");
        return std::vector<uchar>(out.begin(), out.end());
    }

    // The image's pixels tightly packed.
    inline std::vector<uchar> pixels(const imagebuffer &image)
    {
        std::vector<uchar> out;
        for(int y = 0; y < image.h; y++)
        {
            const uchar *row = image.data + size_t(y) * image.pitch;
            out.insert(out.end(), row, row + size_t(image.w) * image.bpp);
        }
        return out;
    }

    // Largest difference of two equally long byte lists (256 when the sizes differ).
    inline int maxdiff(const std::vector<uchar> &a, const std::vector<uchar> &b)
    {
        if(a.size() != b.size()) return 256;
        int worst = 0;
        for(size_t i = 0; i < a.size(); i++) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
        return worst;
    }

    // The newest console line.
    inline std::string lastmessage() { return conlines.count ? conlines.line(0).text : ""; }
}
