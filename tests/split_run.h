// Runs the split engine against the fake platform and checks what must hold after any run.
#pragma once

#include <string>
#include <vector>

#include "fake_platform.h"
#include "status/status_codes.h"

struct SplitRun {
    StatusCode status = 0;
    StatusCode recorded = 0;
    std::string message;
    std::string printed;
    std::vector<std::string> parts;  // part names in the order they were created
};

// Clears the cancel flags too: every run starts as a fresh process would.
SplitRun runSplit(const std::string& source, const std::string& destination, uint32_t size, uint32_t count);

// The contents of all parts, in order.
std::string joinedParts(const SplitRun& run);

// Checks the invariants of any run against the source bytes and the effective part size:
// the code returned is the one recorded, every handle is closed exactly once, the parts
// joined are a prefix of the source, all but the last are full, and success means the
// whole source was copied.
void expectSoundOutcome(const SplitRun& run, const std::string& source, uint32_t partSize);
