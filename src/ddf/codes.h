// Named values of the DDF library: status codes, sample codes, open modes and header forms.
// The operations take and return plain ints; these are the same numbers under names.
//
// A status of 0 is good, 1 means closed, a positive value is an error after which the object
// does no more work, a negative value a note under which work goes on.
#pragma once

namespace ddf_status {

constexpr int good = 0;
constexpr int closed = 1;               // no data set open
constexpr int noChannel = 2;            // write, rewrite: no channel with the number asked for
constexpr int headerMissing = 3;        // the header file cannot be opened for reading
constexpr int headerShort = 4;          // the header file is shorter than the 8-byte type id
constexpr int formNotRead = 5;          // iddf::open: "#ddfBZ20" header; close: form 1 asked
constexpr int notDdf = 6;               // neither type id; close: a form other than 0 and 1
constexpr int formRefused = 7;          // ddf::open: "#ddfBZ20" header
constexpr int notOpened = -8;           // note: channel defined, data file not opened yet
constexpr int dataOpenFailed = 9;       // a data file cannot be opened (or created)
constexpr int openTwice = 10;           // chan::open on a channel that is not in -8
constexpr int noSampleForm = 11;        // the code has no sample form ("txt", or none)
constexpr int leftOut = -13;            // note: samples before the channel's offset left out
constexpr int writeFailed = 14;         // writing a data file failed, or a position out of range
constexpr int reading = 15;             // defaults set, reading under way
constexpr int createFailed = 16;        // create: header not writable, template in error
constexpr int headerWriteFailed = 17;   // close: the header file could not be written
constexpr int badHeader = 18;           // the header text cannot be read
constexpr int otherDataSet = 19;        // the header's "file" value names another data set
constexpr int zeroSampling = 20;        // the sampling interval is zero
constexpr int badChannelSection = 21;   // a "[channel]" section cannot be read
constexpr int unknownCode = 22;         // a channel's code is none of the five names
constexpr int channelExists = -23;      // note: add: a channel with that number exists
constexpr int noSuchChannel = -24;      // note: remove: no channel with that number
constexpr int readOnly = 25;            // errase on a channel open for reading only
constexpr int readFailed = 26;          // reading a data file failed
constexpr int fileAliased = 27;         // open: a data file is the header or another channel's
constexpr int pathRefused = 28;         // open: a "file" value absolute or with a ".." part
constexpr int notRegular = 29;          // a data file is not a regular file (FIFO, device)
constexpr int locked = 30;              // the data set's lock could not be taken
constexpr int codeRefused = -31;        // note: add: a code outside the table; nothing added
constexpr int pastLastDate = 32;        // open: the slots run past the last date (24.03.4083)
constexpr int unfinishedCreate = 33;    // ".NAME.new" beside the header cannot be cleared
constexpr int remade = 34;              // read: the data set was made anew since its header was read

// One row of the status table: the number, its name as above, and its text.
struct Entry {
  int code;
  const char* name;
  const char* text;
};
// Every status above, in the order of their numbers' magnitude.
constexpr int count = 34;
extern const Entry table[count];

// A short English text for a status ("header file missing or unreadable"); never null.
// Unknown values give "unknown status".
const char* text(int status);
// The name of a status as above ("noChannel"); null for an unknown value.
const char* name(int status);

}  // namespace ddf_status

// Sample codes: indices into chan::cod.
namespace ddf_code {
constexpr int u2 = 0;   // unsigned 16-bit
constexpr int u3 = 1;   // unsigned 24-bit
constexpr int u4 = 2;   // unsigned 32-bit
constexpr int f4 = 3;   // IEEE 754 single precision
constexpr int txt = 4;  // no sample form
constexpr int count = 5;
// A code whose channel holds samples in a data file (u2, u3, u4, f4), not txt or unknown.
constexpr bool sampled(int code) { return code >= u2 && code <= f4; }
}  // namespace ddf_code

// Open modes of a data set and its channels: indices into chan::opm.
namespace ddf_mode {
constexpr int read = 0;
constexpr int update = 1;
constexpr int create = 2;
}  // namespace ddf_mode

// Header forms: indices into iddf::ddf_type_id, and the argument of ddf::close.
namespace ddf_form {
constexpr int text = 0;  // "#ddfTXT0", the only form read and written
constexpr int bz = 1;    // "#ddfBZ20", recognised and refused
}  // namespace ddf_form
