// The header of a DDF data set in memory: its name, start date, sampling interval, length,
// descriptive values and the channels, which it owns. Opened on its own it is the read side
// of the library (channels in read mode); the container ddf derives from it.
//
// Status (codes.h, ddf_status): closed, good, headerMissing (missing, unreadable or not a
// regular file), headerShort (shorter than the type id), formNotRead (type id "#ddfBZ20"),
// notDdf, reading (defaults set), badHeader, otherDataSet (the "file" value names another
// data set), zeroSampling. The container adds further codes; codes.h gives their numbers and
// texts.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "dt/dts.h"

class basic_val;
class chan;

class iddf {
 public:
  // Type ids: 0 "#ddfTXT0" (the text header), 1 "#ddfBZ20" (recognised and refused).
  static const std::string ddf_type_id[2];
  // Header file extension.
  static const std::string ext;
  // Lock file extension: the lock file of data set NAME is NAME.lock, beside its header.
  static const std::string lockExt;
  // The station's text values of "[info]", in header order: site, latitude, longitude,
  // height, comment. Each with its header key, the name the programs give it (Python's header
  // dict), ddf create's option and ddf info's label. The one list of them: the header reader
  // and writer, ddf info, ddf create and the Python module all go through it.
  struct TextKey {
    const char* key;     // "comment*"
    const char* name;    // "comment"
    const char* option;  // "--comment"
    const char* label;   // "Comment"
  };
  static constexpr int textKeys = 5;
  static const TextKey textKey[textKeys];
  // The value of textKey[k], 0 <= k < textKeys.
  const std::string& Text(int k) const { return this->*textField[k]; }
  void setText(int k, const std::string& s) { this->*textField[k] = s; }

  iddf();
  explicit iddf(const std::string& name);
  ~iddf();
  iddf(const iddf&) = delete;
  iddf& operator=(const iddf&) = delete;

  // Reads the header file of data set name (with or without ".ddf"); true when the status is good.
  bool open(const std::string& name);
  // Reads a header from text in memory as if it were the header file of data set name.
  bool open(const std::string& name, const char* text);
  void close();
  // Deletes every channel; status closed.
  void clear_chans();
  // Header values to their defaults; status reading.
  void init();
  // Reads the header text after the type id.
  void init(std::istream& is);
  // Takes over the values of src under the name; copyChans adds empty copies of its channels.
  void init(const std::string& name, const iddf& src, bool copyChans);
  // file = name without a final ".ddf" in any letter case.
  void ddffile(const std::string& name);
  // Position in the channel list of the last channel with that number, -1 when none.
  int lchan(int channel) const;
  // Every file of the data set: its header, its lock file, then each channel's data file in
  // header order. The paths are spelled as the data set's name is (File()).
  std::vector<std::string> files() const;

  // The header's identity: open(name) notes the device and inode of the header file it read,
  // beside the values read (start, sampling, length, channels with codes and factors).
  // A header read for reading only keeps its file open (one descriptor) until close, so that
  // no new header can get its inode meanwhile.
  // MadeAnew() tells whether the data set was made anew since: the header at File() is
  // another file now, and it gives another start or sampling interval, or other channels
  // (numbers, codes, factors, offsets, data files). A header replaced with the same values,
  // as every close of a writer does, is no new data set; a header gone is none either (its
  // files' own failures tell). Remade() then says what changed ("channel 1: code u2 is now
  // f4"). False for a header read from text or for writing. MadeAnew(c) asks the same of what places and
  // decodes the samples of channel c alone: a channel in read mode asks it when it opens its
  // data file, and fails with status remade when it is so, since the file it found may be
  // the new data set's. With fileGone (the caller found c's data file missing) another
  // header file at File() is enough: a header's data files go only with a replace of its data
  // set (a writer's close writes the header again but removes no data file), and a replace
  // and one more back to the old values leave the values alike.
  // Once true, always true (until the next open), with the change first seen: a data set
  // made anew twice may show the old values again, yet what was read meanwhile was not of
  // the data set this header describes.
  bool MadeAnew() const;
  bool MadeAnew(const chan& c, bool fileGone = false) const;
  const std::string& Remade() const { return change; }

  // Reads one section header: 'i', 'c', ' ' for the end marker "[]", the lower-cased first
  // character of any other name, or 0 when none could be read.
  static char rds(std::istream& is);
  // Reads the key{value} pairs of one section into the n keys. 0: up to the next '['
  // (or nothing readable); -1 input ended where a key or '{' was expected; -2 no '{' after
  // a key; -3 key not in the table; -4 the value could not be read.
  static int rdkey(int n, basic_val** keys, std::istream& is);

  int Status() const { return status; }
  // Behind a positive status: the errno of the failed system call (0 when none gave one) and
  // the file it concerned (empty when none).
  int SysError() const { return oserr; }
  const std::string& SysErrorFile() const { return errFile; }
  const std::string& File() const { return file; }
  // Time of the sample of index 0.
  DT::date Date() const { return date; }
  // Time of the last sample: date + (length - 1) * sampling.
  DT::date EDate() const;
  // Whether slots 0 .. length - 1 from start, one every sampling, all have dates: the last
  // one lies at or before the last date a data set can hold (DT::last_date, 24.03.4083
  // 02:07:59.999999). For a good start, a sampling above zero and a length of 1 or more. The
  // one rule for the slots' range: open refuses a header whose slots run past it (status
  // pastLastDate), createFilled makes none, and the programs check it before a create.
  static bool slotsHaveDates(const DT::date& start, const DT::time& sampling, long long length);

  // Slots: slot i is the sample of absolute index i, at date + i * sampling.
  // The slot that holds d: whole sampling steps from the start, or -1 when d lies before the
  // start or past the last slot (length - 1), or the interval is not positive.
  long Slot(const DT::date& d) const {
    const long step = static_cast<long>(sampling);
    if (!(d >= date) || step <= 0) return -1;
    const long offset = static_cast<long>(d - date);
    // One second, the usual step, as a constant: a multiplication instead of a division.
    const long slot = step == 1000000 ? offset / 1000000 : offset / step;
    return slot < length ? slot : -1;
  }
  // The date of slot index (any index; undefined beyond the date range).
  DT::date SlotDate(long long index) const;
  // The first slot at or after d and the last slot at or before d: (d - date) / sampling
  // rounded up and down. Either may lie outside 0 .. length - 1. For a positive interval.
  long long SlotAtOrAfter(const DT::date& d) const;
  long long SlotAtOrBefore(const DT::date& d) const;
  // The last slot of the length that still has a date: Length() - 1, or less when a huge
  // sampling interval puts later slots past the last date (24.03.4083); -1 and below when
  // none. Slots 0 .. LastSlot() are the ones a reader can name and date without overflow.
  long long LastSlot() const;
  const DT::time& Sampling() const { return sampling; }
  int Length() const { return length; }
  int Version() const { return version; }
  int Mode() const { return mode; }
  const std::string& Site() const { return site; }
  const std::string& Latitude() const { return latitude; }
  const std::string& Longitude() const { return longitude; }
  const std::string& Height() const { return height; }
  const std::string& Comment() const { return comment; }
  // The channel list: its size and the i-th channel (0 <= i < Channels()), in header order.
  int Channels() const { return static_cast<int>(chans.size()); }
  chan* Chan(int i) { return chans[static_cast<std::size_t>(i)]; }
  const chan* Chan(int i) const { return chans[static_cast<std::size_t>(i)]; }

  void setDate(const DT::date& d) { date = d; }
  void setSampling(const DT::time& t) { sampling = t; }
  void setLength(int n) { length = n; }
  void setVersion(int v) { version = v; }
  void setSite(const std::string& s) { site = s; }
  void setLatitude(const std::string& s) { latitude = s; }
  void setLongitude(const std::string& s) { longitude = s; }
  void setHeight(const std::string& s) { height = s; }
  void setComment(const std::string& s) { comment = s; }

 protected:
  // A header file that is a symbolic link (to a file named NAME.ddf) stands for the data set
  // where the link points: file becomes that data set's name, so that its data files and its
  // lock file are the ones beside the real header whichever spelling was used.
  // False, with status headerMissing and the errno, when the header cannot be looked at.
  bool resolveHeader();
  // Opens file + ".ddf", tests the type id (bzStatus for "#ddfBZ20") and reads the text. A
  // header that cannot be opened or read leaves headerMissing with the errno.
  void load(int bzStatus);
  // The same on a stream that holds the whole header file.
  void load(std::istream& is, int bzStatus);
  // Deletes the channels, last first, and empties the list; the status is not touched.
  void deleteChans();
  // The status code, with the errno and file behind it.
  void fail(int code, int error, const std::string& path);

  int status;
  int mode;  // 0 read, 1 update, 2 create: the open mode of every channel made here
  std::string file;  // data set name: header file path without ".ddf"
  int oserr;            // SysError()
  std::string errFile;  // SysErrorFile()
  int length;
  int version;
  std::string comment;
  std::vector<chan*> chans;  // owned
  DT::date date;
  DT::time sampling;
  std::string site;
  std::string latitude;
  std::string longitude;
  std::string height;

 private:
  static std::string iddf::*const textField[textKeys];  // the members of textKey, in order
  // What differs in the header now at File(), for channel only (or all when null); empty
  // when nothing that places or decodes samples does.
  std::string changeSince(const chan* only, bool fileGone) const;
  // Keeps the first change seen (Remade()); whether there is one.
  bool seen(std::string now) const;

  void forgetHeader();  // closes headerFd
  // What every open starts with: the header held before let go, name taken as the data set's
  // name (without ".ddf"), no error or mode left from before.
  void startOpen(const std::string& name);

  bool identified = false;  // the header file's identity is known (read from a file)
  unsigned long long headerDev = 0, headerIno = 0;
  int headerFd = -1;        // the header file read, held open while identified
  mutable std::string change;  // Remade()
};
