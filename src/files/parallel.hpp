// SPDX-License-Identifier: MIT
// Work on many files at once, on the machine's cores.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace psri::tool {

// Runs work(i) for every i below count on jobs threads (0: one for each
// core), each index once; what work writes depends on i alone, so the
// output is the same whatever the number of jobs.
inline void inparallel(std::size_t count, unsigned jobs,
                       const std::function<void(std::size_t)>& work) {
  if (jobs == 0) jobs = std::max(1u, std::thread::hardware_concurrency());
  std::atomic<std::size_t> next{0};
  const auto worker = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < count;) work(i);
  };
  std::vector<std::thread> threads;
  for (unsigned t = 1; t < jobs && t < count; ++t) threads.emplace_back(worker);
  worker();
  for (std::thread& t : threads) t.join();
}

}  // namespace psri::tool
