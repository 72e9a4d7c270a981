#pragma once
// One open Access file: the mdbtools handle and the list of its tables.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "access/mdb_file_image.h"
#include "access/mdbtools_internals.h"

namespace tomeferry::access::mdb {

class Session {
 public:
  // Null when the file is missing, not an Access file, or its list of tables cannot be read.
  // Files up to `maxImageSize` bytes are read from memory; with `directPages`, a file not held
  // in memory has its pages read by the row walk itself.
  static std::shared_ptr<Session> open(const std::string& path, std::uint64_t maxImageSize = kMaxImageSize,
                                       bool directPages = false);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  MdbHandle* handle() const { return handle_; }
  // The whole file when it was read into memory, else null.
  const unsigned char* image() const { return static_cast<const unsigned char*>(image_->data()); }
  // The file descriptor the row walk reads its pages from, or -1 to leave them to mdbtools.
  int pageFile() const { return directPages_ ? fileno(handle_->f->stream) : -1; }
  // Number of whole pages in the file.
  std::uint32_t pageCount() const;
  // The user or system table whose GBK name is exactly `name` (mdbtools' own lookup
  // ignores ASCII case, which would also fold GBK trail bytes); null when there is none.
  MdbCatalogEntry* findTable(const std::string& name) const;
  // False when reading the list of tables met damage (a row or a name that could not be
  // read whole): the tables found may then not be all there are.
  bool tableListIsWhole() const { return tableListIsWhole_; }

  // mdbtools keeps one current page per handle, so only the newest scan may move.
  unsigned beginScan() { return ++scans_; }
  bool isCurrentScan(unsigned scan) const { return scan == scans_; }

 private:
  Session(std::unique_ptr<FileImage> image, MdbHandle* handle, bool directPages)
      : image_(std::move(image)), handle_(handle), directPages_(directPages) {}
  static bool readTables(const std::shared_ptr<Session>& session);

  std::unique_ptr<FileImage> image_;  // the bytes mdbtools reads; released after the handle
  MdbHandle* handle_;
  bool directPages_;
  std::vector<std::unique_ptr<MdbCatalogEntry>> tables_;  // every table's name and definition page
  unsigned scans_ = 0;
  bool tableListIsWhole_ = false;
};

}  // namespace tomeferry::access::mdb
