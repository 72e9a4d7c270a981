#pragma once
// mdbtools writes its own complaints about a damaged file to the error stream ("Oops! didn't get
// a full page", ...). The tool reports every fault itself in one line, so while a catalogue is
// read the error stream goes to /dev/null. The tool is single-threaded: nothing else writes then.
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
