// A new entry of the current directory: the directory packet it goes into,
// and placing it there, or in a new directory page linked from that packet
// when the packet is full.
#pragma once

#include <cstdint>

#include "dispatch/state_layout.h"
#include "filestruct/cached_packets.h"
#include "filestruct/page_bitmap.h"

namespace ravo {

// The directory packet that takes a new entry, as read from its page.
struct NewEntryPacket {
    uint8_t page = 0;
    int length = 0;
    uint8_t data[kMaxPagePacketLength] = {};
};

// Reads the packet of the current directory where a new entry goes and checks
// its shape (whole entries and the continuation byte). RAVO_OK;
// RAVO_E_UNSUPPORTED a packet of another shape; failure codes of
// EntryByIndex and ReadPacketRetrying.
int32_t ReadNewEntryPacket(int32_t handle, void *buffer, NewEntryPacket &dir);

// Adds the 7-byte entry of file (name, extension, start page, page count) to
// dir; when dir is full, writes a directory page of its own holding the
// entry, marks that page used in bitmap and links it from dir. dir itself is
// left for the caller to write. RAVO_OK; RAVO_E_REDIRECTED no free page;
// failure codes of WritePacketRetrying.
int32_t PlaceNewEntry(int32_t handle, void *buffer, const FileHandle &file, uint8_t maxPage, NewEntryPacket &dir,
                      uint8_t bitmap[kBitmapBytes]);

}  // namespace ravo
