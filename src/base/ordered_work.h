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

// The shared state of one runInOrder. Place p of the order is job
// p % jobs, so a job is free for its next place once the one before is
// consumed: as many are free as are neither made nor waiting to be consumed.
class OrderedSchedule {
 public:
  explicit OrderedSchedule(std::size_t jobs) : processed_(jobs, false) {}

  // The job of the next place, once `produce` has filled it, on one thread
  // at a time; false once there is nothing more to make.
  template <typename Produce, typename Job>
  bool make(Produce& produce, std::vector<Job>& jobs, std::size_t* job) {
    std::lock_guard<std::mutex> making(makeMutex_);
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return ended_ || made_ - consumed_ < processed_.size(); });
      if (ended_) return false;
    }
    *job = made_ % jobs.size();
    bool made = produce(jobs[*job]);
    std::lock_guard<std::mutex> lock(mutex_);
    if (made) ++made_;
    ended_ = !made;
    if (ended_) changed_.notify_all();
    return made;
  }

  // `job` is processed, or consumed and so free again.
  void mark(std::size_t job, bool processed) {
    std::lock_guard<std::mutex> lock(mutex_);
    processed_[job] = processed;
    if (!processed) ++consumed_;
    changed_.notify_all();
  }

  // Waits until the job of the next place to consume is processed; false
  // when no job will ever hold that place.
  bool waitForNext(std::size_t* job) {
    std::unique_lock<std::mutex> lock(mutex_);
    *job = consumed_ % processed_.size();
    changed_.wait(lock, [&] { return processed_[*job] || (ended_ && consumed_ == made_); });
    return processed_[*job];
  }

 private:
  std::mutex makeMutex_;             // held while a job is made: one at a time, in order
  std::mutex mutex_;                 // guards everything below
  std::condition_variable changed_;  // waited on by the one maker and the consumer
  std::vector<bool> processed_;
  std::size_t made_ = 0;  // written under both mutexes, so read under either
  std::size_t consumed_ = 0;
  bool ended_ = false;
};

template <typename Job, typename Produce, typename Process, typename Consume>
void runInOrder(std::vector<Job>& jobs, int workers, Produce produce, Process process, Consume consume) {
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
  if (threads.empty()) {  // no workers, or none that the system would start
    while (produce(jobs.front())) {
      process(jobs.front());
      consume(jobs.front());
    }
    return;
  }
  std::size_t job;
  while (schedule.waitForNext(&job)) {
    consume(jobs[job]);
    schedule.mark(job, false);
  }
  for (std::thread& thread : threads) thread.join();
}
