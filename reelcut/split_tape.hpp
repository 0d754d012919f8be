// Splitting tape images into Hobeta files: one file per header-and-data pair,
// every block reported to a sink as it is met, failures handed over as values.
// Where the pairs go is the PairOutput's business (pair_output.hpp).
#pragma once

#include <memory>

#include "platform/files.hpp"
#include "reelcut/split_input.hpp"
#include "reelcut/split_report.hpp"
#include "reelcut/split_settings.hpp"

namespace zx {

// Walks the tape `settings.tapeName` (and each of `settings.furtherTapes`
// after it, under a line that names it: see SplitSink::tape) and writes one
// Hobeta file per pair into
// `settings.directory` (which must be a directory; nothing is opened when it
// is not) or else the current directory of `files`, named by makeNames, each
// through FileSystem::replace: a file that cannot be written completely never
// takes its name, and a name that leads to the tape itself gets no file. The
// tape is read as a TZX image when it begins with the TZX signature or its
// name ends in ".tzx", else as a TAP image; an input that is an SCL or TRD
// disk image (inputKindOf) has its files taken in place of pairs, each as it
// stands on the disk (walkImage). With `settings.image` (or `settings.tap`)
// the pairs become the files of that disk image (or TAP image) instead, in
// tape order, the counter running on from tape to tape, and the image is
// written whole once the last walk is over (see makeDiskOutput); without
// one, several tapes are each walked as a run of their own. A tape that
// cannot be opened or read to its end stops only itself. With
// `settings.headerless` a data block outside any pair becomes a code file
// too (headerless, named from the tape's file name). With
// `settings.listOnly` the walk, its listing and its failures are the same,
// but no file is written, created or looked for (but for the image added
// to). `opened`, when not null, is the first input already opened
// (SplitInput::open of its name, with a kind), for a caller that had to look
// at it first. Returns true when every tape was read to its end and every
// pair became its file (or, listing only, could become one); every failure
// has then been handed to `sink`, and the walk has gone on past those it
// can.
bool splitTape(const SplitSettings& settings, FileSystem& files, SplitSink& sink,
               std::unique_ptr<SplitInput> opened = nullptr);

}  // namespace zx
