// The operating-system services that the rest of the program uses, in our own words.
// Each backend (posix/, win32/) implements every function declared here but writeAll, which is
// written once above them over writeFile; nothing outside src/platform/ talks to the system for
// these services.
//
// A failed operation keeps its error code for the calling thread until the next failing
// operation, the way the Win32 last error works; describeLastError() reads it back.
#pragma once

#include <cstdint>

// An open file. Backends store their own handle value in it.
struct FileHandle {
    intptr_t value;
};

inline constexpr FileHandle InvalidFile{-1};

inline bool isValid(FileHandle file) { return file.value != InvalidFile.value; }

// True when something of that name exists, a directory included.
bool pathExists(const char* path);

// Looks up the directory entry of a path and stores the size of the file it names.
bool lookUpFileSize(const char* path, uint64_t* size);

// Opens an existing file for reading; InvalidFile on failure. A directory is refused. The
// POSIX backend refuses anything else that is no regular file too, so that the open and the
// reads never wait on a FIFO or a device.
FileHandle openForReading(const char* path);

// The size of an open file, as it is now.
bool openFileSize(FileHandle file, uint64_t* size);

// What every part of a run takes from its source, worked out once, from the opened source, so
// that a part costs its creation alone. On POSIX: the read and write bits a part is given (the
// umask applied), the source's group, and what the first part showed of the group that the
// folder gives a new file. On Win32 nothing: a new file takes the permissions of its folder.
enum class PartGroup { NotKnownYet, Source, Other };
struct PartModel {
    uint32_t permissions = 0;
    int64_t group = -1;  // -1: not known
    PartGroup newFilesGroup = PartGroup::NotKnownYet;
};
PartModel partModelOf(FileHandle source);

// Creates a new file for writing; fails (InvalidFile) when anything of that name exists. The
// file is never more open to other users than the source of the model, not even for a moment:
// on POSIX it has the model's permission bits and the source's group, and where the user cannot
// give it that group, no group bits. The first part's creation completes the model.
FileHandle createNewFile(const char* path, PartModel* model);

// One synchronous read of at most size bytes. Fewer bytes than asked is normal, and
// *bytesRead == 0 on success means the end of the file.
bool readFile(FileHandle file, void* buffer, uint32_t size, uint32_t* bytesRead);

// One write of at most size bytes, which writes at least one byte or fails (a system write
// that takes nothing and reports no error counts as failed). *bytesWritten tells how many
// reached the file, also on failure.
bool writeFile(FileHandle file, const void* data, uint32_t size, uint32_t* bytesWritten);

// Writes all size bytes or fails, continuing short writes; in write_all.cpp, above the backends.
// *bytesWritten tells how many reached the file, also on failure.
bool writeAll(FileHandle file, const void* data, uint32_t size, uint32_t* bytesWritten);

// Closes the file; false when the system reports an error (which may come from an earlier,
// delayed write).
bool closeFile(FileHandle file);

// Gives up the rest of the time slice.
void yieldProcessor();

// Copies the system's description of the last failed operation, in the user's language,
// with its terminator, into buffer. Returns false when there is none or it does not fit.
bool describeLastError(char* buffer, uint32_t size);

// True when the last failed operation was a read or write that a stop request interrupted (on
// POSIX, EINTR after it); any other failure is the failure it is, a stop requested or not. Never
// on Win32, where console events interrupt no file call.
bool lastErrorIsInterruption();

// The arguments as the C runtime hands them to the entry, split and unquoted by the runtime's
// usual rules: on POSIX the bytes the program was started with (main); on Win32 the arguments as
// typed, in UTF-16 (wmain, linked with -municode).
#if defined(_WIN32)
using EntryArgument = wchar_t;
#else
using EntryArgument = char;
#endif

// The arguments in the form the rest of the program reads, with a null pointer after the last:
// on POSIX argv itself; on Win32 each converted to the ANSI code page, in which the system's ...A
// calls read a name, without taking a letter for a look-alike. Null when they cannot be held,
// which no command line that Windows passes on is.
const char* const* takeArguments(int argc, EntryArgument** argv);

// The index of the first argument after the program's name that takeArguments could not give as
// it was typed (on Win32 one that the ANSI code page cannot spell, given with the code page's
// default character where a letter was lost); 0 when every one is, and always on POSIX.
int firstInexactArgument();

// Prepares the process, before anything else runs: the system's descriptions speak the
// user's language where the system has it, and standard output shows every message at once on
// a console, while elsewhere it is held in a buffer (StandardOutputBufferSize, standard_output.h)
// that is written when full and at exit. On POSIX also: each closed standard descriptor gets one
// end of a pipe whose other end is closed, so that no file takes their numbers, and SIGPIPE and
// SIGXFSZ are ignored, so that a closed output pipe or a file-size limit is a failed write. On
// Win32 also: a Ctrl+C or Ctrl+Break that no later handler takes ends the program as Windows does
// by default, with STATUS_CONTROL_C_EXIT, under Wine too.
// False when the process cannot be made safe to run: the program then ends at once with -1.
bool setUpProcess();

// Writes the program's own before, text that comes from outside the program (a path, an
// argument, the system's description) and the program's own after to standard output, in one
// piece where it fits. On a console text shows the characters it means (on Win32 a console's
// code page is not the one of paths and descriptions), and each of its control characters
// (C0, DEL, C1, the bytes 0x80 to 0x9F that start no character, and the format characters that
// change how the text around them shows, such as U+202E) is shown as a backslash and three
// octal digits a byte, so that a name cannot drive the terminal. To a file or a pipe
// the bytes go out as they are, in order with the rest of the output.
void printOutsideText(const char* before, const char* text, const char* after);

// The console keyboard: the console itself, never standard input. Keys are read in a window,
// which the prompt and the drain each open once with an opening of their own and close with
// endConsoleKeys; the key reads and tests in between never change the console's settings, so that
// a key typed between two reads, Ctrl+C included, is a key too. On Win32 a Ctrl+C that comes as a
// console event while a window is open is ignored, as the key is, but for one that comes after the
// prompt's last read has returned: that is kept, as the key typed after the answer is.
//
// The prompt's window makes the console raw (no echo, no Enter, no signal keys) once, and
// endConsoleKeys puts it back as it was found. On POSIX a job in the background of a shell
// waits there to be brought to the foreground. Before endConsoleKeys puts the console back it
// takes, without waiting, what was typed after the last key read: typed during the split, which
// the drain would throw away. A Ctrl+C there is kept for the next handler added
// (setConsoleEventHandler); the drain's window keeps none, as no handler follows it.
void beginPromptKeys();
// The drain's window: on Win32 the prompt's own; on POSIX none at all, since
// discardConsoleInput has thrown away every key the drain would read.
void beginDrainKeys();
void endConsoleKeys();

// Within the window, a key is read raw, and Ctrl+C arrives as the ordinary code 3. An extended
// key (an arrow, a function key, Ctrl+@, anything else a terminal sends that no key press made)
// gives 0 and then a second code, which is never a letter that answers a question. Without a
// console (on POSIX also outside a window), or when it reports the end of its input, the read
// gives NoConsoleKey, which is no letter.
inline constexpr int NoConsoleKey = -1;
int readConsoleKey();

// True while a key press waits to be read, and while the second code of an extended key does.
// Never waits for a key itself.
bool consoleKeyWaiting();

// Throws away what was typed at the console and not read yet, the unfinished line of a cooked
// terminal included, without waiting. On POSIX only while the program is in the terminal's
// foreground: from the background it would stop the program (SIGTTOU) or throw away the keys of
// the job in front.
void discardConsoleInput();

// True when standard output is a console: a terminal on POSIX; on Win32 a handle that
// GetConsoleMode accepts (_isatty is true for NUL and serial ports too).
bool standardOutputIsConsole();

// Shows text on the console as well, when standard output goes elsewhere (a file, a pipe), so
// that a question can be seen while the program waits for its answer. The text is the
// program's own, in ASCII, which every code page shows alike: unlike printOutsideText it needs no
// conversion.
void showOnConsole(const char* text);

// Console events, with the names and codes the Win32 console gives them (windows.h defines
// the same names as macros where it is included first).
#if !defined(CTRL_C_EVENT)
inline constexpr unsigned long CTRL_C_EVENT = 0;
inline constexpr unsigned long CTRL_BREAK_EVENT = 1;
inline constexpr unsigned long CTRL_CLOSE_EVENT = 2;
inline constexpr unsigned long CTRL_LOGOFF_EVENT = 5;
inline constexpr unsigned long CTRL_SHUTDOWN_EVENT = 6;
#endif

// Runs on a thread other than the split's (the system's on Win32, the split's signal thread on
// POSIX): it may only set atomic flags.
using ConsoleEventHandler = bool (*)(unsigned long event);

// Adds (add true) or removes the handler; false when the system refuses. A Ctrl+C that the key
// window found typed after the answer, as it ended, reaches the handler added at once.
bool setConsoleEventHandler(ConsoleEventHandler handler, bool add);

// On POSIX systems paths begin with "/", which the command line otherwise reads as a switch.
// The build decides it where it chooses the backend.
inline constexpr bool SlashMayStartPath = KAVREN_SLASH_MAY_START_PATH != 0;
