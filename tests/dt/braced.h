// Runs operator>> on a text and reports what the stream shows afterwards.
#pragma once

#include <iterator>
#include <sstream>
#include <string>

#include "dt/dts.h"  // the operators stand in the global namespace: declare them before use

struct Extracted {
  std::ios::iostate state;
  std::string rest;  // what is left unread in the stream
};

template <class T>
Extracted extract(const char* in, T& v) {
  std::istringstream is(in);
  is >> v;
  const std::ios::iostate state = is.rdstate();
  is.clear();
  return {state, std::string(std::istreambuf_iterator<char>(is), std::istreambuf_iterator<char>())};
}
