#pragma once
// What readers get now: the notice page fetched as a reader's start fetches it, and the
// catalogue its package carries, downloaded and checked as the refresh does.
#include <memory>
#include <string>
#include <vector>

#include "platform/http_client.h"
#include "publish/catalogue_books.h"
#include "publish/findings.h"

namespace tomeferry::publish {

struct NoticePage {
  // Why the page gave nothing a reader could use, as the end of a sentence that begins "the
  // notice page" ("cannot be fetched: ..."); empty when it came.
  std::string problem;
  std::vector<std::string> fields;  // GBK, every field between "qwer" markers
  long redirects = 0;
  std::string finalUrl;
};

// Fetches the page at `url` with the reader's own request and reads its fields.
NoticePage fetchNoticePage(platform::HttpClient& http, const std::string& url);

// The error of a page with fewer than the four fields a reader needs.
Finding tooFewFields(std::size_t fields);

struct LiveCatalogue {
  std::vector<Finding> errors;  // why what readers get now could not be found
  std::string version;          // field 2, GBK
  std::string packageUrl;       // field 3, GBK
  std::shared_ptr<const CatalogueBooks> books;

  bool ok() const { return errors.empty(); }
};

// The catalogue that a reader without any recorded catalogue version would install from the
// notice page at `noticeUrl`, read whole; a progress line on a terminal when `showProgress`.
LiveCatalogue fetchLiveCatalogue(const std::string& noticeUrl, bool showProgress);

}  // namespace tomeferry::publish
