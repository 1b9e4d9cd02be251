// Where the program finds the data files it is given, "kestrin.dat" and
// "test.bin": the current directory first (the user may keep their own
// there), then the folder of the running program, then the data folder of
// an installed program.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tamarell {

// The folders searched after the current directory, in order: the running
// program's folder and the installed data folder beside it
// (<prefix>/share/tamarell for a program in <prefix>/bin). Empty when the
// system does not say where the program is.
std::vector<std::filesystem::path> DataFolders();

// `name` in the current directory when a file of that name is there, else
// in the first of `folders` that has it. When none has it the plain name
// comes back, so that opening it reports the file missing by its own name.
std::filesystem::path FindDataFile(std::string_view name, const std::vector<std::filesystem::path>& folders);

// The same over DataFolders().
std::filesystem::path FindDataFile(std::string_view name);

// Where FindDataFile looked, for the message about a file it did not find:
// "looked for in the current directory, /opt/bin and /opt/share/tamarell".
std::string DataFileSearchText(const std::vector<std::filesystem::path>& folders);

}  // namespace tamarell
