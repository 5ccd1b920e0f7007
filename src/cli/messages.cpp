/*
 * Prints the usage screen, the version with its licence, and the one-line errors. The long texts
 * go straight to standard output through stdio, while errors go through the platform's print
 * functions. The only state involved is that of stdout, which printedInFull examines, so it has to
 * be called after the text it vouches for.
 */
#include "cli/messages.h"

#include <cstdio>

#include "cli/licence_text.h"
#include "cli/size_presets.h"
#include "cli/version_text.h"
#include "platform/platform.h"
#include "platform/print_text.h"

void printUsage() {
    static const char* const head[] = {
        "\n",
        VersionText,
        "    Splits files.\n",
        "October 2005    KAVREN developers    kavren.example.org\n",
        "\nFor Win32 platforms.\n",
        "\nKAVREN sourcefile [destfile] /Snnnn /Nnnnn\n",
        "/Snnnn       maximum files size (nnnn = max size in bytes)\n",
    };
    static const char* const tail[] = {
        "/Nnnnn       number of files\n",
        "/F           force (no confirmation requests)\n",
        "\nIt splits one file into more files.\n",
        "/S and /N parameters cannot be specified together.\n",
        "Splitted files will have the \"_number\" suffix.\n",
        "You can rebuild file from parts using COPY command with /B option.\n",
        "Rebuild example: COPY /B FILE_1+FILE_2+FILE_3 FILE\n",
        "More help in KAVRN_XX.TXT.\n",
    };
    for (const char* line : head) fputs(line, stdout);
    // "/S" and the name fill the first 13 columns, as "/Snnnn" and its spaces do above.
    for (const SizePreset& preset : SizePresets) printf("/S%-11s%s\n", preset.name, preset.usage);
    for (const char* line : tail) fputs(line, stdout);
}

void printVersion() {
    fputs(VersionText, stdout);
    fputs("\n", stdout);
    fputs(LicenceText, stdout);
}

// The flush forces out what is still buffered, and ferror also catches a write that failed
// earlier, which a later successful flush would not report.
bool printedInFull() { return fflush(stdout) == 0 && ferror(stdout) == 0; }

void printError(const char* message) { printText("\nERROR: %s\n", message); }

void printBadParameter(const char* argument) { printOutsideText("\nBAD PARAMETER: ", argument, "\n"); }
