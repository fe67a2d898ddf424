// bad_minute NAME DATE: prints the defined samples of channel 1 of data set NAME in the
// minute from DATE ("05.03.2025 09:40:00") and marks that minute undefined.
#include <ddf/ddf.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  ddf d;
  DT::date from;
  if (argc != 3 || !from.set(argv[2]) || !d.open(argv[1]) || d.lchan(1) < 0) return 2;
  const long step = static_cast<long>(d.Sampling());
  const int first = static_cast<int>(static_cast<long>(from - d.Date()) / step);
  const int n = static_cast<int>(60'000'000L / step);  // dates and spans count microseconds
  std::vector<double> v(n);
  if (d.Chan(d.lchan(1))->read(n, v.data(), first) > 0) return 1;
  for (int i = 0; i < n; ++i)
    if (UNDEF::isValid(v[i])) std::printf("%d %g\n", first + i, v[i]);
  const std::vector<double> none(n, UNDEF::Undef);
  if (d.rewrite(1, n, none.data(), first) != 0) return 1;
  return d.close() ? 0 : 1;  // syncs the data files, then replaces the header file
}
