// Putting a whole new data set in the place of a name, and finishing or undoing one that was
// cut off. Used by ddf::createFilled (which builds the new data set) and by every taking of a
// data set's lock (which recovers first).
//
// The new data set is built in the folder ".NAME.new" beside the header (besideFolder): its
// data files under the names they will have in place, then its header. Its data files are
// then renamed into the data set's folder under names that no file of the data set being
// replaced has (dataFileFor: NAME.N, or NAME.Nr where the old header names NAME.N), the
// folder is synced, and the header is renamed from ".NAME.new" over NAME.ddf: that rename is
// the one commit point. Only then are the old data set's own data files removed, with
// ".NAME.new". A reader without the lock so always finds a header and the data files it
// names: the old ones until the rename, the new ones from then on.
//
// A replace also keeps a copy of the old header in ".NAME.new" (replacedRecord) from the
// start, which after the commit names the old files still to be removed.
#pragma once

#include <string>
#include <vector>

class iddf;

namespace ddf_place {

// ".NAME.new" beside the header of data set name (io::hiddenSibling: cut and hashed where
// the name is long).
std::string besideFolder(const std::string& name);

// The data set's name inside the folder beside (its header there is nameBeside(name) +
// ".ddf"), split into folder and file as the header reader splits a name, so that the header's
// "file" values are the same there and in place; and the path there of a file name + suffix
// of the data set (besideOf(name, name + ".1")).
std::string nameBeside(const std::string& name);
std::string besideOf(const std::string& name, const std::string& path);

// The copy of the replaced header inside the folder beside: a name no header (NAME.ddf), no
// data file (NAME.N) and no temporary file (".NAME.ddf.tmp") can have.
extern const char* const replacedRecord;

// The data file of channel number for a new data set name that replaces old (null when there
// is no old data set, or its header does not read): name.N, unless old names that file (by
// path, or as the same file), then name.Nr. Empty when old names both. 0, or the errno of a
// file that could not be looked at.
int dataFileFor(const std::string& name, int number, const iddf* old, std::string& path);

// Whether path is a data file name this library gives data set name: name + "." + a channel
// number, optionally followed by "r". Only such files of a replaced data set are removed.
bool ownDataFile(const std::string& name, const std::string& path);

// What went wrong: 0, or the errno of the failed step and the file it concerned (errno 0 and
// an entry of the folder beside: that entry is no plain file, so none of this library's).
struct Outcome {
  int error = 0;
  std::string file;
  bool failed() const { return error != 0 || !file.empty(); }
};

// With the data set's lock held: finishes what a create or replace of data set name that was
// cut off left beside its header. Before the commit (the new header still in the folder
// beside, or the old header in place as the copy kept of it) the new data set is removed,
// data files moved out included; after it, the old data set's own data files that the new
// header does not name are removed. Either way the folder beside goes, its folder synced. A
// folder beside that is not a folder (a file, a link, a FIFO), or one that holds anything but
// plain files, is left as it is and named.
Outcome recover(const std::string& name);

// The whole text of a regular file, read without following a final link: 0, or the errno
// (EINVAL for no regular file, EFBIG for one larger than a header could sensibly be).
int readText(const std::string& path, std::string& text);

}  // namespace ddf_place
