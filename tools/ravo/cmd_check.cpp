// check: walks a device's file structure and reports what is damaged;
// --repair frees the pages marked used that nothing reaches.
#include <cstdio>
#include <memory>
#include <optional>

#include "commands.h"
#include "errors.h"
#include "help.h"
#include "output.h"
#include "structure_check.h"

namespace ravo_tool {

namespace {

using ravo_check::Owner;
using ravo_check::Problem;
using ravo_check::ProblemKind;
using ravo_check::Report;

std::string OwnerText(const Report &report, int owner) {
    if (owner < 0) return "";
    const Owner &o = report.owners[static_cast<std::size_t>(owner)];
    if (o.role == Owner::Role::Bitmap) return "the page bitmap";
    if (o.role == Owner::Role::Root) return "/";
    std::string text;
    for (const Owner::Name &name : o.path) text += "/" + EntryText(name.name, name.extension);
    return text;
}

const char *KindName(ProblemKind kind) {
    switch (kind) {
        case ProblemKind::DamagedPacket: return "damagedPacket";
        case ProblemKind::BadDirectory: return "badDirectory";
        case ProblemKind::DamagedBitmap: return "damagedBitmap";
        case ProblemKind::Cycle: return "cycle";
        case ProblemKind::CrossLinked: return "crossLinked";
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
}

// Why the leaked pages of a report are left as they are.
const char *WhyNotRepaired(const Report &report) {
    if (!ravo_check::WritableBitmap(report.memoryType))
        return "the used marks of an EPROM device are programmed for good";
    return "the structure is damaged beyond leaked pages, and pages it no longer reaches may still hold data";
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
                            {"leaked", found.leaked}};
        bool sound = found.sound();
        if (repair && !found.leaked.empty()) {
            if (!found.repairable()) {
                if (print) std::printf("not repaired: %s\n", WhyNotRepaired(found));
                context.document["repair"] = {{"refused", WhyNotRepaired(found)}};
            } else {
                const ravo_check::Repair done = ravo_check::RepairLeaks(session.handle(), session.state(), found);
                RequireFiles(done.failure, "freeing the leaked pages of " + RomText(rom));
                const Report after = ravo_check::CheckStructure(session.handle(), session.state());
                RequireFiles(after.failure, "checking the file structure of " + RomText(rom) + " again");
                sound = after.sound();
                if (print) {
                    std::printf("repaired: freed %s (%s)\n", CountText(done.freed, "page").c_str(),
                                CountText(done.writes, "packet write").c_str());
                }
                context.document["repair"] = {{"freed", done.freed}, {"writes", done.writes}};
                context.document["remaining"] = ProblemsJson(after);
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
    check->add_flag("--repair", *repair, "Free the pages marked used that nothing reaches (not on EPROM)");
    commands.push_back({check, true, [rom, repair] { return PrepareCheck(*rom, *repair); }});
}

}  // namespace ravo_tool
