#include "text.h"

bool isDigit(std::string s) {
  for (const char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}
