// The extension module ddf._ddf: the data set of dataset.h for Python. The package ddf
// (ddf/__init__.py) builds its interface on it: numpy times, pandas frames, argument checks.
//
// Reads, writes and closes run without the interpreter lock; a Failure becomes the
// package's DdfError, whose class the package hands over when it is imported.
#include <sys/mman.h>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "dataset.h"
#include "ddf/pick.h"
#include "ddf/undef.h"
#include "dt/stamp.h"
#include "ddf/yearly_sets.h"
#include "io/aligned.h"

namespace py = pybind11;
using pyddf::Dataset;
using Values = py::array_t<double, py::array::c_style>;

namespace {

// ddf.DdfError, set by _set_error_class; until then failures are RuntimeError.
py::object& errorClass() {
  static py::object* cls = new py::object();  // left alive at exit, as the interpreter ends
  return *cls;
}

// Header text as str: UTF-8, every byte that is not part of UTF-8 as a lone surrogate
// (surrogateescape, as os.fsdecode does), so that text written on another code page reads and
// goes back into a header as the same bytes.
py::str headerText(const std::string& s) {
  PyObject* o = PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "surrogateescape");
  if (o == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(o);
}

// The bytes of header text from Python: str encoded as headerText decodes it, or bytes as they
// are.
std::string headerBytes(const py::handle& text) {
  if (PyBytes_Check(text.ptr())) return py::cast<std::string>(text);
  if (!PyUnicode_Check(text.ptr())) throw py::type_error("header text must be str or bytes");
  py::object b = py::reinterpret_steal<py::object>(
      PyUnicode_AsEncodedString(text.ptr(), "utf-8", "surrogateescape"));
  if (!b) throw py::error_already_set();
  return py::cast<std::string>(b);
}

// A path (or a message naming paths) as str, as os.fsdecode gives it.
py::str pathText(const std::string& s) {
  PyObject* o = PyUnicode_DecodeFSDefaultAndSize(s.data(), static_cast<Py_ssize_t>(s.size()));
  if (o == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(o);
}

void raise(const pyddf::Failure& f) {
  if (!errorClass()) {
    PyErr_SetString(PyExc_RuntimeError, f.message.c_str());
    return;
  }
  py::object sysError = f.sysError != 0 ? py::object(py::int_(f.sysError)) : py::object(py::none());
  py::object file = f.file.empty() ? py::object(py::none()) : py::object(pathText(f.file));
  py::object err = errorClass()(pathText(f.message), f.status, ddf_status::text(f.status), sysError, file);
  PyErr_SetObject(errorClass().ptr(), err.ptr());
}

py::dict headerDict(const pyddf::HeaderValues& v) {
  py::dict d;
  d["version"] = v.version;
  for (int k = 0; k < iddf::textKeys; ++k) d[iddf::textKey[k].name] = headerText(v.texts[k]);
  return d;
}

py::dict channelDict(const pyddf::ChannelInfo& c) {
  py::dict d;
  d["number"] = c.number;
  d["name"] = headerText(c.name);
  d["unit"] = headerText(c.unit);
  d["code"] = c.code;
  d["offset"] = c.offset;
  d["length"] = c.length;
  d["scale"] = c.scale;
  d["sensitivity"] = c.sensitivity;
  d["base"] = c.base;
  d["delay_us"] = c.delayUs;
  d["file"] = pathText(c.file);
  return d;
}

// Slot numbers from Python: a data set has at most INT_MAX slots.
int slotArg(long long slot, const char* what) {
  if (slot < 0 || slot > INT_MAX) {
    throw std::invalid_argument(std::string(what) + " outside the data set");
  }
  return static_cast<int>(slot);
}

// A new array of n items of T that starts on a page boundary: the kernel copies into such
// memory fastest. Its pages are first touched by whoever fills it. A large one lies on 2 MiB
// boundaries and may be given huge pages (as numpy asks for its own large arrays): a year of
// slots then takes some hundred page faults instead of some hundred thousand.
constexpr std::size_t hugeBytes = std::size_t{1} << 21;

template <std::size_t align>
void freeAligned(void* p) {
  ::operator delete[](p, std::align_val_t{align});
}

template <typename T>
py::array_t<T> alignedArray(py::ssize_t n) {
  const std::size_t bytes = static_cast<std::size_t>(std::max<py::ssize_t>(n, 1)) * sizeof(T);
  const bool huge = bytes >= 2 * hugeBytes;
  void* mem = ::operator new[](bytes, std::align_val_t{huge ? hugeBytes : io::pageBytes});
  void (*const release)(void*) = huge ? freeAligned<hugeBytes> : freeAligned<io::pageBytes>;
  if (huge) (void)::madvise(mem, bytes / hugeBytes * hugeBytes, MADV_HUGEPAGE);
  py::capsule owner;
  try {
    owner = py::capsule(mem, release);
  } catch (...) {
    release(mem);
    throw;
  }
  return py::array_t<T>({n}, {static_cast<py::ssize_t>(sizeof(T))}, static_cast<T*>(mem), owner);
}

// Slots a .. b - 1 of a channel as a new array of T (double or float), NaN where undefined.
template <typename T>
py::array_t<T> readInto(Dataset& d, int number, int a, int b) {
  py::array_t<T> out = alignedArray<T>(b - a);
  T* p = out.mutable_data();
  {
    py::gil_scoped_release unlocked;
    d.read(number, a, b, p);
  }
  return out;
}

}  // namespace

PYBIND11_MODULE(_ddf, m) {
  m.doc() = "DDF data sets through the C++ library (use the package ddf, not this module)";

  m.def("_set_error_class", [](py::object cls) { errorClass() = std::move(cls); });
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const pyddf::Failure& f) {
      raise(f);
    }
  });
  m.def(
      "status_text", [](int status) { return std::string(ddf_status::text(status)); },
      "What a status code of the library means.");
  m.def(
      "_status_table",
      [] {
        py::list rows;
        for (const ddf_status::Entry& e : ddf_status::table) {
          rows.append(py::make_tuple(e.code, e.name, e.text));
        }
        return rows;
      },
      "Every status code of the library as (code, name, text), name as in codes.h.");
  m.def(
      "sample_codes",
      [] {
        std::vector<std::string> names;
        for (int c = ddf_code::u2; c <= ddf_code::f4; ++c) names.push_back(chan::codeName(c));
        return names;
      },
      "The names of the sample codes that hold samples, in the order of their numbers.");
  m.def(
      "time_axis_ns",
      [](long first, long step, long n) {
        if (n < 0) throw std::invalid_argument("a time axis of fewer than no slots");
        // datetime64[ns] itself, the unit pandas and xarray keep their times in: their index
        // is made from this array without a conversion or a copy.
        py::array out(py::dtype("datetime64[ns]"), std::vector<py::ssize_t>{n});
        long* p = static_cast<long*>(out.mutable_data());
        {
          py::gil_scoped_release unlocked;
          pyddf::fillSteps(first, step, n, p);
        }
        return out;
      },
      "datetime64[ns] of first + i * step ns for i in 0 .. n - 1 (the caller keeps them in "
      "range).");
  m.def("code_of", &chan::codeOf, "The number of a sample code name, -1 for none.");
  {
    // What the stored words of each code stand for, from the library's own tables.
    py::dict forms;
    for (int c = ddf_code::u2; c <= ddf_code::f4; ++c) {
      const bool word = c != ddf_code::f4;
      forms[chan::codeName(c)] = py::make_tuple(chan::lSize[c], chan::rBase[c],
                                                word ? py::object(py::int_(chan::tValid[c])) : py::object(py::none()));
    }
    m.attr("CODE_FORMS") = forms;  // code: (bytes, the word that stands for base, undefined word)
  }
  m.attr("UNDEFINED_BOUND") = static_cast<double>(UNDEF::tUndef);  // a value at or above is undefined
  m.attr("UNDEFINED_F4") = static_cast<double>(UNDEF::Undef);      // the undefined "f4" number
  m.attr("MAX_F4") = static_cast<double>(UNDEF::maxValid);         // the largest "f4" number written
  m.attr("PICK_SHARED") = ddf_pick::shared;  // Dataset.pick: a name several channels share
  m.attr("VERSION") = DDF_VERSION;  // project()'s, as ddf --version gives it
  m.attr("FIRST_YEAR") = ddf_yearly::firstYear;
  m.attr("LAST_YEAR") = ddf_yearly::lastYear;
  m.def(
      "yearly_name", [](const std::string& base, int year) { return pathText(ddf_yearly::name(base, year)); },
      "The data set of a year in a station's base name: BASE_Y.");
  m.def(
      "yearly_split",
      [](const std::string& name) -> py::object {
        std::string base;
        int year;
        if (!ddf_yearly::split(name, base, year)) return py::none();
        return py::make_tuple(pathText(base), year);
      },
      "(base, year) of a yearly data set's name BASE_Y, or None for no such name.");
  m.def(
      "yearly_sets",
      [](const std::string& base) {
        py::list out;
        for (const ddf_yearly::Year& y : ddf_yearly::years(base)) out.append(py::make_tuple(y.year, pathText(y.name)));
        return out;
      },
      "(year, name) of every yearly data set BASE_Y.ddf of a base in its folder, by year.");
  m.def(
      "parse_date",
      [](const std::string& text) -> py::object {
        DT::date d;
        if (!DT::readDate(text, d)) return py::none();
        const long us = pyddf::unixUs(d);
        if (us == pyddf::undefinedUs) return py::none();
        return py::int_(us);
      },
      "Microseconds since 1970-01-01 of a date in the library's text forms, or None.");
  m.def(
      "parse_span",
      [](const std::string& text) -> py::object {
        DT::time t;
        if (!t.set(text)) return py::none();
        return py::int_(static_cast<long>(t));
      },
      "Microseconds of a span text such as 1s or 1m 30s, or None.");
  m.def(
      "span_text", [](long us) { return DT::time(us).get(); },
      "The span text of a number of microseconds (10s, 1m 30s).");

  py::class_<pyddf::HeaderValues> headerValues(m, "_HeaderValues");
  headerValues.def(py::init<>()).def_readwrite("version", &pyddf::HeaderValues::version);
  py::list headerKeys;
  headerKeys.append("version");
  for (int k = 0; k < iddf::textKeys; ++k) {
    headerValues.def_property(
        iddf::textKey[k].name, [k](const pyddf::HeaderValues& v) { return headerText(v.texts[k]); },
        [k](pyddf::HeaderValues& v, const py::object& s) { v.texts[k] = headerBytes(s); });
    headerKeys.append(iddf::textKey[k].name);
  }
  m.attr("HEADER_KEYS") = py::tuple(headerKeys);

  py::class_<pyddf::ChannelSpec>(m, "_ChannelSpec")
      .def(py::init<>())
      .def_readwrite("number", &pyddf::ChannelSpec::number)
      .def_property(
          "name", [](const pyddf::ChannelSpec& c) { return headerText(c.name); },
          [](pyddf::ChannelSpec& c, const py::object& s) { c.name = headerBytes(s); })
      .def_property(
          "unit", [](const pyddf::ChannelSpec& c) { return headerText(c.unit); },
          [](pyddf::ChannelSpec& c, const py::object& s) { c.unit = headerBytes(s); })
      .def_readwrite("code", &pyddf::ChannelSpec::code)
      .def_readwrite("scale", &pyddf::ChannelSpec::scale)
      .def_readwrite("sensitivity", &pyddf::ChannelSpec::sensitivity)
      .def_readwrite("base", &pyddf::ChannelSpec::base);

  py::class_<Dataset>(m, "Dataset")
      .def_static("open", &Dataset::open, py::arg("name"), py::arg("update"),
                  py::call_guard<py::gil_scoped_release>())
      .def_static("create", &Dataset::create, py::arg("name"), py::arg("start_us"),
                  py::arg("sampling_us"), py::arg("length"), py::arg("channels"),
                  py::arg("header"), py::arg("overwrite"), py::arg("any_range") = false,
                  py::call_guard<py::gil_scoped_release>())
      .def_property_readonly("name", &Dataset::name)
      .def_property_readonly("update", &Dataset::update)
      .def_property_readonly("closed", &Dataset::closed)
      .def_property_readonly("start_us", &Dataset::startUs)
      .def_property_readonly("sampling_us", &Dataset::samplingUs)
      .def_property_readonly("end_us", &Dataset::endUs)
      .def_property_readonly("length", &Dataset::length)
      .def("header", [](Dataset& d) { return headerDict(d.header()); })
      .def("channels",
           [](Dataset& d) {
             py::list out;
             for (const pyddf::ChannelInfo& c : d.channels()) out.append(channelDict(c));
             return out;
           })
      .def("pick", [](Dataset& d, const py::object& word) { return d.pick(headerBytes(word)); })
      .def("slot_at_or_after", &Dataset::slotAtOrAfter)
      .def("read",
           [](Dataset& d, int number, long long lo, long long hi, bool single) -> py::object {
             const int a = slotArg(lo, "start"), b = slotArg(hi, "stop");
             if (b < a) throw std::invalid_argument("stop before start");
             if (single) return readInto<float>(d, number, a, b);
             return readInto<double>(d, number, a, b);
           },
           py::arg("number"), py::arg("lo"), py::arg("hi"), py::arg("single") = false)
      .def("read_words",
           [](Dataset& d, int number, long long lo, long long hi) {
             const int a = slotArg(lo, "start"), b = slotArg(hi, "stop");
             if (b < a) throw std::invalid_argument("stop before start");
             py::array_t<std::uint32_t> out(b - a);
             std::uint32_t* p = out.mutable_data();
             {
               py::gil_scoped_release unlocked;
               d.readWords(number, a, b, p);
             }
             return out;
           })
      .def("slots_holding",
           [](Dataset& d, py::array_t<long, py::array::c_style | py::array::forcecast> us) {
             if (us.ndim() != 1) throw std::invalid_argument("times must be one-dimensional");
             py::array_t<long long> out(us.size());
             const long* p = us.data();
             long long* q = out.mutable_data();
             const long n = static_cast<long>(us.size());
             {
               py::gil_scoped_release unlocked;
               d.slotsHolding(p, n, q);
             }
             return out;
           })
      .def("times",
           [](Dataset& d, long long lo, long long hi) {
             const int a = slotArg(lo, "start"), b = slotArg(hi, "stop");
             if (b < a) throw std::invalid_argument("stop before start");
             py::array_t<long> out(b - a);
             long* p = out.mutable_data();
             {
               py::gil_scoped_release unlocked;
               d.times(a, b, p);
             }
             return out;
           })
      .def("write",
           [](Dataset& d, int number, long long lo, Values values) {
             if (values.ndim() != 1) throw std::invalid_argument("values must be one-dimensional");
             if (values.size() > INT_MAX) throw std::invalid_argument("too many values");
             const int a = slotArg(lo, "start");
             const int n = static_cast<int>(values.size());
             const double* p = values.data();
             py::gil_scoped_release unlocked;
             d.write(number, a, n, p);
           })
      .def("close", &Dataset::close, py::call_guard<py::gil_scoped_release>());
}
