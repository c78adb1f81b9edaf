// The driver of the fuzz harnesses in the builds without libFuzzer: runs the
// harness once over every file named on the command line or found in a
// folder named there (missing paths are skipped), so that the seeds and the
// inputs of mended faults stay part of the normal test suite. Fails when no
// input was found.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) __attribute__((weak));

static void collect(const std::string &path, std::vector<std::string> &files)
{
    struct stat st;
    if(stat(path.c_str(), &st)) return;
    if(!S_ISDIR(st.st_mode))
    {
        files.push_back(path);
        return;
    }
    std::vector<std::string> names;
    if(DIR *d = opendir(path.c_str()))
    {
        while(dirent *e = readdir(d)) if(e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    for(const std::string &n : names) collect(path + "/" + n, files);
}

int main(int argc, char **argv)
{
    std::vector<std::string> files;
    for(int i = 1; i < argc; i++) collect(argv[i], files);
    if(LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    for(const std::string &f : files)
    {
        std::ifstream in(f, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        fprintf(stderr, "input %s (%zu bytes)\n", f.c_str(), bytes.size());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    fprintf(stderr, "%zu inputs ran\n", files.size());
    return files.empty() ? 1 : 0;
}
