#include "base/ordered_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// What a job goes through: made, processed, consumed, and made again.
enum State : int { kFree, kMade, kProcessed };

struct Job {
  std::size_t number = 0;  // place in the order of making
  uint64_t input = 0;
  uint64_t output = 0;
  std::atomic<int> state{kFree};
};

// A result that differs for every input, worked out with a number of steps
// that differs from job to job, so that jobs finish out of their order.
uint64_t work(uint64_t input) {
  uint64_t value = input * 0x9E3779B97F4A7C15u + 1;
  unsigned steps = static_cast<unsigned>(value >> 59) * 64;
  for (unsigned i = 0; i < steps; ++i) value ^= (value << 7) ^ (value >> 9);
  if (value % 3 == 0) std::this_thread::yield();
  return value;
}

struct Observed {
  std::size_t made = 0;
  std::size_t produceCalls = 0;
  std::size_t consumed = 0;
  std::size_t mostInFlight = 0;
  std::size_t outOfOrder = 0;
  std::size_t wrongResults = 0;
  std::size_t producersAtOnce = 0;
  std::size_t foreignJobs = 0;
  std::size_t wrongStates = 0;
  std::size_t consumedElsewhere = 0;
  std::size_t callsAfterTheEnd = 0;
};

// Runs `count` jobs through runInOrder and records what the three steps saw.
Observed runJobs(std::size_t jobCount, int workers, std::size_t count) {
  std::vector<Job> jobs(jobCount);
  Observed seen;
  std::atomic<int> producers{0};
  std::atomic<std::size_t> inFlight{0};
  std::atomic<std::size_t> mostInFlight{0};
  std::atomic<std::size_t> wrongStates{0};
  std::atomic<std::size_t> foreignJobs{0};
  bool ended = false;
  const std::thread::id caller = std::this_thread::get_id();
  auto isOurs = [&](const Job& job) { return &job >= jobs.data() && &job < jobs.data() + jobs.size(); };
  auto moveState = [&](Job& job, int from, int to) {
    if (!job.state.compare_exchange_strong(from, to)) ++wrongStates;
  };

  auto produce = [&](Job& job) {
    if (++producers != 1) ++seen.producersAtOnce;
    ++seen.produceCalls;
    if (ended) ++seen.callsAfterTheEnd;
    if (!isOurs(job)) ++foreignJobs;
    bool made = seen.made < count;
    if (made) {
      moveState(job, kFree, kMade);
      job.number = seen.made++;
      job.input = job.number * 7919u;
      std::size_t now = ++inFlight;
      std::size_t most = mostInFlight.load();
      while (now > most && !mostInFlight.compare_exchange_weak(most, now)) {
      }
    } else {
      ended = true;
    }
    --producers;
    return made;
  };
  auto process = [&](Job& job) {
    if (!isOurs(job)) ++foreignJobs;
    job.output = work(job.input);
    moveState(job, kMade, kProcessed);
  };
  auto consume = [&](Job& job) {
    if (!isOurs(job)) ++foreignJobs;
    if (std::this_thread::get_id() != caller) ++seen.consumedElsewhere;
    moveState(job, kProcessed, kFree);
    if (job.number != seen.consumed) ++seen.outOfOrder;
    if (job.output != work(seen.consumed * 7919u)) ++seen.wrongResults;
    ++seen.consumed;
    --inFlight;
  };

  runInOrder(jobs, workers, produce, process, consume);
  seen.mostInFlight = mostInFlight;
  seen.wrongStates = wrongStates;
  seen.foreignJobs = foreignJobs;
  return seen;
}

TEST(RunInOrder, ConsumesEveryJobInTheOrderMadeForAnyNumberOfWorkers) {
  const std::size_t kJobs[] = {1, 2, 3, 9};
  const std::size_t kCounts[] = {0, 1, 2, 5, 1000};
  for (int workers : {0, 1, 2, 3, 8}) {
    for (std::size_t jobs : kJobs) {
      for (std::size_t count : kCounts) {
        Observed seen = runJobs(jobs, workers, count);
        SCOPED_TRACE(testing::Message() << workers << " workers, " << jobs << " jobs, " << count << " made");
        EXPECT_EQ(seen.made, count);
        EXPECT_EQ(seen.consumed, count);
        EXPECT_EQ(seen.outOfOrder, 0u);
        EXPECT_EQ(seen.wrongResults, 0u);
        EXPECT_EQ(seen.consumedElsewhere, 0u);
        // produce is asked once for each job and once more, which ends it.
        EXPECT_EQ(seen.produceCalls, count + 1);
        EXPECT_EQ(seen.callsAfterTheEnd, 0u);
        EXPECT_EQ(seen.producersAtOnce, 0u);
      }
    }
  }
}

TEST(RunInOrder, KeepsInFlightNoMoreThanTheJobsGiven) {
  const std::size_t kJobs[] = {1, 2, 3, 6};
  for (int workers : {0, 1, 2, 4, 8}) {
    for (std::size_t jobs : kJobs) {
      Observed seen = runJobs(jobs, workers, 500);
      SCOPED_TRACE(testing::Message() << workers << " workers, " << jobs << " jobs");
      // With no worker one job at a time is made, processed and consumed.
      EXPECT_LE(seen.mostInFlight, workers == 0 ? 1u : jobs);
      EXPECT_EQ(seen.foreignJobs, 0u);
      // No job is made again before it is consumed, nor consumed unprocessed.
      EXPECT_EQ(seen.wrongStates, 0u);
    }
  }
}

// Two processes that each wait for the other to start: they can only both
// finish when jobs are processed side by side. The wait is bounded so that
// a schedule that runs them one by one fails instead of hanging.
TEST(RunInOrder, ProcessesJobsOnSeveralWorkersAtOnce) {
  std::vector<int> jobs(3);
  std::mutex mutex;
  std::condition_variable started;
  int running = 0;
  int made = 0;
  int metAnother = 0;
  std::vector<int> order;
  auto produce = [&](int& job) {
    if (made == 2) return false;
    job = made++;
    return true;
  };
  auto process = [&](int&) {
    std::unique_lock<std::mutex> lock(mutex);
    ++running;
    started.notify_all();
    if (started.wait_for(lock, std::chrono::seconds(30), [&] { return running >= 2; })) ++metAnother;
  };
  auto consume = [&](int& job) { order.push_back(job); };
  runInOrder(jobs, 2, produce, process, consume);
  EXPECT_EQ(metAnother, 2);
  EXPECT_EQ(order, (std::vector<int>{0, 1}));
}

}  // namespace
