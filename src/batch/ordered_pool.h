// A fixed set of job slots worked on by N threads and handed on in the order
// they were submitted, whatever order the workers finish in. All memory is
// taken when the pool starts; a slot returns to the producer once its results
// have been emitted, so a fast producer waits instead of growing memory.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace heron::batch {

template <class Job>
class OrderedPool {
 public:
  using Work = std::function<void(Job&)>;
  // Emits one finished job (in submission order); false stops the pool.
  using Emit = std::function<bool(Job&)>;

  OrderedPool(std::size_t workers, std::size_t slots, Work work, Emit emit)
      : work_(std::move(work)),
        emit_(std::move(emit)),
        slots_(std::make_unique<Job[]>(slots)),
        slot_count_(slots),
        in_flight_(slots, nullptr),
        done_(slots, false),
        queue_(slots) {
    free_.reserve(slots);
    for (std::size_t i = slots; i-- > 0;) free_.push_back(&slots_[i]);
    for (std::size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { work_loop(); });
    emitter_ = std::thread([this] { emit_loop(); });
  }

  ~OrderedPool() { finish(); }
  OrderedPool(const OrderedPool&) = delete;
  OrderedPool& operator=(const OrderedPool&) = delete;

  // A free slot for the producer, or nullptr once the pool has stopped.
  Job* acquire() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stopped_ || !free_.empty(); });
    if (stopped_) return nullptr;
    Job* job = free_.back();
    free_.pop_back();
    return job;
  }

  // A slot taken but not used goes back unsubmitted.
  void release(Job* job) {
    std::lock_guard lock(mutex_);
    free_.push_back(job);
    changed_.notify_all();
  }

  // Queues a job for the workers, or, when `finished`, straight for emitting
  // (the producer did the work itself).
  void submit(Job* job, bool finished = false) {
    std::lock_guard lock(mutex_);
    const std::size_t position = submitted_++ % slot_count_;
    in_flight_[position] = job;
    done_[position] = finished;
    if (!finished) queue_[queue_tail_++ % slot_count_] = position;
    changed_.notify_all();
  }

  // Waits until everything submitted so far has been emitted (or the pool stopped).
  void drain() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stopped_ || emitted_ == submitted_; });
  }

  // Drains, then ends the threads. True unless an emit failed.
  bool finish() {
    drain();
    {
      std::lock_guard lock(mutex_);
      if (closing_) return !failed_;
      closing_ = true;
      changed_.notify_all();
    }
    for (auto& thread : threads_) thread.join();
    emitter_.join();
    return !failed_;
  }

  bool stopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
  }

 private:
  void work_loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return closing_ || stopped_ || queue_head_ != queue_tail_; });
      if (stopped_ || queue_head_ == queue_tail_) return;
      const std::size_t position = queue_[queue_head_++ % slot_count_];
      Job* job = in_flight_[position];
      lock.unlock();
      work_(*job);
      lock.lock();
      done_[position] = true;
      changed_.notify_all();
    }
  }

  void emit_loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      const auto ready = [this] {
        return emitted_ != submitted_ && done_[emitted_ % slot_count_];
      };
      changed_.wait(lock, [&] { return stopped_ || ready() || (closing_ && emitted_ == submitted_); });
      if (stopped_ || !ready()) return;
      const std::size_t position = emitted_ % slot_count_;
      Job* job = in_flight_[position];
      lock.unlock();
      const bool emitted = emit_(*job);
      lock.lock();
      done_[position] = false;
      in_flight_[position] = nullptr;
      ++emitted_;
      free_.push_back(job);
      if (!emitted) {
        failed_ = true;
        stopped_ = true;
      }
      changed_.notify_all();
    }
  }

  Work work_;
  Emit emit_;
  std::unique_ptr<Job[]> slots_;
  std::size_t slot_count_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Job*> free_;
  // Jobs by submission number modulo the slot count: never more than that many
  // are between submission and emission.
  std::vector<Job*> in_flight_;
  std::vector<bool> done_;
  std::vector<std::size_t> queue_;  // positions waiting for a worker
  std::size_t queue_head_ = 0, queue_tail_ = 0;
  std::size_t submitted_ = 0, emitted_ = 0;
  bool stopped_ = false, closing_ = false, failed_ = false;

  std::vector<std::thread> threads_;
  std::thread emitter_;
};

}  // namespace heron::batch
