// libssh, loaded when the first SSH call needs it (ssh_library.cpp).
#pragma once

#include <string>

namespace zarnok {

// Why the SSH library cannot be had ("" when it can): loads it if it is not loaded yet.
std::string SshLibraryProblem();

}  // namespace zarnok
