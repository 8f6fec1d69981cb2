// The pool hands jobs on in submission order even when a later job finishes
// first: job 0 is held until job 1 is done (a latch, not timing).
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "batch/ordered_pool.h"
#include "target_abilities.h"

namespace {

struct Job {
  int id = 0;
};

TEST(OrderedPool, EmitsInSubmissionOrderWhenALaterJobFinishesFirst) {
  HERON_NEEDS_THREADS();  // the pool's own threads
  std::mutex mutex;
  std::condition_variable changed;
  bool second_done = false;
  std::vector<int> emitted;
  heron::batch::OrderedPool<Job> pool(
      2, 4,
      [&](Job& job) {
        std::unique_lock lock(mutex);
        if (job.id == 0) changed.wait(lock, [&] { return second_done; });
        if (job.id == 1) second_done = true;
        changed.notify_all();
      },
      [&](Job& job) {
        emitted.push_back(job.id);
        return true;
      });
  for (int id = 0; id < 40; ++id) {
    Job* job = pool.acquire();
    ASSERT_NE(job, nullptr);
    job->id = id;
    pool.submit(job, id % 7 == 3);  // some done by the producer itself
  }
  EXPECT_TRUE(pool.finish());
  std::vector<int> expected(40);
  for (int id = 0; id < 40; ++id) expected[id] = id;
  EXPECT_EQ(emitted, expected);
}

TEST(OrderedPool, AFailedEmitStopsTheProducer) {
  HERON_NEEDS_THREADS();  // the pool's own threads
  heron::batch::OrderedPool<Job> pool(1, 2, [](Job&) {}, [](Job& job) { return job.id < 5; });
  int submitted = 0;
  while (Job* job = pool.acquire()) {
    job->id = submitted++;
    pool.submit(job);
    ASSERT_LT(submitted, 1000);
  }
  EXPECT_FALSE(pool.finish());
  EXPECT_TRUE(pool.stopped());
}

}  // namespace
