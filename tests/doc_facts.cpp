// Prints the facts that the documentation check (check_docs.sh) compares the manual page and the
// help files with, from the program's own tables: "preset NAME BYTES" for each size preset and
// "status NAME" for each failure a run can end with.
#include <cstdio>

#include "cli/size_presets.h"
#include "status/status_codes.h"

int main() {
    for (const SizePreset& preset : SizePresets)
        printf("preset %s %u\n", preset.name, static_cast<unsigned>(preset.bytes));
    for (const StatusRow& row : StatusRows)
        if (row.reportedFailure) printf("status %s\n", row.english);
    return fflush(stdout) == 0 && ferror(stdout) == 0 ? 0 : 1;
}
