#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace pixpower {

// pixpower run as another user: "nobody" when the test runs as root, else this user (there
// is no other to become). What it runs is copied into a folder anyone may read: the program,
// the library it loads, and the sanitizers' suppression files the environment names, so
// that a checkout in a folder only its owner may enter (a 0700 home) does not stop the run.
class OtherUser {
public:
    explicit OtherUser(const std::string& folder) : bin_(folder + "/other-user-bin") {
        std::filesystem::create_directories(bin_);
        std::filesystem::copy_file(PIXPOWER_BINARY, bin_ + "/pixpower", std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(LOG_LIBRARY, bin_ + "/" + std::filesystem::path(LOG_LIBRARY).filename().string(),
                                   std::filesystem::copy_options::overwrite_existing);
        chmod(folder.c_str(), 0755);
        chmod(bin_.c_str(), 0755);
        chmod((bin_ + "/pixpower").c_str(), 0755);
        environment_ = {"LD_LIBRARY_PATH=" + bin_};
        for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS", "UBSAN_OPTIONS"}) {
            const char* value = getenv(name);
            if (value != nullptr) environment_.push_back(std::string(name) + "=" + withCopiedSuppressions(value));
        }
    }

    // Whether the run really is another user's.
    static bool dropped() { return geteuid() == 0; }

    // The command line that runs pixpower with `args` as that user, in `groups` besides its
    // own (names or numbers, as setpriv takes them).
    std::vector<std::string> command(const std::vector<std::string>& args, const std::string& groups = "") const {
        std::vector<std::string> argv;
        if (dropped()) {
            argv = {SETPRIV_BINARY, "--reuid=nobody", "--regid=nogroup",
                    groups.empty() ? std::string("--clear-groups") : "--groups=" + groups, "--inh-caps=-all"};
        }
        argv.push_back("/usr/bin/env");
        argv.insert(argv.end(), environment_.begin(), environment_.end());
        argv.push_back(bin_ + "/pixpower");
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }

private:
    // "a=1:suppressions=/x/y.supp:b=2" with the file copied beside the program.
    std::string withCopiedSuppressions(const std::string& options) {
        std::string out, item;
        for (size_t start = 0; start <= options.size();) {
            size_t end = options.find(':', start);
            if (end == std::string::npos) end = options.size();
            item = options.substr(start, end - start);
            const std::string key = "suppressions=";
            if (item.compare(0, key.size(), key) == 0) {
                const std::string from = item.substr(key.size());
                const std::string to = bin_ + "/" + std::filesystem::path(from).filename().string();
                std::error_code ignored;
                std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ignored);
                chmod(to.c_str(), 0644);
                item = key + to;
            }
            out += (out.empty() ? "" : ":") + item;
            start = end + 1;
        }
        return out;
    }

    std::string bin_;
    std::vector<std::string> environment_;
};

}  // namespace pixpower
