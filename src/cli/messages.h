// The front end's own messages.
#pragma once

void printUsage();
void printError(const char* message);
void printBadParameter(const char* argument);
