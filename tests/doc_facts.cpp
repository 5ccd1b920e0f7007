// Prints the facts that the documentation check (check_docs.sh) compares the manual page and the
// help files with, from the program's own code: "preset NAME BYTES" for each size preset,
// "status NAME" for each failure a run can end with, and "grown MESSAGE", the engine's message
// for a source that grew past the part numbers of one digit, with "..." for its path.
#include <cstdio>

#include "cli/size_presets.h"
#include "split/part_naming.h"
#include "split/split_engine.h"
#include "status/status_codes.h"

int main() {
    for (const SizePreset& preset : SizePresets)
        printf("preset %s %u\n", preset.name, static_cast<unsigned>(preset.bytes));
    for (const StatusRow& row : StatusRows)
        if (row.reportedFailure) printf("status %s\n", row.english);
    char grown[MessageCapacity];
    composeGrownSourceMessage(grown, sizeof grown, "...", largestPartNumber(1));
    printf("grown %s\n", grown);
    return fflush(stdout) == 0 && ferror(stdout) == 0 ? 0 : 1;
}
