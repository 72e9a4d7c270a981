/*
 * Decides whether a catalogue about to be packed may replace what readers get now. compareWithLive
 * fetches the live catalogue, reads the local one and compares their books. It records the result
 * three ways: text lines, a JSON object, and errors paired with the file or address they concern.
 * It flags a shrink below kLeastSharePercent, and a version left unchanged while the rows change.
 */
#include "publish/live_comparison.h"

#include "platform/text_encoding.h"
#include "publish/catalogue_diff.h"
#include "publish/diff_report.h"
#include "publish/live_catalogue.h"
#include "update/version_file.h"

namespace tomeferry::publish {

LiveComparison compareWithLive(const std::string& noticeUrl, const std::string& path,
                               const std::string& catalogueVersion, bool allowShrink, std::size_t examples,
                               bool showProgress) {
  LiveComparison result;
  // The address is set first, so that a report ended early still names the page.
  result.json.set("url", noticeUrl);
  const LiveCatalogue live = fetchLiveCatalogue(noticeUrl, showProgress);
  // Each live error is tied to the notice page address, not to the local file.
  for (const Finding& error : live.errors) result.errors.emplace_back(noticeUrl, error);
  if (!live.ok()) {
    result.lines.push_back("Nothing compared: what readers get now cannot be found.");
    return result;
  }
  // Only the local catalogue is read here; the live one is already whole in live.books. An
  // unreadable local file ends the comparison with no text lines.
  CatalogueBooks::Reading reading = std::move(readCatalogueBooks({path}, showProgress).front());
  if (!reading.problem.empty()) {
    result.errors.emplace_back(path, plainFinding("unreadable", reading.problem));
    return result;
  }
  const CatalogueBooks& before = *live.books;
  const CatalogueBooks& after = *reading.books;
  const CatalogueDiff diff = compareCatalogues(before, after, examples);
  const ComparedCatalogues compared{before, after, diff};

  // The versions and the package address are GBK, so they are converted to UTF-8 before going into
  // JSON.
  Json beforeJson = Json::object(), afterJson = Json::object();
  beforeJson.set("catalogueVersion", platform::gbkToUtf8(live.version))
      .set("package", platform::gbkToUtf8(live.packageUrl));
  afterJson.set("catalogueVersion", platform::gbkToUtf8(catalogueVersion));
  setComparisonJson(result.json, beforeJson, afterJson, compared);
  result.json.set("before", std::move(beforeJson)).set("after", std::move(afterJson));

  const std::string liveText =
      "what readers get now (catalogue version " + quoted(live.version) + " from " + validUtf8(noticeUrl) + ")";
  result.lines.push_back("Against " + liveText + ": " + bookCountsText(compared));
  result.lines.push_back("  " + changeCountsText(compared));

  // The comparison is cross-multiplied to stay in whole numbers. With 1000 live rows, 899 rows
  // give 89900 < 90000 and shrink, while 900 give exactly 90000 and do not.
  const bool shrinks = after.rowCount() * 100 < before.rowCount() * kLeastSharePercent;
  result.json.set("shrinks", shrinks);
  if (shrinks && !allowShrink)
    result.errors.emplace_back(
        path, plainFinding("catalogue-shrinks",
                           "holds " + plural(after.rowCount(), "book", "books") + ", " +
                               percentText(after.rowCount(), before.rowCount()) + " of the " +
                               std::to_string(before.rowCount()) + " readers have now (catalogue version " +
                               quoted(live.version) + " from " + validUtf8(noticeUrl) + "), less than " +
                               std::to_string(kLeastSharePercent) + " %; --allow-shrink packs it anyway"));
  else if (shrinks)
    result.lines.push_back("  less than " + std::to_string(kLeastSharePercent) +
                           " % of the books readers have now: packed as --allow-shrink asks");

  // There are four cases. The same version with different rows is an error, since readers would
  // never fetch it. A new version with identical rows only adds a note. The other two cases add
  // nothing.
  const bool sameVersion = !update::versionsDiffer(catalogueVersion, live.version);
  result.json.set("sameVersion", sameVersion);
  if (sameVersion && !diff.identical)
    result.errors.emplace_back(
        path,
        plainFinding("version-unchanged",
                     "--catalogue-version " + quoted(catalogueVersion) + " is the version readers have now, but " +
                         (diff.booksDiffer() ? "the books differ (" + changeCountsText(compared) + ")"
                                             : std::string("the rows differ in their order or in the later rows of "
                                                           "a pair listed more than once")) +
                         ": readers would never fetch it; give a new --catalogue-version"));
  else if (!sameVersion && diff.identical)
    result.lines.push_back(
        "  the rows are the ones readers have now: each reader would download the same catalogue again");
  return result;
}

}  // namespace tomeferry::publish
