#pragma once

#include <string>
#include <utility>
#include <vector>

namespace pixpower {

// Writes an output whole or not at all. Every output is made in memory first and handed
// over here as bytes, so that nothing opens the file by name after it was checked:
// - a symbolic link is followed as the kernel's fs.protected_symlinks rule follows one,
//   whatever the machine's setting: a link in a sticky folder that anyone may write, made
//   by someone who is neither this user nor the folder's owner, is refused. Its target is
//   written (made where it dangles) and the link stays;
// - /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N are the descriptor this
//   process already holds, written where it stands (a file redirected there keeps what was
//   written before and after);
// - a name that is no regular file (a device, a FIFO) is opened without creating anything
//   and written in place; a reader that goes away (SIGPIPE) fails the output, not the run;
// - otherwise the bytes go into a new file in the target's folder (unnamed until it is
//   whole where the file system allows it, so that even SIGKILL leaves nothing), written
//   through its descriptor, synced, and given the name: linked where none stands, else
//   renamed over it, the folder synced after. What then stands at the name is checked to
//   be that file. An existing file keeps its mode, its group where this user belongs to
//   it, and its owner where this user may give it (root); one whose permissions let no
//   one write it (root included) is refused. Another hard link to it keeps the old
//   contents.
// On any failure what stood at `path` is as it was, nothing is left beside it (on SIGINT,
// SIGTERM and SIGHUP too), and a Failure naming `path` goes to the caller.
void writeWholeFile(const std::string& path, const std::string& bytes);

// Throws Failure naming `asked` when this user may not make files in `folder`: by the
// permission bits for root (nothing is written where no one may), by the kernel's answer
// for others; "read-only" where no one may, "not writable by this user" otherwise.
void refuseUnwritableFolder(const std::string& asked, const std::string& folder);

// Before any work: throws UsageError when an output (flag, name) would replace one of the
// run's inputs or names the same file as another output (both known by what the name leads
// to: an existing file by its device and inode, a new one by its folder's and its name),
// and Failure when an output could not be written there (its folder missing or not
// writable by this user, another user's file in a sticky folder, a socket, a closed
// descriptor).
void refuseOutputsOverInputs(const std::vector<std::pair<std::string, std::string>>& outputs,
                             const std::vector<std::string>& inputs);

}  // namespace pixpower
