// What an EPROM page marked used but reached by nothing holds. A program job
// programs a page's used mark only after its content (a packet, add-file
// bytes, or the page's redirection byte), so such a page with content is
// what a removal, a replacement or a job cut short leaves behind: spent,
// not damage.
#pragma once

#include "device_pages.h"

namespace ravo_check {

enum class LeftPage {
    ByJob,    // a packet that reads, add-file bytes, or a redirection
    Erased,   // nothing programmed: a job leaves that only for an add-file page written
              // with erased bytes alone
    Unknown,  // neither, or the page does not read
};

LeftPage WhatIsLeft(DevicePages &pages, int page);

}  // namespace ravo_check
