// A DDF data set opened for writing: the header object with the operations that open a data
// set for update, create one, add and remove channels, write samples and close it.
//
// Status (codes.h, ddf_status), beyond those of iddf: noChannel (no channel with the number
// asked for), formRefused ("#ddfBZ20" header), formNotRead / notDdf (a header form other than
// 0 asked of close), createFailed, headerWriteFailed, fileAliased (a channel's data file is
// the header itself or another channel's data file), pathRefused (a channel's "file" value is
// an absolute path or has a ".." component: it would leave the header's folder), locked (the
// data set's lock could not be taken; SysError() EWOULDBLOCK: another program holds it, else
// the lock file could not be opened or created), the notes channelExists (add), noSuchChannel
// (remove), codeRefused (add: code outside the table), and the channel codes taken over from a
// write (good, notOpened, leftOut, dataOpenFailed, noSampleForm, writeFailed, notRegular). A
// positive status stops all work until the next open or create.
// fileAliased and pathRefused are refused by open only: a header read on its own (iddf) may still name such
// files, and reading them harms nothing.
//
// Lock. open and every create take the exclusive advisory lock (io/lock.h) of the data set's
// lock file, lockPath(File()) ("NAME.lock" beside the header "NAME.ddf"), without waiting,
// before the header is read or made, and hold it until a close that succeeds, the next open
// or create, or destruction. Having taken it, they first finish what a create or replace
// that was cut off left beside the header (".NAME.new", see createFilled): status
// unfinishedCreate, with the file, when that folder is not one of plain files or cannot be
// cleared. The lock file is made when missing and never removed; the header
// itself cannot be locked, since close replaces it by a rename; only where the folder takes no
// new entry (no lock file can be made, no header renamed in) does open lock the header file
// itself, and close then rewrites it in place, synced. Taking the lock stamps the lock
// file's modification time (io::markTaken), which tells a reader since when it is held. Any program that writes a
// data set takes the same lock; one that wants to wait for it retries open while the status
// is locked with SysError() EWOULDBLOCK.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "chan.h"
#include "codes.h"
#include "iddf.h"

// One channel of a data set made by ddf::createFilled: its number and sample code (u2, u3, u4
// or f4: ddf_code), its texts and the factors of its stored words.
struct ddf_channel {
  int number = 1;
  int code = ddf_code::f4;
  std::string name;
  std::string unit;
  double scale = 1.0;
  double sensitivity = 1.0;
  double base = 0.0;
};

class ddf : public iddf {
 public:
  ddf();
  // Closes with form 0, then deletes every channel still held.
  ~ddf();

  // Opens data set name for update; true when the status is good.
  bool open(const std::string& name);
  // Creates a data set without channels, with the default header values. Nothing is written
  // before close, so an existing header stays whole until then; createFailed at once when close could
  // not replace the header file setName + ".ddf" (not writable, not a file, or its directory
  // not writable).
  bool create(const std::string& setName);
  // As create(setName), with the values every new data set sets at once: its start date,
  // sampling interval and length; the other header values keep their defaults.
  bool create(const std::string& setName, const DT::date& start, const DT::time& sampling,
              int length);
  // Creates a data set from the header file of templateName (copy: with its channels).
  bool create(const std::string& setName, const std::string& templateName, bool copy);
  // Creates a data set from a header object (copy: with its channels).
  bool create(const std::string& setName, const iddf& tmpl, bool copy);
  // Makes data set setName whole: the header values of header (start date, sampling interval,
  // length, version, site, latitude, longitude, height, comment; its channels are not
  // used), and the channels given, each at offset 0 and filled with undefined samples over
  // the whole length. On success the data set is open for update, its lock held, as after
  // open(setName); on failure nothing of it is left.
  //
  // Everything is decided under the data set's lock (taken without waiting; 30 and
  // lockBusy() when another program holds it): with force false, a header or any data file
  // it would make that exists already (a symbolic link too) refuses the create, status createFailed
  // with SysError() EEXIST and Existing() naming them all. The new data set is made beside
  // the old place, in the folder ".NAME.new" next to the header, synced, and only then put
  // in place: its data files are renamed in under names the old data set does not use
  // (NAME.N, or NAME.Nr where the old header names NAME.N), then its header over the old
  // one, the one commit point; the old data set's own data files go after it. A failure
  // before the commit (a full disk, a data file that is a folder) leaves an old data set
  // whole and nothing of the new one; a reader without the lock sees the old data set or
  // the new one, never a header without its data files (put_in_place.h).
  // Refused with 16 and SysError() EINVAL: no channels, a number twice, a code without a
  // sample form, a length below 1 or past what a data file holds, a sampling interval not
  // above 0, a last slot past the last date; with 16 and EILSEQ a name that a header cannot
  // hold (a NUL byte, or a name that would not read back: leading, trailing or doubled
  // blanks, tabs, line ends, a final ".ddf"). A header link is resolved first (see open). progress, when given, is told
  // the number of samples written so far, in all channels together.
  bool createFilled(const std::string& setName, const iddf& header,
                    const std::vector<ddf_channel>& channels, bool force,
                    const std::function<void(long long)>& progress = {});
  // The files that refused createFilled (status createFailed, SysError() EEXIST); empty otherwise.
  const std::vector<std::string>& Existing() const { return existing; }
  // True when the last open or create failed because another program holds the data set's
  // lock (status locked, SysError() EWOULDBLOCK): the one test for "wait and try again".
  bool lockBusy() const;

  // Form 0: syncs every channel's data file, then replaces the header file atomically and
  // deletes the channels. True when the status is closed.
  bool close(int form = 0);
  // Lets the data set go without writing anything more, for a caller that stops on a failure:
  // the header file is not touched, the channels are deleted with their buffered bytes
  // dropped (chan::abandon), and the lock is released. Status closed, so that neither a later
  // close nor the destructor writes the header.
  void abandon();
  // Adds a new, empty channel; null when the status is an error, the number exists (channelExists)
  // or the code is outside 0 to 4 (codeRefused).
  chan* add(int channel, int code, int offset);
  // Adds a channel shaped like src; channel < 0 takes src's number. Refused like add above.
  chan* add(const chan* src, int channel);
  // Deletes the channel (its data file stays on disk); true when the status is good.
  bool remove(int channel);
  // Appends n values to a channel; returns the status. Instantiated for double and float.
  template <class T>
  int write(int channel, int n, const T* values);
  // Writes n values into a channel at an absolute sample index; returns the status.
  template <class T>
  int rewrite(int channel, int n, const T* values, int index);
  // Writes n consecutive slots of channels 1..channels from column arrays: columns[j - 1][s]
  // goes to channel j at index + s. The bytes on disk and the status are those of the calls
  // rewrite(j, 1, &columns[j - 1][s], index + s) for s = 0..n-1 and, within each s, j =
  // 1..channels, the first error stopping every later write; only a failure of the system
  // while a buffer reaches the file may stop the writes at another sample. Slots past the int
  // range are left out. Returns the status. Instantiated for double and float.
  template <class T>
  int rewriteBlock(int channels, int n, const T* const* columns, int index);
  // Writes the whole header text, beginning with ddf_type_id[form].
  void wrs(std::ostream& os, int form) const;

  // The lock file of the data set whose header is setName + ".ddf": setName + ".lock"
  // (files() lists it with the header and the data files).
  static std::string lockPath(const std::string& setName);
 private:
  // Closes a data set still held before an open or create; drops its channels if that fails.
  void closeHeld();
  // Writes the header text through io::replaceFile; headerWriteFailed when that fails.
  bool replaceHeader();
  // Syncs every channel's data file, then replaceHeader: the header never describes samples
  // that are not on disk. False after the first failure.
  bool writeBack();
  bool takeLock();
  void releaseLock();
  void checkFiles();
  void takeError(const chan& c);
  // The steps of createFilled once the lock is held (put_in_place.h): the copy of the
  // replaced header, the new data set filled beside with its data files at paths (their
  // names in place), and the renames into place.
  bool keepReplaced(const std::string& beside, const std::string& text);
  bool fillBeside(const iddf& header, const std::vector<ddf_channel>& channels,
                  const std::vector<std::string>& paths,
                  const std::function<void(long long)>& progress);
  bool putInPlace(const std::string& name, const std::vector<std::string>& paths);

  int lockFd;           // the open lock file, -1 when no lock is held
  int lockPid;          // the process that took it
  bool headerLocked;    // the lock is on the header (no lock file could be made): close
                        // rewrites the header in place
  std::vector<std::string> existing;  // Existing()
};

extern template int ddf::write<double>(int, int, const double*);
extern template int ddf::write<float>(int, int, const float*);
extern template int ddf::rewrite<double>(int, int, const double*, int);
extern template int ddf::rewrite<float>(int, int, const float*, int);
extern template int ddf::rewriteBlock<double>(int, int, const double* const*, int);
extern template int ddf::rewriteBlock<float>(int, int, const float* const*, int);
