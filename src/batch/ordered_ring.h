// Jobs numbered in the order they are handed in, run by worker threads and
// passed on in that same order whatever order they finish in.
//
// Job number s lives in slot s mod (slot count): the slot is free again once
// its job has been passed on, so a producer faster than the workers waits
// instead of growing memory, and the order of the results is the numbering
// itself. A slot's job (buffers included) is made by `make` the first time
// the slot is used, and workers start as work arrives: a short run costs what
// it uses, however many workers it may have.
//
// There is no thread for passing jobs on: whoever finishes the job next in
// order (a worker, or the producer for a job it did itself) passes it on, and
// the finished jobs after it, one thread at a time. With no worker threads the
// producer runs each job as it hands it in: no hand-off, no lock.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace heron::batch {

// Make: () -> std::unique_ptr<Job>; Work: (Job&) -> void; Emit: (Job&) -> bool,
// false stopping the ring (no job is run or passed on after it).
template <class Job, class Make, class Work, class Emit>
class OrderedRing {
 public:
  OrderedRing(unsigned workers, std::size_t slots, Make make, Work work, Emit emit)
      : make_(std::move(make)),
        work_(std::move(work)),
        emit_(std::move(emit)),
        slots_(workers == 0 ? 1 : slots),
        max_workers_(workers) {
    threads_.reserve(workers);
  }
  ~OrderedRing() { static_cast<void>(finish()); }
  OrderedRing(const OrderedRing&) = delete;
  OrderedRing& operator=(const OrderedRing&) = delete;

  // The slot of the next job, made on its first use; waits while it still
  // holds a job not passed on. Null once the ring has stopped. Until submit(),
  // every call returns the same slot.
  [[nodiscard]] Job* next() {
    Slot* slot = &slots_[0];
    if (max_workers_ == 0) {
      if (stopped_) return nullptr;
    } else {
      std::unique_lock lock(mutex_);
      slot_free_.wait(lock, [this] { return stopped_ || submitted_ - emitted_ < slots_.size(); });
      if (stopped_) return nullptr;
      slot = &slots_[submitted_ % slots_.size()];
    }
    // No other thread touches a slot between its job's passing on and the
    // next submit, so it is made without the lock.
    if (!slot->job) slot->job = make_();
    return slot->job.get();
  }

  // Hands in the job next() returned. `finished`: the producer did its work.
  void submit(bool finished = false) {
    if (max_workers_ == 0) {
      Job& job = *slots_[0].job;
      if (!finished) work_(job);
      if (!emit_(job)) stopped_ = true;
      ++submitted_;
      ++emitted_;
      return;
    }
    std::unique_lock lock(mutex_);
    const std::uint64_t number = submitted_++;
    Slot& slot = slots_[number % slots_.size()];
    slot.done = finished;
    if (finished) {
      pass_on(lock);
      return;
    }
    if (submitted_ - taken_ > idle_ && threads_.size() < max_workers_) {
      try {
        threads_.emplace_back([this] { work_loop(); });
        return;
      } catch (const std::system_error&) {
        // A system without threads (or out of them): the workers there are
        // enough; with none, the producer runs every job itself from now on.
        if (threads_.empty()) return run_here(slot, lock);
      }
    }
    work_available_.notify_one();
  }

  // Waits until every job handed in has been passed on (or the ring stopped).
  void drain() {
    std::unique_lock lock(mutex_);
    drained_.wait(lock, [this] { return stopped_ || emitted_ == submitted_; });
  }

  // Drains, then ends the workers. False when an emit stopped the ring.
  [[nodiscard]] bool finish() {
    if (max_workers_ == 0) return !stopped_;
    drain();
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    work_available_.notify_all();
    for (auto& thread : threads_) thread.join();
    std::lock_guard lock(mutex_);
    threads_.clear();
    return !stopped_;
  }

  [[nodiscard]] bool stopped() const {
    if (max_workers_ == 0) return stopped_;
    std::lock_guard lock(mutex_);
    return stopped_;
  }

  // Worker threads started so far (they start as work arrives).
  [[nodiscard]] std::size_t started_workers() const {
    std::lock_guard lock(mutex_);
    return threads_.size();
  }

 private:
  struct Slot {
    std::unique_ptr<Job> job;
    bool done = false;  // its job is finished and waits to be passed on
  };

  // A job the producer runs itself as no worker could be started; once all
  // is passed on, the ring runs as one without workers.
  void run_here(Slot& slot, std::unique_lock<std::mutex>& lock) {
    ++taken_;
    work_on(slot, lock);
    if (emitted_ == submitted_) max_workers_ = 0;
  }

  // Runs the slot's job outside the lock, then passes on what is finished.
  void work_on(Slot& slot, std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    work_(*slot.job);
    lock.lock();
    slot.done = true;
    pass_on(lock);
  }

  void work_loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      work_available_.wait(lock, [this] { return stopped_ || closing_ || taken_ != submitted_; });
      --idle_;
      if (stopped_ || taken_ == submitted_) return;
      const std::uint64_t number = taken_++;
      Slot& slot = slots_[number % slots_.size()];
      // A job the producer finished itself needs no worker; it may even be
      // passed on, and its slot reused, before a worker gets to its number.
      if (number < emitted_ || slot.done) continue;
      work_on(slot, lock);
    }
  }

  // Passes on the finished jobs at the head of the ring, unless another
  // thread is at it: that one sees them, as it looks again after each emit.
  void pass_on(std::unique_lock<std::mutex>& lock) {
    if (emitting_) return;
    emitting_ = true;
    while (!stopped_ && emitted_ != submitted_) {
      Slot& slot = slots_[emitted_ % slots_.size()];
      if (!slot.done) break;
      lock.unlock();
      const bool emitted = emit_(*slot.job);
      lock.lock();
      slot.done = false;
      ++emitted_;
      slot_free_.notify_one();
      if (!emitted) {
        stopped_ = true;
        work_available_.notify_all();
        slot_free_.notify_all();
      }
    }
    emitting_ = false;
    if (stopped_ || emitted_ == submitted_) drained_.notify_all();
  }

  Make make_;
  Work work_;
  Emit emit_;
  std::vector<Slot> slots_;
  unsigned max_workers_;

  mutable std::mutex mutex_;
  std::condition_variable slot_free_;       // the producer, for the next slot
  std::condition_variable work_available_;  // the workers, for a job
  std::condition_variable drained_;         // drain(), for every job passed on
  // Job numbers: handed in, taken by a worker, passed on.
  std::uint64_t submitted_ = 0, taken_ = 0, emitted_ = 0;
  std::size_t idle_ = 0;  // workers waiting for a job
  bool emitting_ = false, stopped_ = false, closing_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace heron::batch
