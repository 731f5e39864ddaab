// The client library as the tool's code names it: every name of
// ravo_client is a name of ravo_tool, so the commands read as the client's
// own words (Session, DevicePath, FileStructure).
#pragma once

#include "ravo_client/device_path.h"
#include "ravo_client/errors.h"
#include "ravo_client/file_operations.h"
#include "ravo_client/file_rules.h"
#include "ravo_client/files.h"
#include "ravo_client/job_keeping.h"
#include "ravo_client/pages.h"
#include "ravo_client/program_job.h"
#include "ravo_client/progress.h"
#include "ravo_client/result_texts.h"
#include "ravo_client/rom_numbers.h"
#include "ravo_client/session.h"
#include "ravo_client/vocabulary.h"

namespace ravo_tool {

using namespace ravo_client;

}  // namespace ravo_tool
