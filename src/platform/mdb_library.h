#pragma once
// mdbtools' C header, included the one way that compiles in C++: it opens extern "C"
// before including glib, and glib's C++ parts must not end up inside that block.
#include <glib.h>
#include <locale.h>
#include <mdbtools.h>

namespace tomeferry::platform::mdb {

// Clears the variables through which the user's environment would steer mdbtools
// (MDBOPTS switches debugging output and options on, MDBPATH makes it look for the file
// elsewhere) and names GBK in MDBICONV and MDB_JET3_CHARSET. Done once. Changing the
// environment races with any getenv on another thread, and Qt starts threads of its own
// with the application object: the programs call it first thing in main, through
// prepareCatalogueReading(); the first open calls it too, for code with no main of ours.
void neutraliseEnvironment();

// Makes `handle` hand out names and values as the program's texts, and read names given
// so, whatever the environment said when it was opened. Jet 4 stores UTF-16, handed out as
// GB18030 (GBK's bytes for every character GBK holds). Jet 3 stores the bytes of the system's
// code page, 936 here, handed out as stored (the table scan then gives its euro sign GB18030's
// form): glibc's GBK refuses the code page's user-defined
// characters and GB18030 its euro sign 0x80, while the stored bytes are what Windows shows and
// what a book is looked up by. False when the conversion cannot be set up.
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
