/*
 * Finds a folder where another user can run the given programs by trying candidates in turn: copy
 * the programs in, run the first as that user, keep the folder if it exits with 0. The constructor
 * does all this, and a failed copy or probe adds its cause to the reason text. copyOf() and
 * setting() dereference folder_, so after construction they need ready() to be true.
 */
#include "other_user_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

namespace {

std::string baseName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace

OtherUserFolder::OtherUserFolder(uid_t user, gid_t group, const std::vector<gid_t>& groups,
                                 const std::vector<std::string>& programs, const Environment& environmentIn)
    : user_(user), group_(group), groups_(groups) {
    std::error_code ignored;
    // An error leaves the first entry empty, and the loop skips it.
    const std::string candidates[] = {std::filesystem::temp_directory_path(ignored).string(), "/tmp", "/var/tmp",
                                      "/dev/shm"};
    for (const std::string& candidate : candidates) {
        if (candidate.empty() || access(candidate.c_str(), W_OK) != 0) continue;
        auto made = std::make_unique<ScratchFolder>(candidate);
        if (made->path().empty()) continue;
        bool copied = chown(made->path().c_str(), user, group) == 0 && chmod(made->path().c_str(), 0755) == 0;
        for (const std::string& program : programs) {
            const std::string copy = *made / baseName(program);
            // Once a step fails, the rest are skipped. copy_file does not overwrite, so two
            // programs with the same base name reject the folder.
            copied = copied && std::filesystem::copy_file(program, copy, ignored) && chmod(copy.c_str(), 0755) == 0;
        }
        if (!copied) {
            reason_ += candidate + ": the programs cannot be copied there; ";
            continue;
        }
        // Must precede the probe: setting(), copyOf() and environmentIn work through folder_.
        folder_ = std::move(made);
        ProgramSetting probe = setting();
        probe.program = copyOf(programs[0]);
        probe.environment = environmentIn(*this);
        probe.timeoutSeconds = 30;
        ProgramResult result = runKavrenProgram({"--version"}, probe);
        // reason_ may still hold earlier candidates' failures here, so only ready() tells success.
        if (result.exitCode == 0) return;
        reason_ += candidate + ": the user cannot run the program there (status " + std::to_string(result.exitCode) +
                   (result.err.empty() ? "" : ", " + result.err) + "); ";
        folder_.reset();
    }
    reason_ = "no folder where user " + std::to_string(user) + " can run the program: " + reason_;
}

std::string OtherUserFolder::copyOf(const std::string& program) const { return *folder_ / baseName(program); }

ProgramSetting OtherUserFolder::setting() const {
    ProgramSetting setting;
    setting.directory = folder_->path();
    setting.userId = user_;
    setting.groupId = group_;
    setting.groups = groups_;
    return setting;
}
