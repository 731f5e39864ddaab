#include "result_texts.h"

#include "ravoapi.h"

namespace ravo_tool {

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
    {RAVO_E_TERMINATED, "RAVO_E_TERMINATED", "add-file already terminated"},
    {RAVO_E_SESSION, "RAVO_E_SESSION", "session not valid, or no port record in the state buffer"},
    {RAVO_E_NO_DRIVER, "RAVO_E_NO_DRIVER", "no driver module for the port type, or entry missing"},
};

}  // namespace

const char kNoPacketProgrammingText[] =
    "the port's driver cannot program whole packets, so nothing was programmed; use port type 5 "
    "(--type 5, the ravoact driver); append keeps working where byte programming is enough";
const char kNoProgrammingPulsesText[] =
    "the port's adapter cannot give programming pulses, so nothing was programmed; use an adapter with a "
    "programming voltage";

const ResultText *ResultTexts(std::size_t *count) {
    *count = sizeof kTexts / sizeof kTexts[0];
    return kTexts;
}

// Compares the code with each row until one fits, so with a duplicate code the earlier row would
// win. The result points to a string literal and stays valid after the call.
const char *ResultTextOf(int32_t code) {
    for (const ResultText &entry : kTexts) {
        if (entry.code == code) return entry.text;
    }
    // Gives unlisted numbers a printable text, so callers need no null check.
    return "unknown result";
}

}  // namespace ravo_tool
