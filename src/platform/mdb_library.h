#pragma once
// mdbtools' C header, included the one way that compiles in C++: it opens extern "C"
// before including glib, and glib's C++ parts must not end up inside that block.
#include <glib.h>
#include <locale.h>
#include <mdbtools.h>

namespace tomeferry::platform::mdb {

// Clears the variables through which the user's environment would steer mdbtools
// (MDBOPTS switches debugging output and options on, MDBPATH makes it look for the file
// elsewhere) and names GBK in MDBICONV and MDB_JET3_CHARSET. Done once, on the first
// open, which happens on the main thread before any other thread exists, so no getenv
// races with the change.
void neutraliseEnvironment();

// Makes `handle` hand out names and values in GBK and read GBK names, whatever the
// environment said when it was opened: Jet 4 stores UCS-2, and Jet 3 stores the system's
// code page, which is GBK here. False when the conversion cannot be set up.
bool useGbkTexts(MdbHandle* handle);

// While it lives, numbers are formatted on this thread as in the C locale ("7.5", never
// "7,5"), whatever locale the program set: mdbtools formats them with printf.
class CNumberFormat {
 public:
  CNumberFormat();
  ~CNumberFormat();
  CNumberFormat(const CNumberFormat&) = delete;
  CNumberFormat& operator=(const CNumberFormat&) = delete;

 private:
  locale_t previous_;
};

}  // namespace tomeferry::platform::mdb
