// check: walks a device's file structure and reports what is damaged and,
// on EPROM, the pages spent by removals; --repair frees the pages marked used
// that nothing reaches (not on EPROM) and takes out, through a program job,
// the copy of an entry listed twice that a cut move was taking out.
#include <cstdio>
#include <memory>
#include <optional>

#include "commands.h"
#include "errors.h"
#include "help.h"
#include "output.h"
#include "client.h"
#include "structure_check.h"

namespace ravo_tool {

namespace {

using ravo_check::Owner;
using ravo_check::Problem;
using ravo_check::ProblemKind;
using ravo_check::Report;

// A name the library refuses, byte by byte: printable characters but the
// space and the backslash as they are, every other byte as \xNN, so that a
// blank name or one of 0 bytes shows.
std::string EscapedName(const std::array<uint8_t, 4> &name) {
    std::string text;
    for (const uint8_t byte : name) {
        if (byte > ' ' && byte < 0x7F && byte != '\\') {
            text += static_cast<char>(byte);
        } else {
            text += "\\x" + HexByte(byte);
        }
    }
    return text;
}

std::string OwnerText(const Report &report, int owner) {
    if (owner < 0) return "";
    const Owner &o = report.owners[static_cast<std::size_t>(owner)];
    if (o.role == Owner::Role::Bitmap) return "the page bitmap";
    if (o.role == Owner::Role::Root) return "/";
    std::string text;
    for (const Owner::Name &name : o.path) {
        if (ravo_check::AllowedName(name.name)) {
            text += "/" + EntryText(name.name, name.extension);
            continue;
        }
        text += "/" + EscapedName(name.name);
        if (name.extension != kDirectoryExtension) text += "." + std::to_string(name.extension);
    }
    return text;
}

std::string DuplicateText(const Report &report, const Problem &problem) {
    std::string text = "listed twice: " + OwnerText(report, problem.otherOwner) + " starts here too; ";
    if (problem.copy < 0) return text + "which entry a move cut short was taking out cannot be told, both stay";
    text += "a move cut short was taking out " + OwnerText(report, problem.copy);
    return text + (problem.copyRemovable ? " (--repair takes it out)"
                                         : " (the library cannot take it out: a directory that holds entries, "
                                           "or a name it refuses or that both entries share)");
}

const char *KindName(ProblemKind kind) {
    switch (kind) {
        case ProblemKind::DamagedPacket: return "damagedPacket";
        case ProblemKind::BadDirectory: return "badDirectory";
        case ProblemKind::DamagedBitmap: return "damagedBitmap";
        case ProblemKind::Cycle: return "cycle";
        case ProblemKind::CrossLinked: return "crossLinked";
        case ProblemKind::Duplicate: return "duplicate";
        case ProblemKind::BadName: return "badName";
        case ProblemKind::PastMemory: return "pastMemory";
        case ProblemKind::PageCountDiffers: return "pageCountDiffers";
        case ProblemKind::MarkedFree: return "markedFree";
        case ProblemKind::Leaked: return "leaked";
    }
    return "?";
}

std::string ProblemText(const Report &report, const Problem &problem) {
    switch (problem.kind) {
        case ProblemKind::DamagedPacket: return "the packet does not read (check code, length or layout wrong)";
        case ProblemKind::BadDirectory: return "not a directory packet (header or length wrong)";
        case ProblemKind::DamagedBitmap: return "the page bitmap does not read or has the wrong shape";
        case ProblemKind::Cycle: return "the chain comes back to a page it holds already";
        case ProblemKind::CrossLinked: return "cross-linked: " + OwnerText(report, problem.otherOwner) + " holds it too";
        case ProblemKind::Duplicate: return DuplicateText(report, problem);
        case ProblemKind::BadName: return "a name the library refuses (blank, or a byte no name holds)";
        case ProblemKind::PastMemory: return "a link names a page the device does not have";
        case ProblemKind::PageCountDiffers:
            return "the entry counts " + std::to_string(problem.expected) + " pages, its chain holds " +
                   std::to_string(problem.found);
        case ProblemKind::MarkedFree: return "in use but free in the page bitmap: a write may take it";
        case ProblemKind::Leaked: return "marked used, nothing reaches it";
    }
    return "?";
}

// "3-7, 9, 12-13"
std::string PageRanges(const std::vector<int> &pages) {
    std::string text;
    // Each pass takes one run of consecutive numbers: i is its start, j moves to its end, and the
    // next pass starts at j + 1. For 3,4,5,6,7,9 the first pass ends with j at 4 and writes "3-7";
    // the second has i and j at 5 and writes ", 9". The pages must be in ascending order for
    // neighbours to join, and an empty list gives an empty string.
    for (std::size_t i = 0; i < pages.size();) {
        std::size_t j = i;
        while (j + 1 < pages.size() && pages[j + 1] == pages[j] + 1) ++j;
        if (!text.empty()) text += ", ";
        text += std::to_string(pages[i]);
        if (j > i) text += "-" + std::to_string(pages[j]);
        i = j + 1;
    }
    return text;
}

nlohmann::json ProblemsJson(const Report &report) {
    nlohmann::json list = nlohmann::json::array();
    for (const Problem &problem : report.problems) {
        nlohmann::json item = {{"kind", KindName(problem.kind)}, {"page", problem.page}};
        if (problem.owner >= 0) item["owner"] = OwnerText(report, problem.owner);
        if (problem.otherOwner >= 0) item["otherOwner"] = OwnerText(report, problem.otherOwner);
        if (problem.kind == ProblemKind::PageCountDiffers) {
            item["entryPages"] = problem.expected;
            item["chainPages"] = problem.found;
        }
        if (problem.kind == ProblemKind::Duplicate && problem.copy >= 0) {
            item["copy"] = OwnerText(report, problem.copy);
            item["copyRemovable"] = problem.copyRemovable;
        }
        if (problem.erased) item["erased"] = true;
        list.push_back(item);
    }
    return list;
}


void PrintReport(const Rom &rom, const Report &report) {
    std::printf("%s: %s, %s; %d of %d pages marked used\n", RomText(rom).c_str(),
                CountText(report.directories, "directory", "directories").c_str(),
                CountText(report.files, "file").c_str(), report.pagesInUse, report.pages);
    for (const Problem &problem : report.problems) {
        if (problem.kind == ProblemKind::Leaked) continue;
        const std::string owner = OwnerText(report, problem.owner);
        std::printf("page %d%s: %s\n", problem.page, owner.empty() ? "" : (" (" + owner + ")").c_str(),
                    ProblemText(report, problem).c_str());
    }
    if (!report.leaked.empty()) {
        std::printf("leaked: %s marked used that nothing reaches: %s\n",
                    CountText(static_cast<long>(report.leaked.size()), "page").c_str(),
                    PageRanges(report.leaked).c_str());
    }
    std::vector<int> erased;
    for (const Problem &problem : report.problems)
        if (problem.erased) erased.push_back(problem.page);
    if (!erased.empty()) {
        std::printf("  erased: %s; an add-file page written with erased bytes alone looks the same, "
                    "the check cannot tell them apart\n",
                    PageRanges(erased).c_str());
    }
    if (!report.spent.empty()) {
        std::printf("spent: %s that removals, replacements and cut program jobs left used (EPROM pages "
                    "are not freed): %s\n",
                    CountText(static_cast<long>(report.spent.size()), "page").c_str(),
                    PageRanges(report.spent).c_str());
    }
}

bool HasDuplicates(const Report &report) {
    for (const Problem &problem : report.problems)
        if (problem.kind == ProblemKind::Duplicate) return true;
    return false;
}

// Why the leaked pages and duplicates of a report are left as they are.
const char *WhyNotRepaired(const Report &report) {
    if (!report.leaked.empty() && !ravo_check::WritableBitmap(report.memoryType))
        return "the used marks of an EPROM device are programmed for good";
    if (report.leaked.empty() && HasDuplicates(report))
        return "the device does not tell which entry of those listed twice a move was taking out, or the "
               "library cannot take it out";
    return "the structure is damaged beyond leaked pages, and pages it no longer reaches may still hold data";
}

// Frees the leaked pages; the check afterwards.
Report FreeLeaks(Context &context, const Rom &rom, const Report &found) {
    Session &session = *context.session;
    const ravo_check::Repair done = ravo_check::RepairLeaks(session.handle(), session.state(), found);
    RequireFiles(done.failure, "freeing the leaked pages of " + RomText(rom));
    if (!context.options.json) {
        std::printf("repaired: freed %s (%s)\n", CountText(done.freed, "page").c_str(),
                    CountText(done.writes, "packet write").c_str());
    }
    context.document["repair"] = {{"freed", done.freed}, {"writes", done.writes}};
    return ravo_check::CheckStructure(session.handle(), session.state());
}

// Takes out the copies of entries listed twice in one program job, as every
// change of an EPROM device goes; the check afterwards.
Report RemoveCopies(Context &context, const Rom &rom, const Report &found) {
    Session &session = *context.session;
    ChangeScope scope(session, rom, found.memoryType);
    const ravo_check::CopyRemoval done = ravo_check::RemoveDuplicateCopies(session.handle(), session.state(), found);
    RequireFiles(done.failure, "taking out the copies of entries listed twice on " + RomText(rom));
    scope.commit("the removal of entries listed twice");
    if (!context.options.json) std::printf("repaired: took out %s\n", CountText(done.removed, "copy", "copies").c_str());
    context.document["repair"] = {{"removed", done.removed}};
    return ravo_check::CheckStructure(session.handle(), session.state());
}

Runner PrepareCheck(const std::string &romArgument, bool repair) {
    std::string pattern = ParseRomPattern(romArgument);
    return [pattern, repair](Context &context) {
        Session &session = *context.session;
        const Rom rom = session.select(pattern);
        const Report found = ravo_check::CheckStructure(session.handle(), session.state());
        RequireFiles(found.failure, "checking the file structure of " + RomText(rom));
        const bool print = !context.options.json;
        if (print) PrintReport(rom, found);
        context.document = {{"rom", RomText(rom)},         {"pages", found.pages},
                            {"pagesInUse", found.pagesInUse}, {"directories", found.directories},
                            {"files", found.files},        {"problems", ProblemsJson(found)},
                            {"leaked", found.leaked},      {"spent", found.spent}};
        bool sound = found.sound();
        if (repair && (!found.leaked.empty() || HasDuplicates(found))) {
            std::optional<Report> after;
            if (found.duplicatesRemovable()) {
                after = RemoveCopies(context, rom, found);
            } else if (found.repairable()) {
                after = FreeLeaks(context, rom, found);
            } else {
                if (print) std::printf("not repaired: %s\n", WhyNotRepaired(found));
                context.document["repair"] = {{"refused", WhyNotRepaired(found)}};
            }
            if (after) {
                RequireFiles(after->failure, "checking the file structure of " + RomText(rom) + " again");
                sound = after->sound();
                context.document["remaining"] = ProblemsJson(*after);
            }
        }
        if (print) std::printf("%s\n", sound ? "sound" : "problems remain");
        context.document["sound"] = sound;
        if (!sound) context.exitStatus = kExitProblemsRemain;
    };
}

}  // namespace

void AddCheckCommand(CLI::App &app, const GlobalOptions &, std::vector<Command> &commands) {
    auto rom = std::make_shared<std::string>();
    auto repair = std::make_shared<bool>(false);
    CLI::App *check = app.add_subcommand(
        "check", "Check a device's file structure (exit status 3 when problems remain); --repair frees leaked pages");
    check->add_option("ROM", *rom, kRomHelp)->required();
    check->add_flag("--repair", *repair,
                    "Free the pages marked used that nothing reaches (not on EPROM); on EPROM take out the copy "
                    "of an entry listed twice that a cut move was taking out");
    commands.push_back({check, true, [rom, repair] { return PrepareCheck(*rom, *repair); }});
}

}  // namespace ravo_tool
