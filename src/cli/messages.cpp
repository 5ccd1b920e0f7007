#include "cli/messages.h"

#include <cstdio>

#include "cli/size_presets.h"
#include "platform/platform.h"

void printUsage() {
    static const char* const head[] = {
        "\nKAVREN 1.1    Splits files.\n",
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
    static const char* const lines[] = {
        "KAVREN 1.1\n",
        "Copyright (c) 2026 KAVREN developers\n",
        "\n",
        "Permission is hereby granted, free of charge, to any person obtaining a copy\n",
        "of this software and associated documentation files (the \"Software\"), to deal\n",
        "in the Software without restriction, including without limitation the rights\n",
        "to use, copy, modify, merge, publish, distribute, sublicense, and/or sell\n",
        "copies of the Software, and to permit persons to whom the Software is\n",
        "furnished to do so, subject to the following conditions:\n",
        "\n",
        "The above copyright notice and this permission notice shall be included in all\n",
        "copies or substantial portions of the Software.\n",
        "\n",
        "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR\n",
        "IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,\n",
        "FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE\n",
        "AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER\n",
        "LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,\n",
        "OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE\n",
        "SOFTWARE.\n",
    };
    for (const char* line : lines) fputs(line, stdout);
}

void printError(const char* message) { printf("\nERROR: %s\n", message); }

void printBadParameter(const char* argument) {
    fputs("\nBAD PARAMETER: ", stdout);
    printText(argument);
    fputs("\n", stdout);
}
