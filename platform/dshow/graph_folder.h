// GraphFolder: the publishing folder of platform/graph_publishing.h, opened
// only when it is safe to put sockets in, and the socket addresses in it.
#pragma once

#include <string>
#include <sys/un.h>

namespace platform::dshow {

// The folder's path as PlatformGraphFolder names it; empty without one.
std::string GraphFolderPath();

// The folder, made (mode 0700, its parents too) when missing, as an
// O_PATH|O_DIRECTORY descriptor (close-on-exec), or -1 when it is not a real
// folder owned by this user with no access for group and others.
int OpenGraphFolder(const std::string& path);

// The address of name in the folder: folder/name when it fits in sun_path,
// else /proc/self/fd/<folderFd>/name. False when neither fits.
bool GraphSocketAddress(const std::string& folder, int folderFd, const std::string& name, sockaddr_un* address);

} // namespace platform::dshow
