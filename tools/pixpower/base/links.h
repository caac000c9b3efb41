#pragma once

#include <string>

namespace pixpower {

// The one way the tool follows links. `path` with every link on its way followed as the
// kernel's fs.protected_symlinks rule follows one, whatever the machine's setting: in a
// sticky folder that anyone may write, a link is followed only when this user or the
// folder's owner made it; any other link, a folder on the way as much as the last name,
// throws Failure naming `asked`. A name that does not exist ends the walk, the rest kept as
// it stands. What is returned has no link on its way or at its end; it is relative where
// `path` is and the links were. More than 40 links throw ELOOP's Failure.
std::string followLinks(const std::string& asked, const std::string& path);

// One step of the same walk: the name the link `link` leads to (beside the link where it
// is relative), after the same rule.
std::string throughLink(const std::string& asked, const std::string& link);

}  // namespace pixpower
