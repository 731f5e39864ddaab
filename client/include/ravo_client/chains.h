// Packets and chains of pages read with the public packet read, as the file
// operations read them: a packet tried again while its transfer fails, an
// EPROM page's redirections followed to the page that replaces it. For what
// the file operations do not give: the pages a directory's chain runs
// through (so that a directory leading back to one above it is seen), and
// the entries and contents of chains whose entry the file operations refuse
// to list or open (a stored name the name rules reject). The device must be
// current.
//
// Callers rely on:
// - ReadPagePacket and ReadResolvedPacket answer as RavoReadPacket does
//   (the length, or the failure) and throw nothing; the structure check
//   reads its packets with them.
// - ReadChain and DirectoryEntries throw OperationFailed: with the cause
//   named (category NotFormatted, as the library's own answer for a damaged
//   structure) for a chain that comes back to one of its pages, names a
//   page past the memory or holds an empty packet, a packet longer than a
//   page or one no directory has; with the code for a page that does not read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ravoapi.h"
#include "trel/file_format.h"

namespace ravo_client {

class Session;

// The packet of page into out (kMaxPagePacketLength bytes): its length, or
// RAVO_E_REDIRECTED with the replacing page in out[0], or another failure.
int32_t ReadPagePacket(int32_t handle, void *state, int page, uint8_t out[ravo::kMaxPagePacketLength]);
// The same after the redirections from page on, at most pageCount of them
// (RAVO_E_REDIRECTED when they do not end).
int32_t ReadResolvedPacket(int32_t handle, void *state, int page, int pageCount,
                           uint8_t out[ravo::kMaxPagePacketLength]);

struct Chain {
    std::vector<int> pages;                     // in chain order, as the continuation bytes name them
    std::vector<std::vector<uint8_t>> packets;  // each page's packet data, its continuation byte last
};

// The chain from firstPage of the current device, whose pages run to
// maxPage; `text` names it in failures.
Chain ReadChain(Session &session, int firstPage, int maxPage, const std::string &text);

// The entries of a directory's chain, as the listing gives them (the
// extension without the attribute flag, attribute 1 for a flagged file and
// 2 for a flagged directory).
std::vector<FileEntry> DirectoryEntries(const Chain &chain, const std::string &text);

// The content bytes of a file's chain: every packet without its continuation byte.
std::vector<uint8_t> ChainContent(const Chain &chain);

}  // namespace ravo_client
