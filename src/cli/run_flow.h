// The program's entry: parse, split, report. Returns the exit status, 0 only after a
// complete split, -1 otherwise.
#pragma once

int runKavren(int argc, const char* const* argv);
