// SPDX-License-Identifier: MIT
#include "files/parallel.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace psri::tool {

namespace {

// The threads that help the calling one, waiting for a batch between
// batches. One batch at a time: inparallel is called from one thread.
class Helpers {
 public:
  // Runs work over count indexes on the calling thread and on up to
  // helpers of the kept threads.
  void run(std::size_t count, unsigned helpers, const std::function<void(std::size_t)>& work) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (threads_.size() < helpers) threads_.emplace_back([this] { serve(); });
    work_ = &work;
    count_ = count;
    next_ = 0;
    wanted_ = helpers;
    busy_ = 0;
    ++batch_;
    lock.unlock();
    wake_.notify_all();
    take();
    lock.lock();
    done_.wait(lock, [this] { return busy_ == 0 && wanted_ == 0; });
    work_ = nullptr;
  }

 private:
  // Takes indexes until none is left.
  void take() {
    for (std::size_t i; (i = next_.fetch_add(1)) < count_;) (*work_)(i);
  }

  void serve() {
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return batch_ != seen && wanted_ > 0; });
      seen = batch_;
      --wanted_;
      ++busy_;
      lock.unlock();
      take();
      lock.lock();
      --busy_;
      if (busy_ == 0 && wanted_ == 0) done_.notify_one();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::vector<std::thread> threads_;
  const std::function<void(std::size_t)>* work_ = nullptr;
  std::size_t count_ = 0;
  std::atomic<std::size_t> next_{0};
  unsigned wanted_ = 0;  // helpers still to join this batch
  unsigned busy_ = 0;    // helpers in it
  std::uint64_t batch_ = 0;
};

}  // namespace

void inparallel(std::size_t count, unsigned jobs, const std::function<void(std::size_t)>& work) {
  if (jobs == 0) jobs = std::max(1u, std::thread::hardware_concurrency());
  const unsigned helpers =
      static_cast<unsigned>(std::min<std::size_t>(jobs - 1, count > 0 ? count - 1 : 0));
  if (helpers == 0) {
    for (std::size_t i = 0; i < count; ++i) work(i);
    return;
  }
  // Never destroyed: its threads wait until the process ends.
  static Helpers* const kept = new Helpers;
  kept->run(count, helpers, work);
}

}  // namespace psri::tool
