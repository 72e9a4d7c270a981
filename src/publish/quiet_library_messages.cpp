/*
 * Points descriptor 2 at /dev/null for the object's life, then puts the saved one back.
 */
#include "publish/quiet_library_messages.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace tomeferry::publish {

QuietLibraryMessages::QuietLibraryMessages() {
  // Flushed first so that text already buffered still reaches the real error stream.
  std::fflush(stderr);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return;
  saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  // Without a saved copy the stream is left alone, and the destructor has nothing to restore.
  if (saved_ >= 0) ::dup2(null, STDERR_FILENO);
  ::close(null);
}

QuietLibraryMessages::~QuietLibraryMessages() {
  if (saved_ < 0) return;
  std::fflush(stderr);
  ::dup2(saved_, STDERR_FILENO);
  ::close(saved_);
}

}  // namespace tomeferry::publish
