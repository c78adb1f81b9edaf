// File and process helpers the test programs share: a whole file read back
// as the tests compare it, what a shell command prints and whether a tool is
// installed.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The file's bytes as they are on disk; empty when it cannot be read.
inline std::string readfile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The same bytes as a byte array.
inline std::vector<unsigned char> readbytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What a shell command writes to its standard output; empty when it cannot
// be started. Redirect standard error in the command to capture it too.
inline std::string commandoutput(const std::string &cmd)
{
    std::string out;
    if(FILE *p = popen(cmd.c_str(), "r"))
    {
        char buf[65536];
        size_t n;
        while((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// True when an outside tool is on the PATH.
inline bool havetool(const std::string &name)
{
    return system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}
