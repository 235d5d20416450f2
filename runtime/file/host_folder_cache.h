// What the host's folders hold, remembered between opens. Paths name their elements in any
// case, so a name missing as written is looked up among its folder's names; listing the folder
// for every open would cost more than the open itself. A remembered listing is used while the
// folder's identity and change time are as they were when it was read.
#pragma once

#include <string>

namespace qr::file {

// Sets `match` to the name in `folder` (an absolute host path) that equals `name` but for ASCII
// case, the first in byte order when several do, or to "" when none does. false when `folder`
// is not a folder that can be read.
bool FindNameIgnoringCase(const std::string& folder, const std::string& name, std::string& match);

// The same look, telling also whether the folder's names could be read at all.
enum class NameLookup { Found, Missing, Unlisted, NotAFolder };
NameLookup LookUpNameIgnoringCase(const std::string& folder, const std::string& name, std::string& match);

// Drops every remembered listing.
void ForgetHostFolders();

}  // namespace qr::file
