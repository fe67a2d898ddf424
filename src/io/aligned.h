// Page-aligned buffers for the large reads and writes. The kernel copies between the page
// cache and a buffer that starts on a page boundary several times faster than into one that
// starts a few bytes past it, where the allocator puts the start of a large block.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace io {

constexpr std::size_t pageBytes = 4096;

struct AlignedDelete {
  void operator()(unsigned char* p) const { ::operator delete[](p, std::align_val_t{pageBytes}); }
};

// Bytes that start on a page boundary.
using AlignedBytes = std::unique_ptr<unsigned char[], AlignedDelete>;

// n bytes on a page boundary. Out of memory as for new: the new handler, else std::bad_alloc.
inline AlignedBytes alignedBytes(std::size_t n) {
  return AlignedBytes(static_cast<unsigned char*>(::operator new[](n, std::align_val_t{pageBytes})));
}

// The same, null when memory runs out.
inline AlignedBytes alignedBytesOrNull(std::size_t n) {
  return AlignedBytes(static_cast<unsigned char*>(
      ::operator new[](n, std::align_val_t{pageBytes}, std::nothrow)));
}

// A size rounded up to whole pages.
constexpr std::size_t wholePages(std::size_t n) { return (n + pageBytes - 1) / pageBytes * pageBytes; }

}  // namespace io
