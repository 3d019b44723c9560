// Jobs that are made one after another, worked on side by side and taken
// back in the order they were made.
//
// runInOrder keeps every job of `jobs` busy: `produce(job)` fills the next
// job, on one thread at a time and in job order, and returns false when
// there is nothing more to make; `process(job)` works on a filled job, on
// any thread, several at once; `consume(job)` takes the processed jobs back
// in the order they were made, on the calling thread. A job is used again
// once it has been consumed, so the jobs are all the memory in flight. With
// no workers all three run on the calling thread, job by job, in the same
// order, so the result is the same for any number of workers.
//
// Requires: at least one job. produce, process and consume do not throw;
// process touches nothing but its job and what no other thread writes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

// The shared state of one runInOrder: the free jobs, the one freed last
// taken first so that few are touched, and the place of each job made.
class OrderedSchedule {
 public:
  explicit OrderedSchedule(std::size_t jobs) : place_(jobs), processed_(jobs, false) {
    for (std::size_t job = 0; job < jobs; ++job) free_.push_back(job);
  }

  // The job of the next place, once `produce` has filled it, on one thread
  // at a time; false once there is nothing more to make.
  template <typename Produce, typename Job>
  bool make(Produce& produce, std::vector<Job>& jobs, std::size_t* job) {
    std::lock_guard<std::mutex> making(makeMutex_);
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return ended_ || !free_.empty(); });
      if (ended_) return false;
      *job = free_.back();
      free_.pop_back();
    }
    bool made = produce(jobs[*job]);
    std::lock_guard<std::mutex> lock(mutex_);
    if (made) place_[*job] = made_++;
    ended_ = !made;
    if (ended_) changed_.notify_all();
    return made;
  }

  // `job` is processed, or consumed and so free again.
  void mark(std::size_t job, bool processed) {
    std::lock_guard<std::mutex> lock(mutex_);
    processed_[job] = processed;
    if (!processed) free_.push_back(job);
    if (!processed) ++consumed_;
    changed_.notify_all();
  }

  // Waits until the job of the next place to consume is processed; false
  // when no job will ever hold that place.
  bool waitForNext(std::size_t* job) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      for (*job = 0; *job < place_.size(); ++*job) {
        if (processed_[*job] && place_[*job] == consumed_) return true;
      }
      if (ended_ && consumed_ == made_) return false;
      changed_.wait(lock);
    }
  }

 private:
  std::mutex makeMutex_;             // held while a job is made: one at a time, in order
  std::mutex mutex_;                 // guards everything below
  std::condition_variable changed_;  // waited on by the one maker and the consumer
  std::vector<std::size_t> free_;
  std::vector<std::size_t> place_;
  std::vector<bool> processed_;
  std::size_t made_ = 0;
  std::size_t consumed_ = 0;
  bool ended_ = false;
};

template <typename Job, typename Produce, typename Process, typename Consume>
void runInOrder(std::vector<Job>& jobs, int workers, Produce produce, Process process, Consume consume) {
  if (workers <= 0) {  // all on the calling thread, with no schedule to make
    while (produce(jobs.front())) {
      process(jobs.front());
      consume(jobs.front());
    }
    return;
  }
  OrderedSchedule schedule(jobs.size());
  auto work = [&] {
    std::size_t job;
    while (schedule.make(produce, jobs, &job)) {
      process(jobs[job]);
      schedule.mark(job, true);
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < workers; ++i) {
    // A thread the system refuses leaves the work to those already started.
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  if (threads.empty()) return runInOrder(jobs, 0, produce, process, consume);  // none that the system would start
  std::size_t job;
  while (schedule.waitForNext(&job)) {
    consume(jobs[job]);
    schedule.mark(job, false);
  }
  for (std::thread& thread : threads) thread.join();
}
