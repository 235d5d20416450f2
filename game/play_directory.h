// Where the game plays: the folder it runs in holds pote/ (the pictures and sounds) and gets
// save.save. Started beside its data (a source tree, an unpacked copy), it plays right there.
// Installed, its data is read-only and shared, so it plays in a folder of the user's own,
// $XDG_DATA_HOME/potemaru (default ~/.local/share/potemaru), made on first use, whose pote is a
// link to the installed data.
#pragma once

#include <filesystem>
#include <string>

namespace potemaru {

// True when `folder` holds the game's data: a pote folder or a pote archive, in any case.
bool HoldsGameData(const std::filesystem::path& folder);

// The folder to play in. `current`: where the game was started; `installedData`: the installed
// folder that holds pote; xdgDataHome and home: those environment variables (null when unset).
// Returns `current` when it holds the data; else the user's folder, made and linked to the
// installed data (links left by an earlier install are pointed at this one; anything else there,
// save.save above all, is kept). Empty, with `error` set, when there is no such folder to use.
std::filesystem::path ChoosePlayDirectory(const std::filesystem::path& current,
                                          const std::filesystem::path& installedData,
                                          const char* xdgDataHome, const char* home, std::string& error);

}  // namespace potemaru
