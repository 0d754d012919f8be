// The files of a split as one TAP image: each file a header block and its
// data block, in the order met, and the image written whole once the walk is
// over.
#pragma once

#include <memory>
#include <string>

#include "platform/files.hpp"
#include "reelcut/pair_output.hpp"

namespace zx {

// Returns the output for the TAP image `path`. Each file becomes a pair of
// blocks as its PairFile gives it: a header block (flag 0, the 17 bytes of
// its tape header) and a data block (its flag and data), each with the
// checksum byte the tape holds for a pair, or for a disk file the XOR of its
// flag and bytes.
// A disk file that no tape can hold (its sectors fewer than its length) is
// reported (ShortSectors) and left out. begin() refuses a name that leads
// to the input (IsTheTape) or that FileSystem::replace would refuse
// (CannotWrite); finish() writes the whole image through it, to a fresh file
// made then and renamed over the name (a device or FIFO the name leads to
// written as it stands), so that an image that cannot be written, and a run
// that ends before finish(), leave the name as it was. An image that stands
// at the name is replaced only after inputs read to their end; otherwise it
// stays, as a disk image does (ImageKept). With
// `rules.noClobber` an image that stands at the name is never replaced. With
// `listOnly` the files are taken all the same, for the reports, but nothing
// is written, created or looked at.
std::unique_ptr<PairOutput> makeTapOutput(const std::string& path, bool listOnly, OutputRules rules,
                                          FileSystem& files);

}  // namespace zx
