// A folder for a test that runs the program as another user: that user must reach the program,
// the libraries it is run with and the files it works on, which a checkout or a temporary folder
// of root's (a 0700 home, TMPDIR private or mounted noexec) keeps out of reach. The folder gets
// a copy of each program file, and a probe run as the user tells whether it can run them there.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "program_run.h"

class OtherUserFolder {
public:
    // Tries the temporary directory, then the system's shared ones, for a folder owned by user
    // in which user, with group and groups, runs the copy of programs[0] with --version, in
    // the environment that environmentIn gives for the folder (the copies to preload, say), as
    // the test will run it.
    using Environment = std::function<std::vector<std::string>(const OtherUserFolder&)>;
    OtherUserFolder(uid_t user, gid_t group, const std::vector<gid_t>& groups, const std::vector<std::string>& programs,
                    const Environment& environmentIn);
    OtherUserFolder(const OtherUserFolder&) = delete;
    OtherUserFolder& operator=(const OtherUserFolder&) = delete;

    // Whether such a folder was found; reason() says why not, for the test's skip.
    bool ready() const { return folder_ != nullptr; }
    const std::string& reason() const { return reason_; }
    const std::string& path() const { return folder_->path(); }
    std::string operator/(const std::string& name) const { return *folder_ / name; }
    // The path of the copy of one of the programs given.
    std::string copyOf(const std::string& program) const;
    // A setting that runs as the user, in the folder.
    ProgramSetting setting() const;

private:
    uid_t user_;
    gid_t group_;
    std::vector<gid_t> groups_;
    std::unique_ptr<ScratchFolder> folder_;
    std::string reason_;
};
