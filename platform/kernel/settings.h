// The platform's settings: environment variables with the prefix CORVANE_.
// There is no configuration file; every setting is listed in the README.
//
//   CORVANE_REGISTRY      path of the registry hive (SQLite file)
//   CORVANE_LIBRARY_PATH  colon-separated folders searched for modules
//   CORVANE_PRESENTER     "sdl" or "headless" (default: sdl when a display is set)
//   CORVANE_SCALE         presenter scale factor (default 2)
//   CORVANE_SCREEN        screen size as WIDTHxHEIGHT (default 240x320)
//   CORVANE_CAMERAS       number of synthetic cameras (default 0)
//   CORVANE_INPUT_SCRIPT  input script played by the headless screen
//   CORVANE_PUBLISH_GRAPHS  0: filter graphs are not published (graph_publishing.h)
#pragma once

#include <string>

namespace platform {

// The value of CORVANE_<name>, or fallback when it is unset or empty.
std::string Setting(const char* name, const std::string& fallback = {});
int SettingInt(const char* name, int fallback);

}  // namespace platform
