/*
 * Gathers the session, port record and buffer header checks in one place, and hands out the job
 * area only when they all pass.
 */
#include "jobs/job_checks.h"

#include "dispatch/port_records.h"
#include "ravoapi.h"

namespace ravo {

int32_t CheckJobOperation(int32_t handle, void *buffer, JobArea *&job) {
    const StateBuffer *header = BufferHeaderOf(handle, buffer);
    if (FindPortRecord(handle, buffer) == nullptr || RavoValidSession(handle) != 1 || header == nullptr) {
        return RAVO_E_SESSION;
    }
    job = JobAreaOf(handle, buffer);
    return job == nullptr ? RAVO_E_JOB : RAVO_OK;
}

}  // namespace ravo
