// The texts of the status codes.
#include "codes.h"

namespace ddf_status {

const char* text(int status) {
  switch (status) {
    case good: return "good";
    case closed: return "closed";
    case noChannel: return "no channel with that number";
    case headerMissing: return "header file missing or unreadable";
    case headerShort: return "header file shorter than the type id";
    case formNotRead:
    case formRefused: return "header form #ddfBZ20 is not read";
    case notDdf: return "not a DDF header";
    case notOpened: return "data file not opened yet";
    case dataOpenFailed: return "a data file could not be opened";
    case openTwice: return "data file opened twice";
    case noSampleForm: return "a channel has no sample form";
    case leftOut: return "samples before the channel's offset were left out";
    case writeFailed: return "writing a data file failed";
    case reading: return "header reading did not finish";
    case createFailed: return "header file could not be created";
    case headerWriteFailed: return "header file could not be written";
    case badHeader: return "bad header text";
    case otherDataSet: return "header belongs to another data set (its file value differs)";
    case zeroSampling: return "sampling interval is zero";
    case badChannelSection: return "bad channel section";
    case unknownCode: return "unknown sample code";
    case channelExists: return "a channel with that number exists";
    case noSuchChannel: return "no channel with that number to remove";
    case readOnly: return "data file open for reading only";
    case readFailed: return "reading a data file failed";
    case fileAliased: return "a channel's data file is the header or another channel's data file";
    case pathRefused: return "a channel's data file lies outside the data set's folder";
    case notRegular: return "a data file is not a regular file";
    case locked: return "the data set's lock could not be taken";
    case codeRefused: return "sample code outside the table";
    default: return "unknown status";
  }
}

}  // namespace ddf_status
