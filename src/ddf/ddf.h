// The DDF library: data sets of a text header file NAME.ddf and one fixed-width data file per
// channel. ddf opens, creates, fills and closes a data set; iddf reads a header; chan is one
// channel. The library neither prints nor throws: every object keeps a status code.
#pragma once

#include "chan.h"
#include "codes.h"
#include "common_errors.h"
#include "container.h"
#include "iddf.h"
#include "keys.h"
#include "undef.h"
