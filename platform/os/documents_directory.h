// Stand-in for the platform's "Documents directory of the user domain": the
// folder where an application keeps its own files. There is no such folder
// on Linux, so it is a setting: the path a host (or a test) sets, else
// "$HOME/Documents" (tilde expansion in spirit), else nothing.
#ifndef PLATFORM_OS_DOCUMENTS_DIRECTORY_H
#define PLATFORM_OS_DOCUMENTS_DIRECTORY_H

#include <string>

namespace platform {

// The documents directory: the set path when one is set, otherwise
// "$HOME/Documents"; an empty text when neither is known. Any thread.
std::string DocumentsDirectory();
// Sets the path (an empty text returns to the default). Any thread.
void SetDocumentsDirectory(const std::string& path);

}  // namespace platform

#endif  // PLATFORM_OS_DOCUMENTS_DIRECTORY_H
