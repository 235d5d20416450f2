// What the host's folders hold, remembered between opens. Paths name their elements in any
// case, so a name missing as written is looked up among its folder's names; listing the folder
// for every open would cost more than the open itself. A remembered listing is used while the
// folder's identity and change time are as they were when it was read.
#pragma once

#include <string>

namespace qr::file {

// The name in `folder` (an absolute host path) that equals `name` but for ASCII case; the first
// in byte order when several do. Empty when none does or the folder cannot be read.
std::string FindNameIgnoringCase(const std::string& folder, const std::string& name);

// Drops every remembered listing.
void ForgetHostFolders();

}  // namespace qr::file
