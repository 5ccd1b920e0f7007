// Runs the split engine against the fake platform and checks what must hold after any run.
// Free of the test framework, so that the fuzz targets use it too.
#pragma once

#include <string>
#include <vector>

#include "fake_platform.h"
#include "status/status_codes.h"

struct SplitRun {
    StatusCode status = StatusOk;
    StatusCode recorded = StatusOk;
    std::string message;
    std::string printed;
    std::vector<std::string> parts;  // part names in the order they were created
};

// Clears the cancel flags too: every run starts as a fresh process would.
SplitRun runSplit(const std::string& source, const std::string& destination, uint32_t size, uint32_t count);

// The contents of all parts, in order.
std::string joinedParts(const SplitRun& run);

// What is wrong with a run, or "" when it is sound: the code returned must be the one
// recorded, every handle closed exactly once, the parts joined a prefix of the source, all but
// the last of the effective part size, no byte written after a fault, and success only with
// the whole source copied.
std::string soundnessProblem(const SplitRun& run, const std::string& source, uint32_t partSize);
