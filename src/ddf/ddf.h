// The DDF library: data sets of a text header file NAME.ddf and one fixed-width data file per
// channel. ddf opens, creates, fills and closes a data set; iddf reads a header; chan is one
// channel. The library neither prints nor throws: every object keeps a status code.
//
// The pieces every front end shares (container.h, iddf.h):
//   ddf::createFilled(name, header, channels, force)  a whole data set of undefined samples,
//       decided and made under its lock, built beside its place and put there when complete;
//   iddf::files()      the files of a data set: header, lock file, data files;
//   ddf::lockBusy()    the last open or create found another program holding the lock;
//   ddf::abandon()     let a data set go on a failure path without writing its header;
//   iddf::textKey      the header's descriptive text keys, with their names and labels;
//   chan::codeName / chan::codeOf   sample code number <-> name;
//   ddf_status::table  every status with its name and text (codes.h).
#pragma once

#include "chan.h"
#include "codes.h"
#include "common_errors.h"
#include "container.h"
#include "iddf.h"
#include "keys.h"
#include "undef.h"
