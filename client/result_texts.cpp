#include "ravo_client/result_texts.h"

#include <iterator>

#include "ravoapi.h"

namespace ravo_client {

namespace {

// The meaning of a code depends a little on the layer that answers it; each
// text covers the meanings the code has anywhere in the library.
constexpr ResultText kTexts[] = {
    {RAVO_OK, "RAVO_OK", "done"},
    {0, "", "not found, not done or no"},
    {RAVO_FILE_DELIVERED, "RAVO_FILE_DELIVERED", "a directory record was delivered"},
    {RAVO_E_PORT, "RAVO_E_PORT", "port not set up, no session could be started, or a check failed below"},
    {RAVO_E_FAMILY, "RAVO_E_FAMILY", "family not known, current number unreadable, or access not allowed"},
    {RAVO_E_UNSUPPORTED, "RAVO_E_UNSUPPORTED", "operation not supported, or structure damaged or unreadable"},
    {RAVO_E_TRANSFER, "RAVO_E_TRANSFER", "page beyond the device, transfer failed or bad packet; buffer too short"},
    {RAVO_E_TOO_LONG, "RAVO_E_TOO_LONG", "packet too long, or all open-file records in use"},
    {RAVO_E_ADDRESS, "RAVO_E_ADDRESS", "address past the memory, or name not in the directory"},
    {RAVO_E_CHECK, "RAVO_E_CHECK", "check code or echo wrong, or name already exists"},
    {RAVO_E_BLOCK, "RAVO_E_BLOCK", "block longer than 1024 bytes, or file handle not open"},
    {RAVO_E_NOT_SERVED, "RAVO_E_NOT_SERVED", "memory type not served, no current number, or device refused"},
    {RAVO_E_REDIRECTED, "RAVO_E_REDIRECTED", "page redirected, or not enough free pages"},
    {RAVO_E_PROGRAM, "RAVO_E_PROGRAM", "EPROM byte cannot take the value, or packet write failed"},
    {RAVO_E_SLOT, "RAVO_E_SLOT", "slot characters not echoed, or write to a file opened for reading"},
    {RAVO_E_JOB, "RAVO_E_JOB", "bad kind or operation, no job area, or programming failed"},
    {RAVO_E_NAME, "RAVO_E_NAME", "name or extension invalid"},
    {RAVO_E_PROTECTED, "RAVO_E_PROTECTED", "file protected by its attribute"},
    {RAVO_E_FILE_HANDLE, "RAVO_E_FILE_HANDLE", "file handle not 0 to 3, or not open"},
    {RAVO_E_PACKET, "RAVO_E_PACKET", "port not set up or another packet failure"},
    {RAVO_E_PATH, "RAVO_E_PATH", "bad directory path"},
    {RAVO_E_NOT_EMPTY, "RAVO_E_NOT_EMPTY", "directory not empty"},
    {RAVO_E_TOO_DEEP, "RAVO_E_TOO_DEEP", "directory too deep"},
    {RAVO_E_NO_JOB, "RAVO_E_NO_JOB", "EPROM device written without a program job for it"},
    {RAVO_E_PLACEMENT, "RAVO_E_PLACEMENT", "a page of the program job cannot be placed"},
    {RAVO_E_CHANGED, "RAVO_E_CHANGED", "the device changed since the program job read it; nothing was programmed"},
    {RAVO_E_TERMINATED, "RAVO_E_TERMINATED", "add-file already terminated"},
    {RAVO_E_SHORTED, "RAVO_E_SHORTED", "the bus is shorted"},
    {RAVO_E_ADAPTER, "RAVO_E_ADAPTER", "the adapter stopped answering, and did not answer a master reset either"},
    {RAVO_E_SESSION, "RAVO_E_SESSION", "session not valid, or no port record in the state buffer"},
    {RAVO_E_NO_DRIVER, "RAVO_E_NO_DRIVER", "no driver module for the port type, or entry missing"},
};

// A failed session start answers 0 (RavoExtendedStartSession) or -1
// (RavoStartSession): the same fault. The file structure passes the network
// layer's failures on; a program job adds its own meaning of -9.
#define RAVO_FILE_MEANINGS(layer)                                   \
    {layer, RAVO_E_PORT, "a check failed below"},                   \
    {layer, RAVO_E_UNSUPPORTED, "structure damaged or unreadable"}, \
    {layer, RAVO_E_TRANSFER, "buffer too short"},                   \
    {layer, RAVO_E_TOO_LONG, "all open-file records in use"},       \
    {layer, RAVO_E_ADDRESS, "name not in the directory"},           \
    {layer, RAVO_E_CHECK, "name already exists"},                   \
    {layer, RAVO_E_BLOCK, "file handle not open"},                  \
    {layer, RAVO_E_REDIRECTED, "not enough free pages"},            \
    {layer, RAVO_E_PROGRAM, "packet write failed"},                 \
    {layer, RAVO_E_SLOT, "write to a file opened for reading"}

constexpr LayerMeaning kMeanings[] = {
    {Layer::Session, 0, "no session could be started"},
    {Layer::Session, RAVO_E_PORT, "no session could be started"},
    {Layer::Network, RAVO_E_PORT, "port not set up"},
    {Layer::Network, RAVO_E_UNSUPPORTED, "operation not supported"},
    {Layer::Network, RAVO_E_TRANSFER, "page beyond the device, transfer failed or bad packet"},
    {Layer::Network, RAVO_E_TOO_LONG, "packet too long"},
    {Layer::Network, RAVO_E_ADDRESS, "address past the memory"},
    {Layer::Network, RAVO_E_CHECK, "check code or echo wrong"},
    {Layer::Network, RAVO_E_BLOCK, "block longer than 1024 bytes"},
    {Layer::Network, RAVO_E_REDIRECTED, "page redirected"},
    {Layer::Network, RAVO_E_PROGRAM, "EPROM byte cannot take the value"},
    {Layer::Network, RAVO_E_SLOT, "slot characters not echoed"},
    RAVO_FILE_MEANINGS(Layer::Files),
    RAVO_FILE_MEANINGS(Layer::Job),
    {Layer::Job, RAVO_E_NOT_SERVED, "no current number"},
};
#undef RAVO_FILE_MEANINGS

constexpr CauseEntry kCauses[] = {
    {Cause::NoPortPath, "noPortPath", "port {port} has no device: name it with --device PATH or RAVO_COM{port}",
     "port 0, which has no default path, without RAVO_COM0"},
    {Cause::NoSuchFile, "noSuchFile", "{path} does not exist; name the port's device with --device PATH or RAVO_COM{port}",
     "the port's path names nothing (an adapter not plugged in, or another name such as /dev/ttyUSB0)"},
    {Cause::PermissionDenied, "permissionDenied",
     "permission denied: {path} belongs to group {group}; add yourself (sudo usermod -aG {group} \"$USER\") and log "
     "in again",
     "the user may not open the port, which its group may"},
    {Cause::PermissionDeniedOwner, "permissionDeniedOwner", "permission denied: only {owner} may open {path}",
     "the user may not open the port, which no group may"},
    {Cause::PortBusy, "portBusy", "port busy: another program holds {path}", "another program has the port open for itself"},
    {Cause::PortBusyHolder, "portBusyHolder", "port busy: process {pid} ({program}) holds {path}",
     "the same, where Linux tells which process it is"},
    {Cause::NotTtyOrSocket, "notTtyOrSocket", "{path} is neither a tty nor a virtual-bus socket",
     "the path names a file, a directory or another kind of node"},
    {Cause::NotATty, "notATty", "{path} is a device but not a tty", "the path names a device that is not a serial port"},
    {Cause::NoVirtualBus, "noVirtualBus", "no virtual bus serves {path}; start trelsim on it first",
     "a socket that nothing listens on (trelsim ended)"},
    {Cause::VirtualBusBusy, "virtualBusBusy", "the virtual bus at {path} is busy with another client; it serves one at a time",
     "another program uses the virtual bus"},
    {Cause::PortNotOpened, "portNotOpened", "{path} cannot be opened as a serial port: {reason}", "any other reason the system gives"},
    {Cause::NoAdapter, "noAdapter", "no adapter answered on {path}: is one plugged in, and is this its port?",
     "the port opened, but nothing on it answers as an adapter"},
    {Cause::NoSuchDevice, "noSuchDevice", "no device {pattern} on the bus", "no registration number on the bus starts so"},
    {Cause::DeviceLeft, "deviceLeft", "{rom} left the bus: it no longer answers", "the device went away during the command"},
    {Cause::NotFormatted, "notFormatted",
     "no file structure on {rom}: it is not formatted or its structure is damaged; \"ravo format {rom}\" lays down an "
     "empty one (every file on it is lost)",
     "a device that was never formatted, or one whose structure is damaged"},
    {Cause::NoFileStructure, "noFileStructure", "{rom} has memory type {type} ({kind}), which holds no file structure",
     "a device without memory, or with memory that can only be read"},
    {Cause::NoDataMemory, "noDataMemory", "the device has no data memory", "dump of a device that carries nothing but its number"},
    {Cause::NoStatusMemory, "noStatusMemory", "the device has no status memory", "dump --status of a device other than EPROM"},
    {Cause::PageBeyondMemory, "pageBeyondMemory", "page {page} is beyond the device's {memory} (pages 0 to {last})",
     "dump --pages past the device's last page"},
    {Cause::DirectoryNotFound, "directoryNotFound", "directory not found", "a path through a directory that does not exist"},
    {Cause::NoPacketProgramming, "noPacketProgramming",
     "the port's driver cannot program whole packets, so nothing was programmed; use port type 5 (--type 5, the "
     "ravoact driver); append keeps working where byte programming is enough",
     "an EPROM change through a driver that programs single bytes only"},
    {Cause::NoProgrammingPulses, "noProgrammingPulses",
     "the port's adapter cannot give programming pulses, so nothing was programmed; use an adapter with a "
     "programming voltage",
     "an EPROM change through an adapter without a programming voltage"},
    {Cause::FormatNotConfirmed, "formatNotConfirmed", "not confirmed, nothing changed", "format answered with anything but y"},
    {Cause::EpromFormat, "epromFormat", "EPROM: the pages used so far stay used; {pages} pages will be left",
     "formatting an EPROM device, whose programmed pages cannot be freed (in the question and the report)"},
    {Cause::OutputFailed, "outputFailed", "{reason}", "standard output cannot take the output (a full disk, a closed pipe)"},
    {Cause::ReplacedUnderTemporaryName, "replacedUnderTemporaryName", "the old file is removed and the new contents of {path} are in {temporary}",
     "a replacement cut short after the old file was removed"},
    {Cause::NoTemporaryName, "noTemporaryName", "no free temporary name in {directory} to write the new contents under",
     "a replacement in a directory that holds every temporary name already"},
    {Cause::AddFileDiffers, "addFileDiffers", "the add-file on the device holds bytes other than those written to it",
     "completing an append to an add-file that another program changed"},
    {Cause::JobKept, "jobKept",
     "{reason}; the structure on the device is whole, with part of the changes at most; run \"ravo resume {rom}\" "
     "to program the rest (the job is kept in {file})",
     "a program job's run cut part-way (the device left, a transfer failed): the job is kept to be finished"},
    {Cause::JobNotKept, "jobNotKept",
     "{reason}; the structure on the device is whole, with part of the changes at most, but the job could not be "
     "kept ({error}): make the rest of the changes again",
     "a program job's run cut part-way whose job cannot be written to a file"},
    {Cause::JobKeptHere, "jobKeptHere",
     "the structure on the device is whole, with part of the changes at most; the job is kept: error.job.resume() "
     "programs the rest, job.save() keeps it in a file",
     "Python: a program job's run cut part-way; the error carries the job"},
    {Cause::JobChanged, "jobChanged", "{reason}; the job is discarded: make the changes again",
     "another program changed the device since the job read it (-23)"},
    {Cause::JobPending, "jobPending",
     "{rom} has a program job that was cut part-way, kept in {file}: run \"ravo resume {rom}\" to finish it before "
     "changing the device again (or remove the file to drop it)",
     "a change of a device whose cut program job is kept unfinished"},
    {Cause::JobPendingHere, "jobPendingHere",
     "{rom} has a program job that was cut part-way: finish it with device.resume_job() (or drop it with "
     "job.discard()) before changing the device again",
     "Python: a program job on a device whose cut job the bus still holds"},
    {Cause::NoKeptJob, "noKeptJob", "no program job of {rom} is kept: {file} does not exist",
     "resuming a job that was never kept, or was finished already"},
    {Cause::NotAKeptJob, "notAKeptJob", "{file} is not a program job kept on this kind of machine, or it is damaged",
     "resuming from a file that does not hold a kept job, whole and unchanged"},
    {Cause::KeptJobOfAnotherDevice, "keptJobOfAnotherDevice", "{file} holds the kept job of {other}, not of {rom}",
     "resuming from the file of another device's job"},
    {Cause::NeedsProgramJob, "needsProgramJob",
     "EPROM devices change only inside a program job: with device.program_job(): ...",
     "Python: a change to an EPROM device outside its program job"},
    {Cause::NoJobNeeded, "noJobNeeded", "{rom} has memory type {type} ({kind}), which changes without a program job",
     "Python: program_job() on a device that is not EPROM"},
    {Cause::BusClosed, "busClosed", "the bus is closed", "Python: a Bus, or a device found on it, used after close()"},
    {Cause::PortHeld, "portHeld", "port {port} is held by another ravo.Bus of this process; close that one first",
     "Python: a second Bus on a port whose Bus is still open"},
    {Cause::NoRoom, "noRoom",
     "not enough free pages: {needed} are needed ({content} for the contents, {directory} for directory packets{replacing}), {free} free",
     "a write the device has no room for, refused when it is made (the mount's write())"},
    {Cause::ChainPastMemory, "chainPastMemory", "its chain names page {page}, past the device's memory",
     "a chain read page by page links past the last page"},
    {Cause::ChainLoops, "chainLoops", "its chain of pages comes back to page {page}", "a chain read page by page runs in a circle"},
    {Cause::EmptyPacket, "emptyPacket", "page {page} holds an empty packet", "a chain read page by page meets a packet of no bytes"},
    {Cause::PacketTooLong, "packetTooLong", "the packet of page {page} is longer than a page",
     "a chain read page by page meets a packet that does not fit its page"},
    {Cause::NoDirectoryHeader, "noDirectoryHeader", "page {page} holds no directory header",
     "a directory read page by page does not begin as directories do"},
    {Cause::BadDirectoryPacket, "badDirectoryPacket", "page {page} holds a packet of {length} bytes, a length no directory has",
     "a directory read page by page holds a packet that is not whole entries"},
    {Cause::RomPattern, "romPattern", "registration number '{text}' is not 1 to 16 hex digits", "a ROM argument that is not hex"},
    {Cause::RomNotUnique, "romNotUnique", "registration number {pattern} is not unique:{numbers}",
     "a prefix that more than one device on the bus starts with"},
    {Cause::FamilyCode, "familyCode", "family code '{text}' is not two hex digits", "a family argument that is not a byte"},
    {Cause::NameLength, "nameLength", "'{name}' in '{path}' is not a name of 1 to 4 characters",
     "an empty name, or one of more than four characters"},
    {Cause::NameCharacter, "nameCharacter",
     "'{name}' in '{path}' holds '{character}', which names cannot have (letters, digits 1-9 and \"{symbols}\" are "
     "allowed)",
     "a name with a character the structure does not store (the digit 0, a dot, a slash)"},
    {Cause::BlankName, "blankName", "name or extension invalid: '{path}' holds a name of spaces only",
     "a name without a character other than a space (spaces at its end are padding)"},
    {Cause::NotCanonical, "notCanonical", "'{path}' is not written as the device shows it: {shown}",
     "a path in another case or with padding, where only the shown form is taken"},
    {Cause::BadExtension, "badExtension", "the extension of '{path}' is not a number from 0 to {highest}",
     "an extension that is not a number a file can have"},
    {Cause::PathTooDeep, "pathTooDeep", "'{path}' is deeper than the file structure allows", "more than 10 directories"},
    {Cause::NotFilePath, "notFilePath", "'{path}' is not a file path (NAME.EXT, EXT a number from 0 to {highest})",
     "a file operation on a path without extension"},
    {Cause::NotDirectoryPath, "notDirectoryPath", "'{path}' is not a directory path (directories have no extension)",
     "a directory operation on a path with an extension"},
    {Cause::SlashAfterFile, "slashAfterFile", "'{path}' names a file but ends in a slash",
     "a file path with a slash after its extension"},
    {Cause::NotBareName, "notBareName", "new name '{path}' must be a bare NAME.EXT in the same directory",
     "a rename to a path: a file is renamed in its own directory only"},
    {Cause::RootHasNoAttribute, "rootHasNoAttribute", "the root directory has no attribute", "protecting the root directory"},
    {Cause::RootAlwaysExists, "rootAlwaysExists", "the root directory always exists", "making the root directory"},
    {Cause::RootNotRemoved, "rootNotRemoved", "the root directory cannot be removed", "removing the root directory"},
    {Cause::UseAppend, "useAppend", "'{path}' is an add-file: use append", "writing an add-file whole"},
    {Cause::NotAnAddFile, "notAnAddFile", "'{path}' is not an add-file (extension {extension})", "appending to another kind of file"},
    {Cause::NothingToAppend, "nothingToAppend", "nothing to append to '{path}'", "an append of no bytes"},
    {Cause::FileTooLong, "fileTooLong", "{size} bytes are more than a file can hold ({most})", "content longer than any device holds"},
    {Cause::AddFileKeepsExtension, "addFileKeepsExtension", "an add-file keeps extension {extension}, and no other file can take it",
     "renaming an add-file to another extension, or another file to an add-file"},
    {Cause::CounterFileKeepsExtension, "counterFileKeepsExtension", "a counter file keeps extension {extension}, and no other file can take it",
     "renaming a counter file to another extension, or another file to a counter file"},
};

}  // namespace

const ResultText *ResultTexts(std::size_t *count) {
    *count = std::size(kTexts);
    return kTexts;
}

const char *ResultTextOf(int32_t code) {
    for (const ResultText &entry : kTexts) {
        if (entry.code == code) return entry.text;
    }
    return "unknown result";
}

const LayerMeaning *LayerMeanings(std::size_t *count) {
    *count = std::size(kMeanings);
    return kMeanings;
}

const char *MeaningOf(int32_t code, Layer layer) {
    for (const LayerMeaning &entry : kMeanings) {
        if (entry.layer == layer && entry.code == code) return entry.text;
    }
    return ResultTextOf(code);
}

const char *LayerName(Layer layer) {
    switch (layer) {
    case Layer::Session:
        return "session";
    case Layer::Network:
        return "network";
    case Layer::Files:
        return "files";
    case Layer::Job:
        return "job";
    case Layer::Any:
        break;
    }
    return "any";
}

const CauseEntry *CauseEntries(std::size_t *count) {
    *count = std::size(kCauses);
    return kCauses;
}

const char *CauseName(Cause cause) {
    for (const CauseEntry &entry : kCauses) {
        if (entry.cause == cause) return entry.name;
    }
    return "";
}

std::string CountText(long count, const std::string &unit) { return CountText(count, unit, unit + "s"); }

std::string CountText(long count, const std::string &one, const std::string &many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string CauseText(Cause cause, const Fields &fields) {
    std::string text;
    for (const CauseEntry &entry : kCauses) {
        if (entry.cause == cause) text = entry.text;
    }
    for (const auto &[name, value] : fields) {
        const std::string placeholder = std::string("{") + name + "}";
        for (std::size_t at = text.find(placeholder); at != std::string::npos;
             at = text.find(placeholder, at + value.size())) {
            text.replace(at, placeholder.size(), value);
        }
    }
    return text;
}

}  // namespace ravo_client
