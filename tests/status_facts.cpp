// Prints the status codes as the documentation check of the codes (check_status_docs.sh) reads
// them, from the status table itself: "raised CODE NAME" for each code a run can end with,
// "unraised CODE NAME" for every other.
#include <cstdio>
#include <string_view>

#include "status/status_codes.h"

namespace {

bool raised(const char* english) {
    for (const char* name : RaisedStatusNames)
        if (std::string_view(name) == english) return true;
    return false;
}

}  // namespace

int main() {
    for (const StatusRow& row : StatusRows)
        printf("%s %d %s\n", raised(row.english) ? "raised" : "unraised", static_cast<int>(row.code), row.english);
    return fflush(stdout) == 0 && ferror(stdout) == 0 ? 0 : 1;
}
