// Splitting of paths into directory part and file part. Both '/' and '\' separate, and a
// two-character drive prefix ("C:") is skipped.
#pragma once

#include <string>

namespace common_errors {

// The text after the last separator; empty when the path ends in one.
std::string strfile(const std::string& path);
// The text up to and including the last separator; empty when there is none.
std::string strpath(const std::string& path);

}  // namespace common_errors
