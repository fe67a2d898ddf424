// A logger CSV file read in blocks of bytes, several at a time on worker threads, and handed
// on in file order, so that a file of any size is read in bounded memory.
//
// Block j owns the lines that start in its bytes [j * blockBytes, (j + 1) * blockBytes); the
// last of them may run on past its end. Each block is read and scanned on its own, with line
// numbers counted from its first line; the caller adds up the counts in file order, so a bad
// line is reported with the number it has in the whole file, and the first bad line in file
// order is the one reported, whichever worker found it first.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "arriving_bytes.h"
#include "csv_read.h"
#include "held_samples.h"

// One block's lines.
struct CsvBlock {
  CsvLoad::Status status;  // ready, time_error or data_error (line is the bad one), too_few
                           // for a read error
  int sysError;            // too_few: the errno of the read that failed
  long lines;              // lines that start in the block, up to the bad one
  BadLine bad;             // time_error, data_error: the bad line, numbered in the block
  SkippedLines skipped;    // with CsvRules::skipBad: the bad lines left out, numbered so
  std::size_t samples;
  DT::date first, last;    // of its samples, when it has any
  HeldSamples held;        // the samples, when they are kept: held.columns(samples)
  // A hash of every sample of the block (its date and the bits of its values, in order), so
  // that a second reading can tell whether a block still holds what the first one read.
  std::uint64_t hash;
};

struct BlockPlan {
  std::size_t blockBytes;
  int workers;  // threads that read; 0 reads on the calling thread
  int slots;    // blocks read ahead of the one handed on
};

// How a file of size bytes is read in blocks when at most budget bytes of samples may be
// held: the workers are the processors there are, four at most.
BlockPlan planBlocks(std::int64_t size, int channels, std::size_t budget);

// The plan of the latest file's readings (the check and the second reading read the same
// blocks): its blocks in flight take half of its budget, the held samples the other half.
BlockPlan readingPlan(const CsvInput& input);
std::size_t heldBudget(const CsvInput& input);

// Reads the bytes [base, base + size) of fd in the plan's blocks and hands every block to
// take, in file order, on the calling thread. With keep the blocks carry their samples, which
// take may move out of the block (it gets a new room). Stops
// at the block for which take returns false; true when take took every block. A base above 0
// reads a file held inside another (the latest CSV file as the archive holds it). rules say
// how the blocks treat bad lines.
bool forEachBlock(int fd, std::int64_t size, int channels, bool keep, const BlockPlan& plan,
                  const std::function<bool(CsvBlock&)>& take, std::int64_t base = 0,
                  const CsvRules& rules = {});

// Where a reading in blocks begins, which blocks keep their samples, and whether the bytes are
// all there.
struct BlockRange {
  std::int64_t from = 0;  // the first block read: blocks before it are passed over
  // With keep, a block keeps its samples only when this is true as it is begun (the caller
  // turns it off once it holds enough); null: every block.
  const std::atomic<bool>* keepWhile = nullptr;
  // Not null: the bytes from base on are still being written, and size is only what they are
  // expected to come to. Each block is read as its bytes arrive, and the reading ends with
  // the last block they reach; a writing that fails is a read error (ECANCELED).
  const ArrivingBytes* arriving = nullptr;
};
bool forEachBlock(int fd, std::int64_t size, int channels, bool keep, const BlockPlan& plan,
                  const std::function<bool(CsvBlock&)>& take, std::int64_t base,
                  const CsvRules& rules, const BlockRange& range);
