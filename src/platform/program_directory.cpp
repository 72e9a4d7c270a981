/*
 * Reads the /proc/self/exe link into a buffer that doubles until the name fits, then cuts at the
 * last slash; "." when the link is unreadable.
 */
#include "platform/program_directory.h"

#include <unistd.h>

#include <vector>

namespace tomeferry::platform {

std::string programDirectory() {
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return ".";
    // readlink adds no terminator, so a result that fills the whole buffer may be cut off.
    if (static_cast<std::size_t>(n) < buffer.size()) {
      std::string exe(buffer.data(), static_cast<std::size_t>(n));
      std::size_t slash = exe.rfind('/');
      if (slash == std::string::npos) return ".";
      // An executable directly under the root yields "/", not "".
      return slash == 0 ? std::string("/") : exe.substr(0, slash);
    }
    buffer.resize(buffer.size() * 2);  // the name may have been cut off
  }
}

}  // namespace tomeferry::platform
