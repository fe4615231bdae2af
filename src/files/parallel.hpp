// SPDX-License-Identifier: MIT
// Work on many files at once, on the machine's cores.
#pragma once

#include <cstddef>
#include <functional>

namespace psri::tool {

// Runs work(i) for every i below count on jobs threads (0: one for each
// core), the calling one among them, each index once; what work writes
// depends on i alone, so the output is the same whatever the number of
// jobs. The other threads are started once and kept for the process's
// life: threads ended after each batch end a thread's local objects each
// time, which the Windows build's runtime does not always survive. Not
// to be called from inside work.
void inparallel(std::size_t count, unsigned jobs, const std::function<void(std::size_t)>& work);

}  // namespace psri::tool
