/*
 * Resolves a path one symbolic link at a time, reading what each link holds, so a final name that
 * does not exist is still returned.
 */
#include "tools/pixpower/base/links.h"

namespace pixpower {

std::filesystem::path withLinksFollowed(std::filesystem::path path) {
    std::error_code error;
    for (int hops = 0; hops < 40 && std::filesystem::is_symlink(std::filesystem::symlink_status(path, error)); ++hops) {
        const std::filesystem::path target = std::filesystem::read_symlink(path, error);
        if (error) break;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path;
}

}  // namespace pixpower
