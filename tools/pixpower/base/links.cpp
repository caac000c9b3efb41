/*
 * Resolves a path one name at a time, so that the sticky-folder rule is applied to each link
 * before its target is used. The walk keeps a link-free prefix in `done` and the names still to
 * visit in a queue; a link's target goes to the front of that queue and is walked like the rest.
 * throughLink takes a single step with the same check and leaves links inside the target
 * unresolved.
 */
#include "tools/pixpower/base/links.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <vector>

#include "tools/pixpower/base/failure.h"

namespace pixpower {
namespace {

// Empty names are dropped, so "/a//b/" gives "a", "b". The leading slash is lost with them, which
// is why the caller sets `done` to "/" itself.
void appendParts(const std::string& path, std::deque<std::string>& parts, bool front) {
    std::vector<std::string> split;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > start) split.push_back(path.substr(start, end - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    // Inserting the range at once keeps its order; pushing the names to the front one by one would
    // reverse them.
    if (front) parts.insert(parts.begin(), split.begin(), split.end());
    else parts.insert(parts.end(), split.begin(), split.end());
}

std::string joined(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// `folder` without its last name; `folder` holds no link, so going up by name is where
// the kernel goes too.
std::string up(const std::string& folder) {
    if (folder == "/") return folder;
    const size_t slash = folder.find_last_of('/');
    const std::string last = slash == std::string::npos ? folder : folder.substr(slash + 1);
    // A relative path can climb above its start: "" becomes ".." and ".." becomes "../..", while
    // "a/b" becomes "a" and "a" becomes "".
    if (folder.empty() || last == "..") return joined(folder, "..");
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : folder.substr(0, slash);
}

// The rule itself: a link in a sticky folder anyone may write is only followed when this
// user or the folder's owner made it.
void refuseUnprotectedLink(const std::string& asked, const std::string& link, const std::string& folder,
                           const struct stat& linkInfo) {
    struct stat info;
    if (stat(folder.empty() ? "." : folder.c_str(), &info) != 0) return;
    // Both mode bits must be set, as in a folder of mode 1777; then a link owned by neither the
    // effective user nor the folder's owner is refused.
    if ((info.st_mode & S_ISVTX) && (info.st_mode & S_IWOTH) && linkInfo.st_uid != geteuid() &&
        linkInfo.st_uid != info.st_uid) {
        const std::string what = link == asked ? "is a link" : "goes through " + link + ", a link";
        throw Failure(asked, what + " another user made in " + (folder.empty() ? "." : folder) +
                                 ", a sticky folder anyone may write; it is not followed (Permission denied)");
    }
}

// What the link `name` in `folder` holds, after the rule.
std::string checkedTarget(const std::string& asked, const std::string& name, const std::string& folder) {
    struct stat info;
    if (lstat(name.c_str(), &info) != 0) throw Failure(asked, strerror(errno));
    refuseUnprotectedLink(asked, name, folder, info);
    std::vector<char> target(PATH_MAX + 1);
    const ssize_t n = readlink(name.c_str(), target.data(), PATH_MAX);
    // readlink adds no terminator, so the length comes from n. An empty target is refused too,
    // which lets callers read to[0].
    if (n <= 0) throw Failure(asked, strerror(n < 0 ? errno : ENOENT));
    return std::string(target.data(), static_cast<size_t>(n));
}

}  // namespace

std::string throughLink(const std::string& asked, const std::string& link) {
    const size_t slash = link.find_last_of('/');
    // The root keeps its slash: "/l" gives "/", "a/l" gives "a" and "l" gives "".
    const std::string folder = slash == std::string::npos ? "" : link.substr(0, slash == 0 ? 1 : slash);
    const std::string to = checkedTarget(asked, link, folder);
    return to[0] == '/' ? to : joined(folder, to);
}

std::string followLinks(const std::string& asked, const std::string& path) {
    std::deque<std::string> parts;
    appendParts(path, parts, false);
    std::string done = !path.empty() && path[0] == '/' ? "/" : "";
    int hops = 0;
    while (!parts.empty()) {
        const std::string part = parts.front();
        parts.pop_front();
        if (part == ".") continue;
        if (part == "..") {
            done = up(done);
            continue;
        }
        const std::string name = joined(done, part);
        struct stat info;
        if (lstat(name.c_str(), &info) != 0) {
            // Missing: nothing further on can be a link.
            done = name;
            // The rest is joined without being resolved, so a ".." in it stays in the text.
            for (const std::string& rest : parts) done = joined(done, rest);
            break;
        }
        if (!S_ISLNK(info.st_mode)) {
            done = name;
            continue;
        }
        // Counted over the whole walk, not per name, so a link that leads back to itself ends here
        // at the 41st hop.
        if (++hops > 40) throw Failure(asked, strerror(ELOOP));
        const std::string to = checkedTarget(asked, name, done);
        // `done` still names the link's folder, where a relative target starts: "/a/l" holding
        // "../b" goes back to "/" and then to "/b". An absolute target restarts at the root.
        appendParts(to, parts, true);
        if (to[0] == '/') done = "/";
    }
    // An empty prefix means the current folder, as for "a/.." where "a" is a folder.
    if (done.empty()) return ".";
    return done;
}

}  // namespace pixpower
