// Each job is one block of the log and its event lines. A worker reads the
// next block into a free job (one reader at a time, so blocks come in log
// order) and scans it; the calling thread takes the jobs back in the order
// they were read. One job more than there are workers keeps every worker
// busy while the calling thread works through a block.
#include "intake/read_ahead.h"

#include <utility>
#include <vector>

#include "base/ordered_work.h"

namespace {

struct BlockJob {
  LogBlock block;
  EventLines events;
};

}  // namespace

void readEventLines(LogReader& log, LogBlock first, int workers, void (*take)(EventLine& line)) {
  std::vector<BlockJob> jobs(static_cast<std::size_t>(workers > 0 ? workers + 1 : 1));
  bool firstTaken = false;
  auto readNext = [&](BlockJob& job) {
    if (firstTaken) return log.readBlock(&job.block);
    firstTaken = true;
    std::swap(job.block, first);
    return job.block.size > 0;
  };
  auto scan = [](BlockJob& job) { scanBlock(job.block.bytes.get(), job.block.size, &job.events); };
  auto takeLines = [take](BlockJob& job) {
    for (EventLine& line : job.events) take(line);
  };
  runInOrder(jobs, workers, readNext, scan, takeLines);
}
