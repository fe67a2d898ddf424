// One channel of a DDF data set: the fields of its "[channel]" header section, its sample code
// and its data file, a file of fixed-width little-endian samples with no header of its own.
// The sample of absolute index i lies at byte (i - offset) * width. The channel stores the
// window of indices offset .. offset + length - 1.
//
// Writes go through the channel's own buffer: a write that starts where the previous one ended
// costs no system call; the buffer reaches the file when it is full, when the write position
// jumps, before a read, on sync() and when the channel is deleted.
//
// Status (codes.h, ddf_status): reading (defaults set), notOpened (defined, data file not
// opened yet), good, dataOpenFailed, openTwice, noSampleForm, writeFailed (also for positions
// past byte 2147483647 or an index past the int range), the note leftOut (samples before
// offset were left out), badChannelSection / unknownCode (the header section could not be
// read), readOnly (errase in read mode), readFailed, notRegular (the data file is a FIFO, a
// device: refused at once, without waiting on it), remade (read mode: the data set was made
// anew since its header was read, see watch). A positive status is final. SysError()
// keeps the errno of the system call behind dataOpenFailed, writeFailed and readFailed (0 when
// there was none). codes.h gives the numbers, the sample codes and the open modes.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "dt/dts.h"

class iddf;

class chan {
 public:
  // Sample codes, indexed by code: "u2", "u3", "u4", "f4", "txt".
  static const char* const cod[5];
  // Bytes per sample, codes 0 to 3.
  static const int lSize[4];
  // Added to the scaled value before the fraction is cut off (rBase + 0.5), codes 0 to 3.
  static const double wBase[4];
  // The word that stands for base, codes 0 to 3.
  static const double rBase[4];
  // The undefined word of the unsigned codes 0 to 2 (all bytes FF).
  static const std::uint32_t tValid[3];
  // open(2) flags of the open modes: 0 read, 1 update, 2 create.
  static const int opm[3];

  // A new, empty channel; its data file is setName + "." + channel. Status notOpened.
  chan(const std::string& setName, int channel, int code, int offset, int mode);
  // A channel shaped like src (code, factors, texts) for the data set setName, empty at
  // offset 0; channel < 0 keeps src's number. Status notOpened. src is not touched.
  chan(const std::string& setName, const chan& src, int mode, int channel);
  // Reads one "[channel]" section from is; dir is the directory of the header file, which
  // the section's "file" value is relative to. Status notOpened when the section is good,
  // else badChannelSection or unknownCode.
  chan(std::istream& is, const std::string& dir, int mode);
  // Flushes and closes the data file.
  ~chan();
  chan(const chan&) = delete;
  chan& operator=(const chan&) = delete;

  // Every field to its default (status reading); mode is left alone.
  void init();
  // Reads one "[channel]" section; returns the key reader's result, or -5 for an unknown code.
  int init(std::istream& is, const std::string& dir);
  // Writes the "[channel]" section; the "file" value is the data file path relative to the
  // header's directory.
  void wrs(std::ostream& os) const;

  // Opens the data file in mode (update falls back to create when it cannot be opened).
  // For writing, a file shorter than the window is first filled up with undefined words.
  int open();
  // Empties the data file and restarts the channel at newOffset (not in read mode: readOnly).
  int errase(int newOffset);
  // Writes n values at absolute index, filling a gap before them with undefined samples;
  // values before offset are left out (note leftOut). Instantiated for double and float.
  template <class T>
  int rewrite(int n, const T* values, int index);
  // Appends n values after the last stored sample. Instantiated for double and float.
  template <class T>
  int write(int n, const T* values);
  // Appends n undefined samples after the last stored sample: write of n undefined values,
  // with no value converted.
  int writeUndefined(int n);
  // How many of n samples at consecutive indices from index one rewrite call takes with the
  // bytes and status of one call per sample, for a channel that has just taken the sample at
  // index - 1: the samples all before offset, or, with the data file open, all past offset and
  // inside the byte range a data file may reach. 0 for the first sample at offset, which may
  // open the file or fail and so goes alone.
  int steadyRun(int index, int n) const;
  // Reads n samples from absolute index and decodes them: (w - rBase) * scale * sensitivity
  // + base for the unsigned codes, f * scale * sensitivity + base for "f4". Undefined samples,
  // indices outside the window and bytes past the end of the file give UNDEF::Undef.
  // Opens the data file at the first read. Returns the status (values all Undef when it is an error).
  int read(int n, double* values, int index);
  // As read, with the value undefined in place of UNDEF::Undef (NaN, say, for callers that
  // read into arrays of their own).
  int read(int n, double* values, int index, double undefined);
  // As read, for a channel whose data file a read has opened (and which has not failed since):
  // changes nothing in the channel, so that several threads may read separate slots of it at
  // once. Returns 0, or the errno of a failed read with every value undefined (EBADF where
  // the file is not open or the channel has failed).
  int readOpen(int n, double* values, int index, double undefined) const;
  // As read, but gives the stored words themselves (for "f4" the bit pattern of the float);
  // outside the window and past the end of the file the code's undefined word.
  int readw(int n, std::uint32_t* words, int index);
  // Flushes the write buffer and syncs the data file's samples to disk (fdatasync), where
  // anything was written since it was opened or last synced. Returns the status
  // (writeFailed when it fails). Does nothing when the file is not open.
  int sync();
  // Flushes the write buffer and starts writing the data file back without waiting for it, so
  // that the sync() of several channels that follows waits for their writes together. Returns
  // the status (writeFailed when the flush fails). Does nothing when the file is not open.
  int startSync();
  // Closes the data file and drops the bytes the buffer still holds: nothing more of this
  // channel reaches the disk (the data set is being let go unwritten).
  void abandon();

  // Write primitives at wpos: n undefined samples, n values.
  void wri(int n);
  template <class T>
  void wri(int n, const T* values);
  // The conversion loop for storage type S (std::uint32_t for codes 0-2, float for code 3).
  template <class S, class T>
  void Wri(int n, const T* values);
  // The undefined word of the code in storage type S.
  template <class S>
  S undef() const;
  // A scaled value y = (v - base) / k + wBase as a word of type S, or the undefined word.
  template <class S>
  S getValid(double y) const;

  // The code name, or "***" when code is outside 0 to 4.
  static const char* codeName(int code);
  // The code of a name in cod ("f4": 3), or -1 when it is none of them. The one lookup from
  // a name to a code: the header reader, ddf create and the Python module use it.
  static int codeOf(const std::string& name);

  int Status() const { return status; }
  // The errno of the failed system call behind a positive status; 0 when none gave one.
  int SysError() const { return oserr; }
  int Channel() const { return channel; }
  // offset + length: one past the absolute index of the last stored sample (held to the
  // int range when a header gives values whose sum does not fit).
  int Length() const;
  int Code() const { return code; }
  int Offset() const { return offset; }
  // The number of samples in the data file (the "length" key).
  int Samples() const { return length; }
  int Mode() const { return mode; }
  double Scale() const { return scale; }
  double Sensitivity() const { return sensitivity; }
  double Base() const { return base; }
  double Rotation() const { return rotation; }
  const DT::time& Delay() const { return delay; }
  const std::string& Name() const { return name; }
  const std::string& Unit() const { return unit; }
  const std::string& Comment() const { return comment; }
  // Full path of the data file.
  const std::string& Path() const { return path; }

  // The size in bytes of the data file: the file this channel opened (what it reads, whatever
  // is at Path() now), else the file at Path(). 0, or the errno of the failed look.
  int fileSize(long long& size) const;

  // A channel in read mode of header h: when it opens its data file (or finds it missing) it
  // asks h.MadeAnew(*this, missing) and fails with status remade when the data set was made
  // anew since h was read (iddf.h).
  void watch(const iddf* h) { header = h; }
  // Names the data file (a path in the data set's folder, as Path() gives it) before it is
  // opened; the header's "file" value follows it.
  void setPath(const std::string& p) { path = p; }
  void setName(const std::string& s) { name = s; }
  void setUnit(const std::string& s) { unit = s; }
  void setComment(const std::string& s) { comment = s; }
  void setScale(double v) { scale = v; }
  void setSensitivity(double v) { sensitivity = v; }
  void setBase(double v) { base = v; }
  void setRotation(double v) { rotation = v; }
  void setDelay(const DT::time& t) { delay = t; }

 private:
  static constexpr int bufSize = 65536;

  bool startw(int n);
  bool seekw(long long pos);
  void putw(std::uint32_t word, int width);
  void putUndefined(long long n);
  void writeOut(const unsigned char* p, std::size_t n);
  bool startAppend(int n);
  bool flushbuf();
  void closefile();
  bool fillWindow();
  bool openForRead();
  // Reads the samples lo .. hi - 1, all inside the window, a block at a time and hands each
  // block's whole samples to take(index, bytes, count). Returns one past the last sample read
  // (hi, or less where the file ends); -1 with err set when reading fails.
  template <class Take>
  long long readBlocks(long long lo, long long hi, Take take, int& err) const;
  // The undefined word of a sample code 0 to 3, as the 32-bit pattern stored.
  static std::uint32_t undefWord(int code);
  bool regularFile();
  // Opens the data file into fd: 0 or the errno.
  int openFile(int flags);

  std::string path;
  int code;
  int offset;
  int length;
  double scale;
  double sensitivity;
  double base;
  DT::time delay;
  int channel;
  std::string name;
  std::string unit;
  double rotation;
  std::string comment;
  int fd;  // the data file, -1 while closed
  int status;
  int mode;
  int rpos;
  int wpos;

  std::string dir;                    // directory of the header file, for wrs
  const iddf* header = nullptr;       // watch()
  // The write buffer starts on a page boundary: the kernel takes whole pages from it faster.
  struct BufferDelete {
    void operator()(unsigned char* p) const;
  };
  std::unique_ptr<unsigned char[], BufferDelete> buf;  // pending bytes for the file at bufPos
  // Undefined words for long runs of them (putUndefined), made at the first such run.
  static constexpr long long undefBlockBytes = 1 << 20;
  std::unique_ptr<unsigned char[], BufferDelete> undefBlock;
  int bufLen;
  long long bufPos;
  bool wfail;  // a write to the data file failed
  bool unsynced = false;  // written (or opened to be) since the last sync
  int oserr;   // errno of the last failed system call
};

template <>
std::uint32_t chan::undef<std::uint32_t>() const;
template <>
float chan::undef<float>() const;
template <>
std::uint32_t chan::getValid<std::uint32_t>(double y) const;
template <>
float chan::getValid<float>(double y) const;

extern template int chan::rewrite<double>(int, const double*, int);
extern template int chan::rewrite<float>(int, const float*, int);
extern template int chan::write<double>(int, const double*);
extern template int chan::write<float>(int, const float*);
extern template void chan::wri<double>(int, const double*);
extern template void chan::wri<float>(int, const float*);
