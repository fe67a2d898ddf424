// The status table: every status number with its name and its text.
#include "codes.h"

namespace ddf_status {

// The # operator turns the identifier into its own spelling, so a constant and its name cannot
// drift apart: ROW(leftOut, ...) becomes {-13, "leftOut", ...}.
#define ROW(n, words) {n, #n, words}
// The bound comes from the header, so a new status needs both a row here and a higher count. Too
// many rows fail to compile; too few leave zeroed entries at the end, which find never reaches
// because good, also 0, comes first.
const Entry table[count] = {
    ROW(good, "good"),
    ROW(closed, "closed"),
    ROW(noChannel, "no channel with that number"),
    ROW(headerMissing, "header file missing or unreadable"),
    ROW(headerShort, "header file shorter than the type id"),
    ROW(formNotRead, "header form #ddfBZ20 is not read"),
    ROW(notDdf, "not a DDF header"),
    ROW(formRefused, "header form #ddfBZ20 is not read"),
    ROW(notOpened, "data file not opened yet"),
    ROW(dataOpenFailed, "a data file could not be opened"),
    ROW(openTwice, "data file opened twice"),
    ROW(noSampleForm, "a channel has no sample form"),
    ROW(leftOut, "samples before the channel's offset were left out"),
    ROW(writeFailed, "writing a data file failed"),
    ROW(reading, "header reading did not finish"),
    ROW(createFailed, "header file could not be created"),
    ROW(headerWriteFailed, "header file could not be written"),
    ROW(badHeader, "bad header text"),
    ROW(otherDataSet, "header belongs to another data set (its file value differs)"),
    ROW(zeroSampling, "sampling interval is zero"),
    ROW(badChannelSection, "bad channel section"),
    ROW(unknownCode, "unknown sample code"),
    ROW(channelExists, "a channel with that number exists"),
    ROW(noSuchChannel, "no channel with that number to remove"),
    ROW(readOnly, "data file open for reading only"),
    ROW(readFailed, "reading a data file failed"),
    ROW(fileAliased, "a channel's data file is the header or another channel's data file"),
    ROW(pathRefused, "a channel's data file lies outside the data set's folder"),
    ROW(notRegular, "a data file is not a regular file"),
    ROW(locked, "the data set's lock could not be taken"),
    ROW(codeRefused, "sample code outside the table"),
    ROW(pastLastDate, "the slots run past the last date a data set can hold (24.03.4083)"),
    ROW(unfinishedCreate, "a create that was cut off left a folder beside the header that cannot be cleared"),
    ROW(remade, "the data set was made anew since its header was read"),
};
#undef ROW

namespace {
// Compares the stored numbers instead of indexing by them, since notes are negative and 12 is
// unused: leftOut, -13, sits at index 12.
const Entry* find(int status) {
  for (const Entry& e : table)
    if (e.code == status) return &e;
  return nullptr;
}
}  // namespace

// The result is a string literal, valid for the whole run and not to be freed.
const char* text(int status) {
  const Entry* e = find(status);
  return e ? e->text : "unknown status";
}

const char* name(int status) {
  const Entry* e = find(status);
  // Unlike text, there is no fallback string here, so callers must test for null before printing.
  return e ? e->name : nullptr;
}

}  // namespace ddf_status
