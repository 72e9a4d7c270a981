#pragma once
// Folded texts: the form in which a typed text and a catalogue text are compared when the
// exact search found nothing. Traditional characters become simplified (鬥破蒼穹 → 斗破苍穹),
// full-width ASCII forms their ASCII ones (ＡＢＣ → ABC, the ideographic space a blank), and
// Latin letters lower case (→ abc). The result is a text like any other (GB18030 bytes).
//
// GB18030's trail bytes overlap its lead bytes and ASCII, so a plain byte search can find a
// character made of the end of one and the start of the next (the bytes of "斗" inside
// "亩眉", or "A" inside the second byte of a character). findFolded only takes matches that
// start and end on character boundaries.
#include <string>
#include <string_view>

namespace tomeferry::search {

std::string fold(std::string_view text);

// Where `needle` occurs in `haystack` as whole characters (both folded), the first such place;
// npos when nowhere. An empty needle is found nowhere: it would match every text.
std::size_t findFolded(std::string_view haystack, std::string_view needle);
bool containsFolded(std::string_view haystack, std::string_view needle);
bool beginsWithFolded(std::string_view haystack, std::string_view needle);

// Empty, or nothing but blanks (ASCII blanks, tabs, line breaks, the ideographic space): such
// a typed text is only ever searched for exactly, since in part it would match nearly every
// book.
bool isBlank(std::string_view text);

}  // namespace tomeferry::search
