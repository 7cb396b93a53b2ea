// Where a module name leads: the device's ".dll" names mapped onto the host's
// shared objects, and the folders searched for a bare name.
//
// A name that ends in ".dll" (any case) is tried as given, then as the same
// stem with ".so", then with the file part of that stem lower-cased. A name
// with a folder (either slash) is looked for only there; a bare name in the
// program's folder, then in each folder of CORVANE_LIBRARY_PATH, and last
// through the host loader's own search.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::modules {

struct ModuleSearch {
    // The first file that exists among the candidates in the searched
    // folders, as a full path; empty when there is none.
    std::string file;
    // Bare names left to the host loader when no file was found (empty for a
    // name with a folder).
    std::vector<std::string> hostNames;
};

// The file names to try for one name, in order, without duplicates.
std::vector<std::string> CandidateNames(std::string_view name);
ModuleSearch SearchModule(std::string_view name);
// The folder of the running program (no trailing slash).
const std::string& ProgramFolder();
const std::string& ProgramPath();

} // namespace platform::modules
