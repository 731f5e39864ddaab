#include "ravo_client/files.h"

#include <algorithm>
#include <cctype>

#include "ravo_client/errors.h"
#include "ravo_client/file_rules.h"
#include "ravo_client/program_job.h"
#include "ravo_client/session.h"

namespace ravo_client {

namespace {

constexpr int16_t kDataMemory = 0;
constexpr uint8_t kErased = 0xFF;
constexpr int16_t kProtectedFile = 1;
constexpr int16_t kFlaggedDirectory = 2;

std::string BytesText(std::size_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

// The library compares names without the case of the stored name.
bool Names(const FileEntry &entry, const Name &name, int extension) {
    if (entry.extension != extension) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (std::toupper(entry.name[i]) != name[i]) return false;
    }
    return true;
}

const FileEntry *Find(const std::vector<FileEntry> &entries, const Name &name, int extension) {
    auto found = std::find_if(entries.begin(), entries.end(),
                              [&](const FileEntry &entry) { return Names(entry, name, extension); });
    return found == entries.end() ? nullptr : &*found;
}

// An add-file grows while its entry counts no pages.
bool IsOpenAddFile(const FileEntry &entry) { return entry.extension == kAddFileExtension && entry.pageCount == 0; }

int ExtensionOf(const DevicePath &path) { return path.isDirectory() ? kDirectoryExtension : path.extension; }

}  // namespace

void CheckWrite(const DevicePath &file, std::size_t size) {
    if (file.extension == kAddFileExtension) throw ArgumentRefused(Cause::UseAppend, {{"path", file.text}});
    if (size > MaxFileBytes(file.extension)) {
        throw ArgumentRefused(Cause::FileTooLong, {{"size", std::to_string(size)},
                                                   {"most", std::to_string(MaxFileBytes(file.extension))}});
    }
}

void CheckAppend(const DevicePath &file, std::size_t size) {
    if (file.extension != kAddFileExtension) {
        throw ArgumentRefused(Cause::NotAnAddFile,
                              {{"path", file.text}, {"extension", std::to_string(kAddFileExtension)}});
    }
    if (size == 0) throw ArgumentRefused(Cause::NothingToAppend, {{"path", file.text}});
    if (size > kMaxFileBytes) {
        throw ArgumentRefused(Cause::FileTooLong,
                              {{"size", std::to_string(size)}, {"most", std::to_string(kMaxFileBytes)}});
    }
}

void CheckRename(const DevicePath &file, const DevicePath &newName) {
    for (const int kept : {kAddFileExtension, kCounterFileExtension}) {
        if ((file.extension == kept) != (newName.extension == kept)) {
            const Cause cause = kept == kAddFileExtension ? Cause::AddFileKeepsExtension
                                                          : Cause::CounterFileKeepsExtension;
            throw ArgumentRefused(cause, {{"extension", std::to_string(kept)}});
        }
    }
}

void CheckAttributePath(const DevicePath &path) {
    if (path.isRoot) throw ArgumentRefused(Cause::RootHasNoAttribute, {});
}

void CheckDirectoryChange(const DevicePath &directory, bool make) {
    if (directory.isRoot) throw ArgumentRefused(make ? Cause::RootAlwaysExists : Cause::RootNotRemoved, {});
}

template <typename Body>
auto FileStructure::explained(Body body) -> decltype(body()) {
    try {
        return body();
    } catch (OperationFailed &failure) {
        session_.explain(failure);
        throw;
    }
}

int FileStructure::enter(const Rom &rom, const std::vector<Name> &directories, const std::string &text) {
    session_.makeCurrent(rom);
    const int memoryType = session_.familyProperties().memoryType;
    session_.changeDirectory(directories, text);
    return memoryType;
}

template <typename Body>
void FileStructure::change(const Rom &rom, const DevicePath &path, const std::string &what, Body body) {
    explained([&] {
        ChangeScope scope(session_, rom, enter(rom, path.directories, path.text));
        body();
        scope.commit(what);
    });
}

std::optional<std::size_t> FileStructure::sizeOf(ListingEntry &listed) {
    if (listed.isDirectory()) return std::nullopt;
    try {
        const FileContent content =
            ReadFileContent(session_, NameOf(listed.entry), listed.entry.extension, IsOpenAddFile(listed.entry),
                            listed.path);
        listed.size = content.bytes.size();
        if (listed.entry.extension == kCounterFileExtension) listed.counter = content.counter;
    } catch (const OperationFailed &) {
        // A file that does not read keeps no size; a device that is gone fails the listing.
        if (!session_.currentAnswers()) throw;
    }
    return listed.size;
}

DirectoryListing FileStructure::list(const Rom &rom, const DevicePath &directory) {
    return explained([&] {
        session_.makeCurrent(rom);
        DirectoryListing listing;
        listing.path = directory.text;
        for (const FileEntry &entry :
             ListDirectory(session_, directory.components(), directory.text, &listing.bitmap)) {
            listing.entries.push_back({entry, JoinPath(directory.text, EntryText(entry)), std::nullopt, std::nullopt});
        }
        const auto files = std::count_if(listing.entries.begin(), listing.entries.end(),
                                         [](const ListingEntry &listed) { return !listed.isDirectory(); });
        ProgressStep step(session_.progress(), "listing " + directory.text, static_cast<long>(files), "file");
        long done = 0;
        for (ListingEntry &listed : listing.entries) {
            if (listed.isDirectory()) continue;
            sizeOf(listed);
            step.advance(++done);
        }
        return listing;
    });
}

std::optional<ListingEntry> FileStructure::find(const Rom &rom, const DevicePath &path) {
    if (path.isRoot) {
        ListingEntry root;
        root.entry.extension = kDirectoryExtension;
        root.path = "/";
        return root;
    }
    return explained([&]() -> std::optional<ListingEntry> {
        session_.makeCurrent(rom);
        const std::vector<FileEntry> entries = ListDirectory(session_, path.directories, path.parentText());
        const FileEntry *found = Find(entries, path.name, ExtensionOf(path));
        if (!found) return std::nullopt;
        ListingEntry listed{*found, path.text, std::nullopt, std::nullopt};
        sizeOf(listed);
        return listed;
    });
}

FileContent FileStructure::read(const Rom &rom, const DevicePath &file) {
    return explained([&] {
        session_.makeCurrent(rom);
        const std::vector<FileEntry> entries = ListDirectory(session_, file.directories, file.parentText());
        const FileEntry *found = Find(entries, file.name, file.extension);
        const bool open = found && IsOpenAddFile(*found);
        // One call reads the whole file: the step says how much it reads.
        const int pages = found ? found->pageCount : 0;
        ProgressStep step(session_.progress(), "reading " + file.text +
                                                   (pages > 0 ? " (" + std::to_string(pages) + (pages == 1 ? " page)" : " pages)") : ""));
        return ReadFileContent(session_, file.name, file.extension, open, file.text);
    });
}

void FileStructure::write(const Rom &rom, const DevicePath &file, const std::vector<uint8_t> &data, WriteMode mode) {
    CheckWrite(file, data.size());
    explained([&] {
        const int memoryType = enter(rom, file.directories, file.text);
        std::vector<FileEntry> entries;
        if (mode == WriteMode::Replace) entries = ListDirectory(session_, file.directories, file.parentText());
        const FileEntry *old = Find(entries, file.name, file.extension);
        ChangeScope scope(session_, rom, memoryType);
        {
            ProgressStep step(session_.progress(), "writing " + BytesText(data.size()) + " to " + file.text);
            if (old) {
                replace(file, entries, *old, data, scope.usesJob());
            } else {
                WriteNewFile(session_, file.name, file.extension, data, file.text);
            }
        }
        scope.commit(file.text);
    });
}

// The new contents under a temporary name, then the old file removed, then
// the temporary name changed: a cut leaves the old file, or both, or the new
// contents under the temporary name. In a program job nothing is
// programmed before all three are done.
void FileStructure::replace(const DevicePath &file, const std::vector<FileEntry> &entries, const FileEntry &old,
                            const std::vector<uint8_t> &data, bool usesJob) {
    const std::string what = "replacing " + file.text;
    if (old.attribute == kProtectedFile) throw OperationFailed(what, RAVO_E_PROTECTED, Layer::Files);
    const std::optional<Name> temporary = ChooseTemporaryName(entries, file.extension);
    if (!temporary) throw OperationFailed::Refusal(what, Cause::NoTemporaryName, {{"directory", file.parentText()}});
    const std::string temporaryText = JoinPath(file.parentText(), EntryText(*temporary, file.extension));
    // Until the old entry is removed, a failure leaves the old file alone.
    WriteNewFile(session_, *temporary, file.extension, data, temporaryText);
    FileEntry named = MakeEntry(file.name, file.extension);
    const int32_t removed = RavoDeleteFile(session_.handle(), session_.state(), &named);
    if (removed != RAVO_OK) {
        if (!usesJob) {
            FileEntry written = MakeEntry(*temporary, file.extension);
            RavoDeleteFile(session_.handle(), session_.state(), &written);
        }
        RequireFiles(removed, "removing the old " + file.text, 1);
    }
    try {
        RenameFile(session_, *temporary, file.extension, file.name, file.extension, temporaryText, file.text);
    } catch (OperationFailed &failure) {
        if (!usesJob) failure.explain(Cause::ReplacedUnderTemporaryName, {{"path", file.text}, {"temporary", temporaryText}});
        throw;
    }
}

void FileStructure::append(const Rom &rom, const DevicePath &file, const std::vector<uint8_t> &data) {
    CheckAppend(file, data.size());
    explained([&] {
        ChangeScope scope(session_, rom, enter(rom, file.directories, file.text));
        const Programming needs = AppendToAddFile(session_, file.name, data, file.text);
        scope.commit(file.text, needs);
    });
}

void FileStructure::completeAppend(const Rom &rom, const DevicePath &file, const std::vector<uint8_t> &intended) {
    CheckAppend(file, intended.size());
    explained([&] {
        const int memoryType = enter(rom, file.directories, file.text);
        const std::vector<FileEntry> entries = ListDirectory(session_, file.directories, file.parentText());
        const FileEntry *existing = Find(entries, file.name, file.extension);
        std::vector<uint8_t> onDevice;
        if (existing) {
            onDevice = ReadFileContent(session_, file.name, file.extension, IsOpenAddFile(*existing), file.text).bytes;
        }
        const std::optional<std::size_t> from = ResumeFrom(onDevice, intended);
        if (!from) throw OperationFailed::Refusal("completing the append to " + file.text, Cause::AddFileDiffers);
        const std::vector<uint8_t> rest(intended.begin() + static_cast<std::ptrdiff_t>(*from), intended.end());
        if (rest.empty()) return;
        ChangeScope scope(session_, rom, memoryType);
        Programming needs = Programming::BytesOnly;
        if (existing) {
            WriteIntoAddFile(session_, file.name, *from, rest, file.text);
        } else {
            needs = AppendToAddFile(session_, file.name, rest, file.text);
        }
        scope.commit(file.text, needs);
    });
}

void FileStructure::terminate(const Rom &rom, const DevicePath &file) {
    CheckAppend(file, 1);
    change(rom, file, file.text, [&] {
        FileEntry entry = MakeEntry(file.name, file.extension);
        Require(RavoTerminateAddFile(session_.handle(), session_.state(), &entry), "terminating " + file.text, 1,
                Layer::Job);
    });
}

DevicePath FileStructure::rename(const Rom &rom, const DevicePath &file, const DevicePath &newName) {
    CheckRename(file, newName);
    const DevicePath renamed = Renamed(file, newName);
    change(rom, file, file.text, [&] {
        RenameFile(session_, file.name, file.extension, newName.name, newName.extension, file.text, renamed.text);
    });
    return renamed;
}

void FileStructure::remove(const Rom &rom, const DevicePath &file) {
    change(rom, file, file.text, [&] {
        FileEntry entry = MakeEntry(file.name, file.extension);
        RequireFiles(RavoDeleteFile(session_.handle(), session_.state(), &entry), "removing " + file.text, 1);
    });
}

void FileStructure::makeDirectory(const Rom &rom, const DevicePath &directory) {
    CheckDirectoryChange(directory, true);
    change(rom, directory, directory.text, [&] {
        Name name = directory.name;
        RequireFiles(RavoDirectoryMR(session_.handle(), session_.state(), 0, name.data()),
                     "making directory " + directory.text, 1);
    });
}

void FileStructure::removeDirectory(const Rom &rom, const DevicePath &directory) {
    CheckDirectoryChange(directory, false);
    change(rom, directory, directory.text, [&] {
        Name name = directory.name;
        RequireFiles(RavoDirectoryMR(session_.handle(), session_.state(), 1, name.data()),
                     "removing directory " + directory.text, 1);
    });
}

void FileStructure::setAttribute(const Rom &rom, const DevicePath &path, bool set) {
    CheckAttributePath(path);
    const int16_t attribute = set ? (path.isDirectory() ? kFlaggedDirectory : kProtectedFile) : int16_t{0};
    const std::string what = (set ? "setting the attribute of " : "clearing the attribute of ") + path.text;
    change(rom, path, path.text, [&] {
        FileEntry entry = MakeEntry(path.name, ExtensionOf(path));
        RequireFiles(RavoAttribute(session_.handle(), session_.state(), attribute, &entry), what, 1);
    });
}

std::optional<int> FileStructure::freePages(const Rom &rom) {
    session_.makeCurrent(rom);
    const RavoFamilySpec family = session_.familySpec();
    if (!HoldsFileStructure(family.memoryType)) return std::nullopt;
    std::array<uint8_t, 32> bitmap{};
    try {
        ListDirectory(session_, {}, "/", &bitmap);
    } catch (const OperationFailed &) {
        return std::nullopt;
    }
    return FreePagesOf(bitmap, family.pageCount);
}

bool FileStructure::pageErased(int page) {
    uint8_t buffer[64] = {0};
    const int32_t count =
        RavoExtendedReadPage(session_.handle(), session_.state(), static_cast<int16_t>(page), buffer, kDataMemory);
    if (count <= 0) return false;
    // After the bytes the page read stores the page a redirection names, or 0.
    return std::all_of(buffer, buffer + count, [](uint8_t byte) { return byte == kErased; }) && buffer[count] == 0;
}

FormatReport FileStructure::format(const Rom &rom, const std::function<bool(const FormatPlan &)> &confirm) {
    return explained([&] {
        const std::string what = "formatting " + RomText(rom);
        session_.makeCurrent(rom);
        const RavoFamilySpec family = session_.familySpec();
        FormatPlan plan;
        plan.eprom = IsEpromMemory(family.memoryType);
        // Programmed pages stay used; the new root takes a free page, or
        // page 0 itself while it is still erased.
        const bool rootMoves = plan.eprom && !pageErased(0);
        if (!plan.eprom && !confirm(plan)) throw OperationFailed::Refusal(what, Cause::FormatNotConfirmed);
        ChangeScope scope(session_, rom, family.memoryType);
        {
            ProgressStep step(session_.progress(), what);
            RequireFiles(RavoFormat(session_.handle(), session_.state()), what, 1);
        }
        if (plan.eprom) {
            std::array<uint8_t, 32> bitmap{};
            ListDirectory(session_, {}, "/", &bitmap);
            plan.pagesLeft = FreePagesOf(bitmap, family.pageCount) - (rootMoves ? 1 : 0);
            if (!confirm(plan)) throw OperationFailed::Refusal(what, Cause::FormatNotConfirmed);
        }
        scope.commit("the empty file structure");
        FormatReport report;
        report.eprom = plan.eprom;
        report.pagesLeft = freePages(rom).value_or(-1);
        return report;
    });
}

}  // namespace ravo_client
