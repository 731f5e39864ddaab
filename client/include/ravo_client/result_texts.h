// The home of every failure text the front ends show: a text for every
// result code of the library, the narrower meaning a code has where one
// layer answers it, and the causes the client finds itself (a port it
// cannot open, a device that left, a path the structure cannot hold).
// docs/result-codes.md and the Python package's texts are generated from
// these tables, so the tool, the mount and Python say the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ravo_client {

struct ResultText {
    int32_t code;
    const char *name;  // the constant of ravoapi.h, or "" where there is none
    const char *text;
};

// Every code in ascending order of absolute value, results first.
const ResultText *ResultTexts(std::size_t *count);

// The text for code; "unknown result" for a code the table lacks.
const char *ResultTextOf(int32_t code);

// The part of the library that answered a code. A code keeps one broad
// meaning; in a layer it often has one of its meanings only.
enum class Layer { Any, Session, Network, Files, Job };

struct LayerMeaning {
    Layer layer;
    int32_t code;
    const char *text;  // a part of the code's text
};

// Every narrower meaning, by layer.
const LayerMeaning *LayerMeanings(std::size_t *count);

// The meaning of code where layer answered it: the narrower one where the
// layer has it, else the code's text.
const char *MeaningOf(int32_t code, Layer layer);

const char *LayerName(Layer layer);

// Causes of a failure that the client finds out itself, beyond what a code
// says. Texts may hold fields in braces ({path}), filled by CauseText.
enum class Cause {
    NoPortPath,
    NoSuchFile,
    PermissionDenied,
    PermissionDeniedOwner,
    PortBusy,
    PortBusyHolder,
    NotTtyOrSocket,
    NotATty,
    NoVirtualBus,
    VirtualBusBusy,
    PortNotOpened,
    NoAdapter,
    NoSuchDevice,
    DeviceLeft,
    NotFormatted,
    NoFileStructure,
    NoDataMemory,
    NoStatusMemory,
    PageBeyondMemory,
    DirectoryNotFound,
    NoPacketProgramming,
    NoProgrammingPulses,
    FormatNotConfirmed,
    EpromFormat,
    OutputFailed,
    ReplacedUnderTemporaryName,
    NoTemporaryName,
    AddFileDiffers,
    // Program jobs cut part-way, kept and resumed.
    JobKept,
    JobNotKept,
    JobKeptHere,
    JobChanged,
    JobPending,
    JobPendingHere,
    NoKeptJob,
    NotAKeptJob,
    KeptJobOfAnotherDevice,
    // The Python package's own use of a bus and a device.
    NeedsProgramJob,
    NoJobNeeded,
    BusClosed,
    PortHeld,
    NoRoom,
    // A damaged chain of pages, read packet by packet (chains.h).
    ChainPastMemory,
    ChainLoops,
    EmptyPacket,
    PacketTooLong,
    NoDirectoryHeader,
    BadDirectoryPacket,
    // Arguments refused before a device is touched.
    RomPattern,
    RomNotUnique,
    FamilyCode,
    NameLength,
    NameCharacter,
    BlankName,
    NotCanonical,
    BadExtension,
    PathTooDeep,
    NotFilePath,
    NotDirectoryPath,
    SlashAfterFile,
    NotBareName,
    RootHasNoAttribute,
    RootAlwaysExists,
    RootNotRemoved,
    UseAppend,
    NotAnAddFile,
    NothingToAppend,
    FileTooLong,
    AddFileKeepsExtension,
    CounterFileKeepsExtension,
};

struct CauseEntry {
    Cause cause;
    const char *name;  // "noPortPath": the cause in the lists and in the Python package
    const char *text;
    const char *when;  // for the list of messages in the documentation
};

const CauseEntry *CauseEntries(std::size_t *count);

using Fields = std::vector<std::pair<const char *, std::string>>;

// The text of cause with its fields filled in.
std::string CauseText(Cause cause, const Fields &fields = {});

const char *CauseName(Cause cause);

// "1 byte", "3 bytes": a count and its unit, singular for one; `many` where
// the plural is not the unit and an s ("directories").
std::string CountText(long count, const std::string &unit);
std::string CountText(long count, const std::string &one, const std::string &many);

}  // namespace ravo_client
