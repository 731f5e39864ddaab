// The Python package's vocabulary and records, written from the client's
// rules and the public header: the Python copy answers what the C++ answers
// because it is printed from it.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "python_text.h"
#include "ravo_client/file_rules.h"
#include "ravo_client/generated_files.h"
#include "ravo_client/pages.h"
#include "ravo_client/result_texts.h"
#include "ravo_client/vocabulary.h"
#include "ravoapi.h"

namespace ravo_client {

namespace {

std::string Number(long long value) { return std::to_string(value); }

// The memory types for which the rule holds, as a Python frozenset.
std::string TypesWhere(bool (*rule)(int)) {
    std::string text = "frozenset({";
    bool first = true;
    for (int type = kNoMemory; type <= kHighestMemoryType; ++type) {
        if (!rule(type)) continue;
        text += (first ? "" : ", ") + Number(type);
        first = false;
    }
    return text + "})";
}

std::string Bytes(const Name &name) {
    std::string text = "b\"";
    for (uint8_t byte : name) text += static_cast<char>(byte);
    return text + "\"";
}

// One field of a record: its name, its ctypes type, where it lies.
struct Field {
    const char *name;
    std::string ctype;
    std::size_t offset;
    std::size_t size;
};

struct Record {
    const char *name;
    const char *doc;
    std::size_t size;
    std::vector<Field> fields;
};

std::string Array(const char *element, std::size_t count) {
    return std::string(element) + " * " + std::to_string(count);
}

#define RAVO_FIELD(record, field, ctype) Field{#field, ctype, offsetof(record, field), sizeof(record::field)}

std::vector<Record> Records() {
    return {
        {"FileEntry", "The 40-byte record of the file operations.", sizeof(FileEntry),
         {RAVO_FIELD(FileEntry, name, Array("ctypes.c_uint8", 4)), RAVO_FIELD(FileEntry, extension, "ctypes.c_uint8"),
          RAVO_FIELD(FileEntry, startPage, "ctypes.c_uint8"), RAVO_FIELD(FileEntry, pageCount, "ctypes.c_uint8"),
          RAVO_FIELD(FileEntry, attribute, "ctypes.c_uint8"),
          RAVO_FIELD(FileEntry, bitmap, Array("ctypes.c_uint8", 32))}},
        {"DirectoryPath", "A directory path for RavoChangeDirectory.", sizeof(DirectoryPath),
         {RAVO_FIELD(DirectoryPath, count, "ctypes.c_uint8"), RAVO_FIELD(DirectoryPath, origin, "ctypes.c_uint8"),
          RAVO_FIELD(DirectoryPath, names, Array("(ctypes.c_uint8 * 4)", 255))}},
        {"FamilyProperties", "Family properties filled by GetFamilySpec.", sizeof(RavoFamilyProperties),
         {RAVO_FIELD(RavoFamilyProperties, unused, "ctypes.c_uint8"),
          RAVO_FIELD(RavoFamilyProperties, maxPage, "ctypes.c_uint8"),
          RAVO_FIELD(RavoFamilyProperties, memoryType, "ctypes.c_uint8"),
          RAVO_FIELD(RavoFamilyProperties, bitmapPage, "ctypes.c_uint8"),
          RAVO_FIELD(RavoFamilyProperties, maxStatusPage, "ctypes.c_uint8"),
          RAVO_FIELD(RavoFamilyProperties, overdriveCapable, "ctypes.c_uint8")}},
        {"FamilySpec", "Family description filled by RavoGetFamilySpec.", sizeof(RavoFamilySpec),
         {RAVO_FIELD(RavoFamilySpec, pageCount, "ctypes.c_uint16"),
          RAVO_FIELD(RavoFamilySpec, pageLength, "ctypes.c_uint16"),
          RAVO_FIELD(RavoFamilySpec, statusPageCount, "ctypes.c_uint16"),
          RAVO_FIELD(RavoFamilySpec, statusPageLength, "ctypes.c_uint16"),
          RAVO_FIELD(RavoFamilySpec, overdriveCapable, "ctypes.c_uint16"),
          RAVO_FIELD(RavoFamilySpec, memoryType, "ctypes.c_uint16"),
          RAVO_FIELD(RavoFamilySpec, reserved, Array("ctypes.c_uint8", 52)),
          RAVO_FIELD(RavoFamilySpec, description, Array("ctypes.c_char", 50))}},
        {"AdapterRecord", "Adapter identification filled by RavoGetAdapterSpec.", sizeof(RavoAdapterRecord),
         {RAVO_FIELD(RavoAdapterRecord, zero, "ctypes.c_uint16"), RAVO_FIELD(RavoAdapterRecord, kind, "ctypes.c_uint16"),
          RAVO_FIELD(RavoAdapterRecord, variant, "ctypes.c_uint16"),
          RAVO_FIELD(RavoAdapterRecord, abilities, "ctypes.c_uint16"),
          RAVO_FIELD(RavoAdapterRecord, lineRate, "ctypes.c_uint32"),
          RAVO_FIELD(RavoAdapterRecord, reserved, Array("ctypes.c_uint8", 52)),
          RAVO_FIELD(RavoAdapterRecord, text, Array("ctypes.c_char", 28))}},
    };
}

#undef RAVO_FIELD

// The fields follow each other without a gap and fill the record: a field
// the header gained, lost or moved makes the list wrong, and writing stops.
std::string RecordClass(const Record &record) {
    std::string text = "\n\nclass " + std::string(record.name) + "(ctypes.Structure):\n    \"\"\"" + record.doc +
                       "\"\"\"\n\n    _fields_ = [\n";
    std::size_t next = 0;
    for (const Field &field : record.fields) {
        if (field.offset != next) throw std::logic_error(std::string(record.name) + "." + field.name + " moved");
        next = field.offset + field.size;
        text += "        (\"" + std::string(field.name) + "\", " + field.ctype + "),\n";
    }
    if (next != record.size) throw std::logic_error(std::string(record.name) + " has fields the list lacks");
    return text + "    ]\n";
}

}  // namespace

std::string PythonVocabularyModule() {
    std::string text =
        "\"\"\"What the package knows of devices and their file structure, generated from the\n"
        "client's rules (client/vocabulary.cpp, client/file_rules.cpp) by\n"
        "\"cmake --build build --target result-texts\".\"\"\"\n\n"
        "from typing import Dict, FrozenSet, Tuple\n\n"
        "# Memory types, and the groups they fall in.\n"
        "HIGHEST_MEMORY_TYPE = " + Number(kHighestMemoryType) + "\n"
        "HOLDS_FILE_STRUCTURE: FrozenSet[int] = " + TypesWhere(HoldsFileStructure) + "\n"
        "WRITABLE_MEMORY: FrozenSet[int] = " + TypesWhere(IsWritableMemory) + "\n"
        "EPROM_MEMORY: FrozenSet[int] = " + TypesWhere(IsEpromMemory) + "\n"
        "PAGE_COUNTERS: FrozenSet[int] = " + TypesWhere(HasPageCounters) + "\n"
        "# Read with the plain memory read command, which streams from the address on.\n"
        "STREAMED_MEMORY: FrozenSet[int] = " + TypesWhere(ReadsAsStream) + "\n"
        "ONE_ADDRESS_BYTE_MEMORY = " + Number(kEepromOnePage) + "\n"
        "MEMORY_TYPE_TEXTS: Dict[int, str] = {\n";
    for (int type = kNoMemory; type <= kHighestMemoryType; ++type) {
        text += "    " + Number(type) + ": " + PythonString(MemoryTypeText(type)) + ",\n";
    }
    text += "}\n\n# Extensions and the kinds of entry.\n"
            "HIGHEST_ORDINARY_EXTENSION = " + Number(kHighestOrdinaryExtension) + "\n"
            "ADD_FILE_EXTENSION = " + Number(kAddFileExtension) + "\n"
            "COUNTER_FILE_EXTENSION = " + Number(kCounterFileExtension) + "\n"
            "HIGHEST_FILE_EXTENSION = " + Number(kHighestFileExtension) + "\n"
            "DIRECTORY_EXTENSION = " + Number(kDirectoryExtension) + "\n"
            "FILE_KIND = " + PythonString(KindText(EntryKind::File)) + "\n"
            "KIND_TEXTS: Dict[int, str] = {\n";
    for (const int extension : {kAddFileExtension, kCounterFileExtension, kDirectoryExtension}) {
        text += "    " + Number(extension) + ": " + PythonString(KindText(KindOf(extension))) + ",\n";
    }
    text += "}\n\n# Pages and the largest file.\n"
            "PAGE_BYTES = " + Number(kPageBytes) + "\n"
            "PAGE_CONTENT_BYTES = " + Number(kPageContentBytes) + "\n"
            "MOST_PAGES = " + Number(kMostPages) + "\n"
            "MAX_FILE_BYTES = " + Number(kMaxFileBytes) + "\n"
            "COUNTER_FILE_BYTES = " + Number(kCounterFileBytes) + "\n\n"
            "# Names.\n"
            "NAME_LENGTH = " + Number(kNameLength) + "\n"
            "NAME_SYMBOLS = " + PythonString(kNameSymbols) + "\n"
            "# Names for the new contents of a replaced file, in the order they are tried.\n"
            "TEMPORARY_NAMES: Tuple[bytes, ...] = (\n";
    for (const Name &name : TemporaryNames()) text += "    " + Bytes(name) + ",\n";
    text += ")\n\n# Ports and their types.\n"
            "HIGHEST_PORT = " + Number(kHighestPort) + "\n"
            "HIGHEST_PORT_TYPE = " + Number(kHighestPortType) + "\n"
            "PORT_TYPE_SERIAL = " + Number(kPortTypeSerial) + "\n"
            "PORT_TYPE_FAST = " + Number(kPortTypeFast) + "\n"
            "DRIVER_NAMES: Dict[int, str] = {\n";
    for (const int type : {kPortTypeSerial, kPortTypeFast}) {
        text += "    " + Number(type) + ": " + PythonString(DriverNameOf(type)) + ",\n";
    }
    return text + "}\n";
}

std::string PythonRecordsModule() {
    std::string text =
        "\"\"\"The records and constants of ravoapi.h as ctypes structures, generated from the\n"
        "header by \"cmake --build build --target result-texts\".\"\"\"\n\n"
        "import ctypes\n\n"
        "STATE_SIZE = " + Number(RAVO_STATE_SIZE) + "  # RAVO_STATE_SIZE: the header and the port records\n"
        "STATE_SIZE_WITH_JOBS = " + Number(RAVO_STATE_SIZE_WITH_JOBS) + "  # RAVO_STATE_SIZE_WITH_JOBS: and the job area\n"
        "MAX_DEPTH = " + Number(RAVO_MAX_DEPTH) + "  # RAVO_MAX_DEPTH\n"
        "PORT_TYPE_SERIAL = " + Number(RAVO_PORT_TYPE_SERIAL) + "  # RAVO_PORT_TYPE_SERIAL\n\n"
        "# The result codes.\n";
    std::size_t count = 0;
    const ResultText *codes = ResultTexts(&count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = codes[i].name;
        if (name.rfind("RAVO_", 0) == 0) text += name.substr(5) + " = " + Number(codes[i].code) + "\n";
    }
    std::string sizes;
    for (const Record &record : Records()) {
        text += RecordClass(record);
        sizes += "assert ctypes.sizeof(" + std::string(record.name) + ") == " + Number(static_cast<long long>(record.size)) +
                 "\n";
    }
    return text + "\n\n" + sizes;
}

}  // namespace ravo_client
