// Writes the shared long source (long_source.h) to the path given. The file is written under
// another name and renamed, so that a test never finds half of it, and it is made read-only:
// the tests link it into their folders and must not change it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "long_source.h"
#include "test_data.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: make_long_source PATH\n");
        return 2;
    }
    const std::string path = argv[1];
    const std::string partial = path + ".partial";
    const std::string data = patternBytes(LongSourceDataBytes, LongSourceSeed);
    FILE* out = fopen(partial.c_str(), "wb");
    if (out == nullptr) {
        perror(partial.c_str());
        return 1;
    }
    bool written = fwrite(data.data(), 1, data.size(), out) == data.size();
    if (fclose(out) != 0) written = false;
    if (!written || truncate(partial.c_str(), LongSourceSize) != 0 || chmod(partial.c_str(), 0444) != 0 ||
        rename(partial.c_str(), path.c_str()) != 0) {
        perror(partial.c_str());
        remove(partial.c_str());
        return 1;
    }
    return 0;
}
