// The EPROM changes every front end makes the same way, as one table: the
// device before, the bytes the change writes, and the device after it as the
// format rules lay it out (new packets on free pages, a changed directory
// packet moved to the lowest free page and its old page redirected there,
// used marks; add-file bytes programmed in place). The client's table test
// runs every row (tests/client); the tool, the mount and the Python package
// each run a row of it as a smoke test of the way there.
#pragma once

#include <string>
#include <vector>

#include "tests/common/families.h"
#include "tests/support/eprom_image.h"

namespace jobtest {

constexpr uint8_t kScenarioFamily = testcommon::kEprom64;

struct EpromScenario {
    const char *name;
    EpromImage (*before)();
    Bytes content;  // what the change writes, appends or replaces a file's contents with; empty for none
    EpromImage (*after)();
    bool bytesOnly = false;  // programmed by single bytes, without a packet
};

// The rows, in the order the client's table runs them.
const std::vector<EpromScenario> &EpromScenarios();
// The row of this name; a test failure and the first row when there is none.
const EpromScenario &EpromScenarioNamed(const std::string &name);

// The content as a file's pages hold it: at most 28 bytes a page, each
// followed by the next page of the chain (pages in order from first), 0 last.
void PutFilePages(EpromImage &image, uint8_t first, const Bytes &content);
// The directory packet of a page rewritten on page `to`: its old page is
// redirected there and `to` is marked used.
void MoveDirectory(EpromImage &image, uint8_t from, uint8_t to, const Bytes &packet);
// The root with these entries, rewritten on page `to`.
void MoveRoot(EpromImage &image, uint8_t from, uint8_t to, const Bytes &entries = {});

// Formatted devices of the scenario family: the root holding DATA.1 on page
// 1 with this content; the open add-file LOG.100 with this content from
// position 1 of page 1; the empty subdirectory SUB on page 1.
EpromImage WithFile(const Bytes &content);
EpromImage WithOpenAddFile(const Bytes &content);
EpromImage WithSubdirectory();

// Pages without a used mark: what the device's page bitmap counts as free.
int FreePages(const EpromImage &image);

using testcommon::Joined;
using testcommon::Slice;

}  // namespace jobtest
