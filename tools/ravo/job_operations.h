// The program-job and add-file operations are referenced weakly: a library
// built without them still runs the tool, which then reports them missing
// instead of failing to start.
#pragma once

#include "ravoapi.h"

#pragma weak RavoCreateProgramJob
#pragma weak RavoDoProgramJob
#pragma weak RavoWriteAddFile

namespace ravo_tool {

inline bool ProgramJobsAvailable() {
    return &RavoCreateProgramJob != nullptr && &RavoDoProgramJob != nullptr && &RavoWriteAddFile != nullptr;
}

}  // namespace ravo_tool
