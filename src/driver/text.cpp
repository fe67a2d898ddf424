/*
 * Checks text for digits alone, stopping at the first other character, so "-5" fails.
 */
#include "text.h"

#include "dt/text_chars.h"

bool isDigit(std::string s) {
  for (const char c : s)
    if (!chars::isDigit(c)) return false;
  return true;
}
