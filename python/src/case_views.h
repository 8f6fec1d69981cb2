// The cases of a call as byte views, taken while the interpreter lock is held
// and kept valid (references and buffer exports held) until this object is
// destroyed, so that the cases can run on threads without the lock.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "api.h"
#include "bytes_like.h"

namespace heron::python {

class CaseViews {
 public:
  // Takes every item of `iterable` (the iteration's own errors propagate, and
  // so does a KeyboardInterrupt, looked for every few hundred items).
  // `function` names the caller in messages ("run_cases()").
  CaseViews(PyObject* iterable, Accept accept, const char* function);
  ~CaseViews();
  CaseViews(const CaseViews&) = delete;
  CaseViews& operator=(const CaseViews&) = delete;

  std::size_t size() const { return views_.size(); }
  const std::string_view* data() const { return views_.data(); }
  std::size_t longest() const { return longest_; }  // the longest case's bytes

 private:
  // The items of `source`: a list (exactly), or else an iterator.
  void take(PyObject* source, bool list, Accept accept, const char* function);
  void release() noexcept;

  std::vector<std::string_view> views_;
  // One reference per case (a mutated container frees nothing), and per
  // Latin-1 copy of a text case that is not ASCII.
  std::vector<PyObject*> items_;
  std::vector<Py_buffer> buffers_;  // exports of bytearray and memoryview cases
  std::size_t longest_ = 0;
};

}  // namespace heron::python
