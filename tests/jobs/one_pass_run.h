// The device image a program job leaves, worked out from the job's records
// and the device as it was before the run, in the plainest order a run can
// take: one pass over the pages from page 0, each page handled when the pass
// reaches it. A whole packet goes onto its own page when that page is free
// and not write-protected; otherwise it moves to the page the device already
// redirects it to, or to the lowest free page above 0, the old page's
// redirection byte and used mark are programmed at once, and the pass goes
// back to the new page when it lies below. Programming only clears bits, so
// every programmed byte is ANDed into the image.
//
// The library programs in a safer order (new pages before anything that
// points to them); its final bytes must be these.
#pragma once

#include "dispatch/state_layout.h"
#include "tests/support/eprom_image.h"

namespace jobtest {

EpromImage OnePassResult(const EpromImage &before, const ravo::JobArea &job);

}  // namespace jobtest
