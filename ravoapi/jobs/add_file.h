// Writing add-files, whose raw pages (laid out in filestruct/file_kinds.h)
// grow in place on EPROM devices. Content offset o lies at page o div 28 of
// the chain, byte 1 + (o mod 28).
#pragma once

#include <cstdint>

#include "dispatch/state_layout.h"
#include "filestruct/file_kinds.h"
#include "filestruct/page_bitmap.h"

namespace ravo {

constexpr int kFullPosition = kAddFileLinkByte;  // write position of a page whose content is full

constexpr int16_t kAppendMode = 1;
constexpr int16_t kLengthenMode = 0;

// Where the next content byte goes: page byte `position` (1 to 28, or 29 when
// the page is full) of `page`, which is content offset `offset`.
struct AddFileCursor {
    uint8_t page = 0;
    int position = 1;
    int offset = 0;
};

// The working copy of the page bitmap and the room it leaves, in content bytes.
struct AddFileSpace {
    uint8_t bitmap[kBitmapBytes] = {};
    int32_t room = 0;
    uint8_t maxPage = 0;
};

// True when the raw page (32 bytes as read from the device) is an add-file
// page that a run has already turned into its 29-byte packet, with its check
// code, while the file's entry may still list it as open: a run cut during
// the termination leaves such pages.
bool TerminatedOnDevice(const uint8_t *raw, uint8_t page);

// Finds the write position in the existing chain of file: after its last
// written byte (append mode), else at offset, or at the full last page when
// the chain ends first. Pages that a cut run has already terminated are
// passed over while they link on. RAVO_OK; RAVO_E_TERMINATED the chain ends
// in a terminated page, or holds a page terminated otherwise;
// RAVO_E_UNSUPPORTED the chain does not end; failure codes of RawPageRead.
int32_t LocateInChain(int32_t handle, void *buffer, const FileHandle &file, int16_t mode, int offset,
                      uint8_t maxPage, AddFileCursor &cursor);

// Makes the directory entry and the first page of a file that has none yet,
// for a content of length bytes. RAVO_OK with cursor at the first content
// byte; RAVO_E_REDIRECTED no room; failure codes of the directory and bitmap
// routines.
int32_t MakeAddFileEntry(int32_t handle, void *buffer, FileHandle &file, int16_t length, AddFileSpace &space,
                         AddFileCursor &cursor);

}  // namespace ravo
