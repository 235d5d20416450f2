// The game's own data files (maps, scripts, texts) read through the stream functions, so that a
// file inside an archive answers exactly as a loose one. The calls are in qr.h.
#pragma once

namespace qr::file {

// RuntimeEnd: closes every data file the game left open.
void CloseAllAssetFiles();

}  // namespace qr::file
