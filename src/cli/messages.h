// The front end's own messages.
#pragma once

void printUsage();
// The version, the copyright line and the licence, for "--version".
void printVersion();
void printError(const char* message);
// True when everything printed so far has reached standard output: the answer to --help or
// --version is the whole point of the run, so losing it is a failure.
bool printedInFull();
void printBadParameter(const char* argument);
