// Prints the facts that the documentation check (check_docs.sh) compares the manual page and the
// help files with, from the program's own code: "preset NAME BYTES" for each size preset and
// "grown MESSAGE", the engine's message for a source that grew past the part numbers of one
// digit, with "..." for its path. The status codes have a check of their own (status_facts.cpp).
#include <cstdio>

#include "cli/size_presets.h"
#include "split/part_naming.h"
#include "split/split_engine.h"

int main() {
    for (const SizePreset& preset : SizePresets)
        printf("preset %s %u\n", preset.name, static_cast<unsigned>(preset.bytes));
    char grown[MessageCapacity];
    composeGrownSourceMessage(grown, sizeof grown, "...", largestPartNumber(1));
    printf("grown %s\n", grown);
    return fflush(stdout) == 0 && ferror(stdout) == 0 ? 0 : 1;
}
