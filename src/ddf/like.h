// A new data set shaped like an existing one, for ddf::createFilled: next year's data set
// made from this year's (ddf create --like, ddf next-year, the converter at New Year).
#pragma once

#include <string>
#include <vector>

#include "container.h"
#include "dt/dts.h"
#include "iddf.h"

namespace ddf_like {

// The channels of src as createFilled takes them: numbers, codes, names, units and factors,
// each at offset 0. Channels whose code holds no samples ("txt") are left out.
std::vector<ddf_channel> channelsOf(const iddf& src);

// header takes src's version, descriptive values (site, latitude, longitude, height,
// comment) and sampling interval, and the given start and length.
void headerLike(const iddf& src, const DT::date& start, int length, iddf& header);

// The slots of calendar year year at sampling interval step: from 1 January 00:00, every slot
// that starts within the year (the last may end past it). False for a year outside
// ddf_yearly::firstYear .. lastYear or a step not above zero.
bool yearRange(int year, const DT::time& step, DT::date& start, long long& length);

// The header and channels of a data set like src over calendar year year; false as yearRange,
// or when src has no channel with samples.
bool yearLike(const iddf& src, int year, iddf& header, std::vector<ddf_channel>& channels);

}  // namespace ddf_like
