// RavoDoProgramJob: programs everything the job holds into its device in one
// pass over the pages. A run that fails leaves the job open: pages already
// programmed have nothing pending any more, moved packets and pending
// redirections are recorded, and the next run goes on with what is left.
#include "dispatch/device_check.h"
#include "filestruct/page_cache.h"
#include "jobs/job_checks.h"
#include "jobs/job_pages.h"
#include "jobs/program_run.h"
#include "ravoapi.h"

namespace ravo {
namespace {

constexpr int kVisitLimit = 20481;
constexpr int kSearchWalkLimit = 4096;

// Walks the whole device search, then makes the job's device current again.
int32_t WalkSearchAndReturn(int32_t handle, void *buffer, const JobArea &job) {
    int32_t found = RavoFirst(handle, buffer);
    for (int i = 0; found == 1 && i < kSearchWalkLimit; ++i) found = RavoNext(handle, buffer);
    int16_t number[kRomBytes];
    for (int i = 0; i < kRomBytes; ++i) number[i] = job.jobRom[i];
    return RavoRom(handle, buffer, number) == 1 ? 1 : RAVO_E_NOT_SERVED;
}

// Pages left free once every pending new packet has taken a page of its own.
bool EnoughFreePages(const ProgramRun &run) {
    int free = run.maxPage + 1;
    for (int p = 0; p <= run.maxPage; ++p) {
        if (TestBit(run.used, p)) --free;
        if (PendingOf(run.job->jobPages[p]) == kPacketPending) --free;
    }
    return free >= 0;
}

int32_t RunPass(ProgramRun &run) {
    int visits = 0;
    for (int page = 0; page <= run.maxPage;) {
        if (visits >= kVisitLimit) return RAVO_E_PLACEMENT;
        ++visits;
        int next = page + 1;
        const int32_t r = VisitPage(run, page, next);
        if (r != 1) return r;
        page = next;
    }
    return 1;
}

}  // namespace
}  // namespace ravo

using namespace ravo;

int32_t RavoDoProgramJob(int32_t session, void *state) {
    JobArea *job = nullptr;
    const int32_t ready = CheckJobOperation(session, state, job);
    if (ready != RAVO_OK) return ready;
    RavoFamilyProperties props{};
    const int32_t check = CheckDevice(session, state, kCheckWrite, &props);
    if (check != 1) return check;
    if (ActiveJob(session, state) == nullptr) return RAVO_E_NO_JOB;

    int32_t r = WalkSearchAndReturn(session, state, *job);
    if (r != 1) return r;

    ProgramRun run;
    run.handle = session;
    run.buffer = state;
    run.job = job;
    run.maxPage = props.maxPage;
    run.memoryType = props.memoryType;
    CacheReset();
    r = LoadStatusMemory(run);
    if (r != 1) return r;
    CacheReset();
    if (!EnoughFreePages(run)) return RAVO_E_REDIRECTED;

    r = RunPass(run);
    if (r != 1) return r;
    EndJob(session, state);
    return 1;
}
