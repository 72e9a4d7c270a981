#pragma once
// A catalogue package: HEADER "aaaaaxxxx" CATALOGUE ["aaaaaxxxx" ...]; piece 1 is the catalogue.
// The package is cut at every separator, leftmost first and never overlapping, while it
// arrives: bytes are handed on as they come, and only a possible beginning of a separator (at
// most eight bytes) is held back. Empty bytes give no pieces; bytes after the last separator
// form a last piece only when there is at least one.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tomeferry::update {

inline constexpr std::string_view kPackageSeparator = "aaaaaxxxx";

class PackageScanner {
 public:
  // The piece that holds the catalogue.
  static constexpr std::size_t kCataloguePiece = 1;

  // Receives the bytes of piece `piece`, in order and possibly in many calls; never called
  // with no bytes. Returning false stops the scan.
  using BytesSink = std::function<bool(std::size_t piece, std::string_view bytes)>;
  // Told that piece `piece` is complete. Returning false stops the scan.
  using PieceEndSink = std::function<bool(std::size_t piece)>;

  PackageScanner(BytesSink bytes, PieceEndSink pieceEnd);

  // The next bytes of the package. False once a sink has stopped the scan.
  bool feed(std::string_view data);
  // The end of the package: the bytes held back belong to the last piece, which is complete
  // when it holds at least one byte. False when a sink stopped the scan.
  bool finish();

  // Pieces completed so far.
  std::size_t pieces() const { return piece_; }
  bool stopped() const { return stopped_; }

 private:
  bool handOn(std::string_view bytes);
  bool endPiece();
  static std::size_t possibleStart(std::string_view text);

  BytesSink bytes_;
  PieceEndSink pieceEnd_;
  std::size_t piece_ = 0;       // index of the piece being received
  std::size_t pieceBytes_ = 0;  // bytes of it handed on so far
  std::string held_;            // bytes not yet handed on: a possible beginning of a separator
  bool stopped_ = false;
  bool finished_ = false;
};

}  // namespace tomeferry::update
