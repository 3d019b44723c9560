// Jobs that are made one after another, worked on side by side and taken
// back in the order they were made.
//
// runInOrder keeps every job of `jobs` busy: `produce(job)` fills the next
// job, on one thread at a time and in job order, and returns false when
// there is nothing more to make; `process(job)` works on a filled job, on
// any thread, several at once; `consume(job)` takes the processed jobs back
// strictly in the order they were made, always on the calling thread. A job
// is used again once it has been consumed, so the jobs are all the memory
// in flight. With no workers all three run on the calling thread, job by
// job; the order in which jobs are made and consumed, and so the result,
// is the same for any number of workers.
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

template <typename Job, typename Produce, typename Process, typename Consume>
void runInOrder(std::vector<Job>& jobs, int workers, Produce produce, Process process, Consume consume);

namespace ordered_work {

// The shared state of one runInOrder: which jobs are free, which made job
// holds which place in the order, and which made jobs are processed.
class Schedule {
 public:
  explicit Schedule(std::size_t jobs) : place_(jobs, 0), processed_(jobs, false) {
    for (std::size_t job = 0; job < jobs; ++job) free_.push_back(job);
  }

  // A free job for a worker to fill; false once making has ended.
  bool takeFreeJob(std::size_t* job) {
    std::unique_lock<std::mutex> lock(mutex_);
    workerWakes_.wait(lock, [this] { return ended_ || !free_.empty(); });
    if (ended_) return false;
    *job = free_.back();
    free_.pop_back();
    return true;
  }

  // Makes `job` the next in the order through `produce`; false (and the job
  // given back) when there was nothing more to make.
  template <typename Produce, typename Job>
  bool make(std::size_t job, Produce& produce, Job& work) {
    std::lock_guard<std::mutex> making(makeMutex_);
    bool made = !endedMaking() && produce(work);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!made) {
      ended_ = true;
      free_.push_back(job);
      workerWakes_.notify_all();
      consumerWakes_.notify_all();
      return false;
    }
    place_[job] = made_++;
    return true;
  }

  void markProcessed(std::size_t job) {
    std::lock_guard<std::mutex> lock(mutex_);
    processed_[job] = true;
    consumerWakes_.notify_all();
  }

  // The job that holds place `place` once it is processed; false when no
  // job will ever hold it.
  bool waitForPlace(std::size_t place, std::size_t* job) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      for (std::size_t j = 0; j < processed_.size(); ++j) {
        if (processed_[j] && place_[j] == place) {
          *job = j;
          return true;
        }
      }
      if (ended_ && place >= made_) return false;
      consumerWakes_.wait(lock);
    }
  }

  void giveBack(std::size_t job) {
    std::lock_guard<std::mutex> lock(mutex_);
    processed_[job] = false;
    free_.push_back(job);
    workerWakes_.notify_one();
  }

 private:
  bool endedMaking() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ended_;
  }

  std::mutex makeMutex_;  // held while a job is made: one at a time, in order
  std::mutex mutex_;      // guards everything below
  std::condition_variable workerWakes_;
  std::condition_variable consumerWakes_;
  std::vector<std::size_t> free_;
  std::vector<std::size_t> place_;
  std::vector<bool> processed_;
  std::size_t made_ = 0;
  bool ended_ = false;
};

}  // namespace ordered_work

template <typename Job, typename Produce, typename Process, typename Consume>
void runInOrder(std::vector<Job>& jobs, int workers, Produce produce, Process process, Consume consume) {
  if (workers <= 0) {
    Job& job = jobs.front();
    while (produce(job)) {
      process(job);
      consume(job);
    }
    return;
  }
  ordered_work::Schedule schedule(jobs.size());
  auto work = [&] {
    std::size_t job;
    while (schedule.takeFreeJob(&job)) {
      if (!schedule.make(job, produce, jobs[job])) return;
      process(jobs[job]);
      schedule.markProcessed(job);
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
  if (threads.empty()) {
    runInOrder(jobs, 0, produce, process, consume);
    return;
  }
  std::size_t job;
  for (std::size_t place = 0; schedule.waitForPlace(place, &job); ++place) {
    consume(jobs[job]);
    schedule.giveBack(job);
  }
  for (std::thread& thread : threads) thread.join();
}
