// A pager of the tests' own, as `kavren ... | terminal_pager MARK` runs it: started with the
// program, it waits until the file MARK exists (the test makes it once the prompt has the
// terminal raw), saves the terminal's settings then, as less does, and sets a mode of its own from
// them (less's: no echo of erase, kill or newline either). It shows what comes through its
// standard input to the end, reads one key and puts the saved settings back. What it does is
// written on the terminal between brackets: "[pager mode]" once its mode is set, "[pager key]"
// when it waits for the key, "[pager got C]" with the key read. Exit status 0, or 1 when the
// terminal cannot be used.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

bool writeText(int fd, const char* text, size_t length) {
    while (length > 0) {
        ssize_t put = write(fd, text, length);
        if (put <= 0) return false;
        text += put;
        length -= static_cast<size_t>(put);
    }
    return true;
}

bool say(int fd, const char* text) { return writeText(fd, text, strlen(text)); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    int terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) return 1;
    while (access(argv[1], F_OK) != 0) poll(nullptr, 0, 1);
    struct termios saved;
    if (tcgetattr(terminal, &saved) != 0) return 1;
    struct termios own = saved;
    own.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHOE | ECHOK | ECHONL));
    own.c_cc[VMIN] = 1;
    own.c_cc[VTIME] = 0;
    if (tcsetattr(terminal, TCSADRAIN, &own) != 0 || !say(terminal, "[pager mode]\n")) return 1;
    char chunk[4096];
    ssize_t got;
    while ((got = read(STDIN_FILENO, chunk, sizeof chunk)) > 0)
        if (!writeText(terminal, chunk, static_cast<size_t>(got))) return 1;
    char key = 0;
    if (!say(terminal, "[pager key]\n") || read(terminal, &key, 1) != 1) return 1;
    char text[32];
    snprintf(text, sizeof text, "[pager got %c]\n", key);
    say(terminal, text);
    return tcsetattr(terminal, TCSADRAIN, &saved) == 0 ? 0 : 1;
}
