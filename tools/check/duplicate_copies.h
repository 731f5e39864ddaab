// Which entry of a file or directory listed twice a change cut short was
// taking out. A move programs the directory packets of both directories
// before it redirects either, and the redirections that add entries before
// those that take entries out; cut between them, it leaves the entry in both
// directories, and the packet without the old entry programmed in a page
// that nothing reaches yet (spent). That packet names the copy.
#pragma once

#include "device_pages.h"
#include "structure_check.h"

namespace ravo_check {

// Fills copy and copyRemovable of the report's Duplicate problems, on EPROM
// devices; elsewhere nothing on the device tells the copies apart.
void DecideCopies(DevicePages &pages, Report &report);

}  // namespace ravo_check
