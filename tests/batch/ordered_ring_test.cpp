// The ordered ring: jobs are passed on in the order they were handed in even
// when a later one finishes first (held by a latch, not by timing), jobs the
// producer finished itself keep their place, a failed emit stops the
// producer, and slots and workers are made only as they are used.
#include "batch/ordered_ring.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "target_abilities.h"

namespace {

struct Job {
  int id = 0;
  int ran = 0;  // how many times a worker ran it
};

struct Make {
  int* made;
  std::unique_ptr<Job> operator()() const {
    ++*made;
    return std::make_unique<Job>();
  }
};

template <class Work, class Emit>
using Ring = heron::batch::OrderedRing<Job, Make, Work, Emit>;

TEST(OrderedRing, PassesJobsOnInOrderWhenALaterJobFinishesFirst) {
  HERON_NEEDS_THREADS();  // the ring's own threads
  std::mutex mutex;
  std::condition_variable changed;
  bool second_done = false;
  std::vector<int> emitted;
  int made = 0;
  const auto work = [&](Job& job) {
    std::unique_lock lock(mutex);
    ++job.ran;
    if (job.id == 0) changed.wait(lock, [&] { return second_done; });
    if (job.id == 1) second_done = true;
    changed.notify_all();
  };
  const auto emit = [&](Job& job) {
    EXPECT_EQ(job.ran, job.id % 7 == 3 ? 0 : 1) << job.id;
    emitted.push_back(job.id);
    return true;
  };
  Ring<decltype(work), decltype(emit)> ring(2, 4, Make{&made}, work, emit);
  for (int id = 0; id < 40; ++id) {
    Job* job = ring.next();
    ASSERT_NE(job, nullptr);
    job->id = id;
    job->ran = 0;
    ring.submit(id % 7 == 3);  // some finished by the producer itself
  }
  EXPECT_TRUE(ring.finish());
  std::vector<int> expected(40);
  for (int id = 0; id < 40; ++id) expected[id] = id;
  EXPECT_EQ(emitted, expected);
  EXPECT_LE(made, 4);
}

// Many jobs, random work times and random finished-by-the-producer jobs, on
// small rings: every job runs once (or never, when the producer did it) and
// the order holds, for each worker count, the inline one included.
TEST(OrderedRing, EveryJobOnceAndInOrderUnderLoad) {
  HERON_NEEDS_THREADS();  // the ring's own threads
  for (unsigned workers : {0u, 1u, 2u, 5u}) {
    for (std::size_t slots : {1u, 2u, 3u, 8u}) {
      std::vector<int> emitted;
      int made = 0;
      const auto work = [](Job& job) {
        ++job.ran;
        volatile int spin = 0;
        for (int i = 0; i < (job.id * 7919) % 3000; ++i) spin = spin + 1;
      };
      const auto emit = [&](Job& job) {
        EXPECT_EQ(job.ran, job.id % 5 == 2 ? 0 : 1) << job.id;
        emitted.push_back(job.id);
        return true;
      };
      Ring<decltype(work), decltype(emit)> ring(workers, slots, Make{&made}, work, emit);
      constexpr int jobs = 2000;
      for (int id = 0; id < jobs; ++id) {
        Job* job = ring.next();
        ASSERT_NE(job, nullptr);
        job->id = id;
        job->ran = 0;
        ring.submit(id % 5 == 2);
        if (id % 500 == 0) ring.drain();
      }
      EXPECT_TRUE(ring.finish());
      ASSERT_EQ(emitted.size(), std::size_t{jobs}) << workers << "/" << slots;
      for (int id = 0; id < jobs; ++id) ASSERT_EQ(emitted[id], id) << workers << "/" << slots;
      EXPECT_LE(made, workers == 0 ? 1 : static_cast<int>(slots));
    }
  }
}

TEST(OrderedRing, AFailedEmitStopsTheProducer) {
  HERON_NEEDS_THREADS();  // the ring's own threads
  for (unsigned workers : {0u, 1u, 3u}) {
    int made = 0;
    int emitted = 0;
    const auto work = [](Job&) {};
    const auto emit = [&](Job& job) {
      ++emitted;
      return job.id < 5;
    };
    Ring<decltype(work), decltype(emit)> ring(workers, 2, Make{&made}, work, emit);
    int submitted = 0;
    while (Job* job = ring.next()) {
      job->id = submitted++;
      ring.submit();
      ASSERT_LT(submitted, 1000);
    }
    EXPECT_FALSE(ring.finish()) << workers;
    EXPECT_TRUE(ring.stopped());
    EXPECT_EQ(emitted, 6) << workers;  // nothing is passed on after the failed one
  }
}

// A ring allowed 1024 workers and 2050 slots that is given one job makes one
// slot and starts one worker.
TEST(OrderedRing, MakesOnlyTheSlotsAndWorkersItUses) {
  HERON_NEEDS_THREADS();  // the ring's own threads
  int made = 0;
  const auto work = [](Job&) {};
  const auto emit = [](Job&) { return true; };
  Ring<decltype(work), decltype(emit)> ring(1024, 2050, Make{&made}, work, emit);
  ASSERT_NE(ring.next(), nullptr);
  ring.submit();
  ring.drain();
  EXPECT_EQ(made, 1);
  EXPECT_EQ(ring.started_workers(), 1u);
  EXPECT_TRUE(ring.finish());
}

}  // namespace
