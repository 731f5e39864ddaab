// Chains of pages read packet by packet with the public packet read, for
// what the file operations do not give the mount: the pages a directory's
// chain runs through, so that a directory whose entry leads back to a page
// already walked is never served as another directory; and the entries and
// contents of chains the file operations refuse to list or open (an entry
// whose stored name the name rules reject). EPROM redirections are followed
// as the file operations follow them. The device must be current.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client.h"

namespace ravo_tool {

struct Chain {
    std::vector<int> pages;                     // in chain order, as the continuation bytes name them
    std::vector<std::vector<uint8_t>> packets;  // each page's packet data, its continuation byte last
};

// The chain from firstPage. A chain that comes back to one of its pages,
// names a page past maxPage or holds an empty packet throws FsError (EIO,
// with the cause); a page that does not read throws OperationFailed.
Chain ReadChain(Session &session, int firstPage, int maxPage, const std::string &text);

// The entries of a directory's chain, as the listing gives them (extension
// in bits 0-6, attribute 1 for a flagged file and 2 for a flagged
// directory). A chain without the directory header, or with a packet of a
// length no directory has, throws FsError (EIO).
std::vector<FileEntry> DirectoryEntries(const Chain &chain, const std::string &text);

// The content bytes of a file's chain: every packet without its continuation byte.
std::vector<uint8_t> ChainContent(const Chain &chain);

}  // namespace ravo_tool
