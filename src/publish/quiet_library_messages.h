#pragma once
// mdbtools writes its own complaints about a damaged file to the error stream ("Oops! didn't get
// a full page", ...). The tool reports every fault itself in one line, so while a catalogue is
// read the error stream goes to /dev/null. That holds for the whole process, every thread of the
// check included: it is held only around the library's reads, the tool writes its own lines
// after it, and a progress line keeps a handle of its own on the terminal.
namespace tomeferry::publish {

class QuietLibraryMessages {
 public:
  QuietLibraryMessages();
  ~QuietLibraryMessages();
  QuietLibraryMessages(const QuietLibraryMessages&) = delete;
  QuietLibraryMessages& operator=(const QuietLibraryMessages&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace tomeferry::publish
