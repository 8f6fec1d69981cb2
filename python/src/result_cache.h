// Identical results of one call made once: a call's results repeat (a corpus
// holds few kinds of report, and repeated lines), and a Python object costs
// more to make than the case took to run. Results are immutable (str,
// Outcome), so a repeated one is the same object again, equal as before.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "api.h"

namespace heron::python {

class ResultCache {
 public:
  // Keys longer than this are never cached (no result is).
  static constexpr std::size_t max_key = 104;

  ResultCache() : slots_(new Slot[slot_count]) {}
  ~ResultCache() {
    for (std::size_t i = 0; i < slot_count; ++i) Py_XDECREF(slots_[i].object);
  }
  ResultCache(const ResultCache&) = delete;
  ResultCache& operator=(const ResultCache&) = delete;

  // The object for `key`: a new reference to the one made before for the
  // same key, else a new one from `make()` (nullptr with an error set, passed
  // on). The buffer `key` lies in holds at least 16 bytes, all of them set.
  template <class Make>
  PyObject* get(std::string_view key, Make make) {
    if (key.size() > max_key) return make();
    Slot& slot = slots_[index(key)];
    if (slot.object != nullptr && slot.size == key.size() && std::memcmp(slot.key, key.data(), key.size()) == 0) {
      Py_INCREF(slot.object);
      return slot.object;
    }
    PyObject* object = make();
    if (object == nullptr) return nullptr;
    Py_XDECREF(slot.object);
    Py_INCREF(object);
    slot.object = object;
    slot.size = static_cast<unsigned char>(key.size());
    std::memcpy(slot.key, key.data(), key.size());
    return object;
  }

 private:
  static constexpr std::size_t slot_count = 256;
  struct Slot {
    PyObject* object = nullptr;
    unsigned char size = 0;
    char key[max_key];
  };

  // From the last 16 bytes (a report's number and address, most of an
  // output line) and the size: a few instructions, not a pass over the key.
  // Two fixed loads: a shorter key's buffer has room for them (see get), and
  // the bytes past its end are masked off.
  static std::size_t index(std::string_view key) {
    const std::size_t n = key.size();
    std::uint64_t a = 0, b = 0;
    std::memcpy(&a, key.data() + (n > 16 ? n - 16 : 0), 8);
    std::memcpy(&b, key.data() + (n > 16 ? n - 8 : 8), 8);
    if (n < 16) {
      a &= kept(n);
      b &= n > 8 ? kept(n - 8) : 0;
    }
    const std::uint64_t h = (a * 0x9E3779B97F4A7C15u) ^ (b * 0xC2B2AE3D27D4EB4Fu) ^ n;
    return static_cast<std::size_t>(h >> 56);
  }
  // The bits of the first `bytes` bytes (at most 8) of a word loaded from memory.
  static std::uint64_t kept(std::size_t bytes) {
    if (bytes >= 8) return ~std::uint64_t{0};
    const std::uint64_t low = (std::uint64_t{1} << (8 * bytes)) - 1;
    return std::endian::native == std::endian::little ? low : ~(~std::uint64_t{0} >> (8 * bytes));
  }

  std::unique_ptr<Slot[]> slots_;
};

}  // namespace heron::python
