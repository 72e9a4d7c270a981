#pragma once
// A package downloaded as a reader's refresh downloads it, into a temporary folder of its own,
// and checked as the refresh checks it; nothing is installed.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/http_client.h"

namespace tomeferry::publish {

struct PackageTrial {
  bool accepted = false;
  std::string problem;  // why a reader's refresh would refuse it, one sentence
  std::uint64_t catalogueBytes = 0;
  std::size_t books = 0;   // rows of 书库 in the catalogue it carries
  std::size_t listed = 0;  // of them, the books a reader lists: those in one of the sixteen categories
  long redirects = 0;      // followed on the way to the package
  std::string finalUrl;    // where the package was found after them
};

// Why a fetch by `http` failed, or answered with other than the page or file asked for, as the
// end of a sentence ("answers HTTP status 404 ..."); "" when it came whole with status 2xx.
std::string fetchProblem(const platform::TransferOutcome& outcome, const platform::HttpTimeouts& timeouts);

// "after 2 redirects, at URL" for an outcome that followed any; "" for none.
std::string redirectsText(const platform::TransferOutcome& outcome);

// Reads an accepted package's catalogue, at `cataloguePath` until tryPackage returns, and sets
// the trial's `books` and `listed`.
using CatalogueReader = std::function<void(const std::string& cataloguePath, PackageTrial& trial)>;

// `received` hears of every piece of the package as it arrives, `announced` of the length the
// server announced (-1 for none). `read`, when given, reads the catalogue of an accepted
// package in place of the plain count of its books.
PackageTrial tryPackage(platform::HttpClient& http, const std::string& packageUrl,
                        const std::function<void(std::size_t)>& received,
                        const std::function<void(std::int64_t)>& announced, const CatalogueReader& read = {});

}  // namespace tomeferry::publish
