// The program's entry: parse, split, report. Returns the exit status, 0 only after a
// complete split, -1 otherwise. inexactArgument is the index of an argument that the platform
// could not take as it was typed (parseCommandLine), 0 for none.
#pragma once

int runKavren(int argc, const char* const* argv, int inexactArgument = 0);
