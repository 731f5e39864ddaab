// RavoDoProgramJob: programs everything the job holds into its device in one
// run. Before the first byte, the device must still hold what the job read
// from it, and a plan of the whole run on a copy of the job makes sure that
// every page it needs is there and that the port can program what it holds.
// A run that fails leaves the job open: pages already programmed have
// nothing pending any more, moved packets and pending redirections are
// recorded, and the next run goes on with what is left.
#include <initializer_list>

#include "dispatch/device_check.h"
#include "filestruct/page_cache.h"
#include "jobs/job_checks.h"
#include "jobs/job_pages.h"
#include "jobs/program_run.h"
#include "ravoapi.h"

namespace ravo {
namespace {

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

int32_t RunPhases(ProgramRun &run) {
    for (const RunPhase phase : {RunPhase::NewPages, RunPhase::PagesInUse, RunPhase::AddingRedirections,
                                 RunPhase::MixedRedirections, RunPhase::RemovingRedirections}) {
        for (int page = 0; page <= run.maxPage; ++page) {
            const int32_t r = VisitPage(run, page, phase);
            if (r != 1) return r;
        }
    }
    return 1;
}

// Plays the whole run on a copy of the job, programming nothing: 1 when every
// move finds its page, else the failure the run would meet (RAVO_E_REDIRECTED,
// RAVO_E_PLACEMENT). The counts of what the run will program come back in plan.
int32_t PlanRun(const ProgramRun &run, ProgramRun &plan) {
    JobArea copy = *run.job;
    plan = run;
    plan.job = &copy;
    plan.plan = true;
    const int32_t r = RunPhases(plan);
    plan.job = nullptr;
    return r;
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
    if (r == 1) r = CheckDeviceUnchanged(run);
    if (r == 1) r = ClassifyRedirections(run);
    CacheReset();
    if (r != 1) return r;
    if (!EnoughFreePages(run)) return RAVO_E_REDIRECTED;

    ProgramRun plan;
    r = PlanRun(run, plan);
    if (r != 1) return r;
    if (plan.packetsToProgram + plan.bytesToProgram > 0) {
        r = CheckProgrammingCapability(session, state, plan.packetsToProgram > 0);
        if (r != 1) return r;
    }
    r = RunPhases(run);
    if (r != 1) return r;
    EndJob(session, state);
    return 1;
}
