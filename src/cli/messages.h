// The front end's own messages.
#pragma once

void printUsage();
// The version, the copyright line and the licence, for "--version".
void printVersion();
void printError(const char* message);
void printBadParameter(const char* argument);
