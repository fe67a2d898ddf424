// Makes a data set of one channel with three samples and reads them back through the
// installed library; prints "ok" and exits 0 when they match.
#include <ddf/ddf.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  const std::string name = argc > 1 ? argv[1] : "consumer_set";
  {
    ddf d;
    if (!d.create(name) || d.add(1, ddf_code::f4, 0) == nullptr) return 1;
    const double v[3] = {1.5, UNDEF::Undef, -2.25};
    if (d.write(1, 3, v) != ddf_status::good || !d.close()) return 2;
  }
  iddf h(name);
  if (h.Status() != 0 || h.Channels() != 1 || h.Length() != 3) return 3;
  double back[3];
  if (h.Chan(0)->read(3, back, 0) > 0) return 4;
  if (back[0] != 1.5 || UNDEF::isValid(back[1]) || back[2] != -2.25) return 5;
  std::puts("ok");
  return 0;
}
