// Where the hive file lives: the setting CORVANE_REGISTRY when it is set, else
// registry.db in $XDG_DATA_HOME/corvane or ~/.local/share/corvane. The default
// folder is made when it is missing; a path given by the setting is used as
// it is.
#pragma once

#include <string>

namespace platform::registry {

// The empty string when there is no home folder to put a default hive in.
std::string HivePath();
// $XDG_DATA_HOME when it is absolute, else ~/.local/share; empty without a
// home. The graph publishing folder falls back to it too.
std::string DataFolder();

} // namespace platform::registry
