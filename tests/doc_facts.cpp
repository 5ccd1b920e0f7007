// Prints the facts that the documentation check (check_docs.sh) compares the manual page and the
// help files with, from the program's own code: "preset NAME BYTES" for each size preset and
// "grown MESSAGE", the engine's message for a source that grew past the part numbers of one
// digit, with "..." for its path. The status codes have a check of their own (status_facts.cpp).
#include <cstdio>

#include "cli/size_presets.h"
#include "platform/posix/key_decoder.h"
#include "platform/posix/stop_grace.h"
#include "platform/standard_output.h"
#include "split/part_naming.h"
#include "split/split_engine.h"

int main() {
    for (const SizePreset& preset : SizePresets)
        printf("preset %s %u\n", preset.name, static_cast<unsigned>(preset.bytes));
    char grown[MessageCapacity];
    composeGrownSourceMessage(grown, sizeof grown, "...", largestPartNumber(1));
    printf("grown %s\n", grown);

    // --- Documented figures (documented_facts.txt says where each stands) ---
    // "fact NAME VALUE" for each figure of the program's behaviour that a document states. The
    // raw figures only; the check works out what follows from them (the KiB, the line's
    // length, the lines and the log of a GiB). The percentage line is shown at 42 %, as the
    // documents show it, its carriage return written \r.
    printf("fact grace_seconds %d\n", StopGraceSeconds);
    printf("fact escape_wait_ms %d\n", EscapeWaitMs);
    printf("fact read_chunk_bytes %u\n", static_cast<unsigned>(ReadChunkSize));
    printf("fact output_buffer_bytes %u\n", static_cast<unsigned>(StandardOutputBufferSize));
    char line[64];
    snprintf(line, sizeof line, ProgressLineFormat, 42);
    printf("fact progress_line ");
    for (const char* at = line; *at != '\0'; ++at)
        if (*at == '\r')
            printf("\\r");
        else
            putchar(*at);
    printf("\n");
    // --- end of the documented figures ---
    return fflush(stdout) == 0 && ferror(stdout) == 0 ? 0 : 1;
}
