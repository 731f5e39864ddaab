// The mount against the client's shared case files: it takes and refuses
// the paths of the table as its canonical column says (the one form the
// mount takes), and answers each kind of failure, of the codes and of the
// causes the table lists, with the errno the table gives that kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "fs_error.h"
#include "mount_names.h"
#include "ravo_client/errors.h"
#include "ravo_client/result_texts.h"
#include "tests/support/case_file.h"

namespace {

using namespace ravo_client;
using ravo_mount::ErrnoOf;
using ravo_mount::NameUse;

NameUse UseOf(const std::string &as) {
    if (as == "file") return NameUse::File;
    if (as == "directory") return NameUse::Directory;
    if (as == "name") return NameUse::NewName;
    return NameUse::Any;
}

Cause CauseNamed(const std::string &name) {
    std::size_t count = 0;
    const CauseEntry *causes = CauseEntries(&count);
    const CauseEntry *entry = std::find_if(causes, causes + count, [&](const CauseEntry &e) { return name == e.name; });
    EXPECT_NE(entry, causes + count) << name;
    return entry == causes + count ? Cause::NoSuchDevice : entry->cause;
}

Layer LayerNamed(const std::string &name) {
    for (Layer layer : {Layer::Session, Layer::Network, Layer::Files, Layer::Job}) {
        if (name == LayerName(layer)) return layer;
    }
    return Layer::Any;
}

// The errno's name, "ENOENT"; "0" for none.
std::string ErrnoName(int error) { return error == 0 ? "0" : strerrorname_np(error); }

TEST(MountNames, TakeAndRefuseTheTablesPathsInTheCanonicalForm) {
    const nlohmann::json paths = clienttest::CaseFile("paths.json");
    const nlohmann::json kinds = clienttest::CaseFile("categories.json");
    for (const auto &c : paths["cases"]) {
        const std::string path = c["path"], as = c["as"], expected = c["canonical"];
        SCOPED_TRACE(as + " '" + path + "'");
        DevicePath parsed;
        const int error = ravo_mount::ParseMountEntry(path, UseOf(as), &parsed);
        const bool taken = expected.find_first_of("/.") != std::string::npos;
        if (taken) {
            EXPECT_EQ(error, 0);
            EXPECT_EQ(parsed.text, expected);
        } else {
            const std::string kind = CategoryName(CategoryOf(CauseNamed(expected)));
            EXPECT_EQ(ErrnoName(error), kinds["errno"][kind].get<std::string>()) << expected;
        }
    }
}

TEST(MountErrors, EachKindOfFailureHasTheTablesErrno) {
    const nlohmann::json kinds = clienttest::CaseFile("categories.json");
    for (const auto &[kind, error] : kinds["errno"].items()) {
        bool named = false;
        for (int value = static_cast<int>(Category::None); value <= static_cast<int>(Category::Other); ++value) {
            const auto category = static_cast<Category>(value);
            if (kind != CategoryName(category)) continue;
            named = true;
            EXPECT_EQ(ErrnoName(ErrnoOf(category)), error.get<std::string>()) << kind;
        }
        EXPECT_TRUE(named) << kind << " is no kind of the client";
    }
    for (const auto &c : kinds["codes"]) {
        const std::string kind = c["kind"];
        const int error = ErrnoOf(CategoryOf(c["code"].get<int32_t>(), LayerNamed(c["layer"])));
        EXPECT_EQ(ErrnoName(error), kind == "none" ? "0" : kinds["errno"][kind].get<std::string>())
            << c["code"] << " in " << c["layer"];
    }
    for (const auto &c : kinds["causes"]) {
        const std::string kind = c["kind"];
        if (kind == "none") continue;  // the cause tells more of a failure of another kind
        EXPECT_EQ(ErrnoName(ErrnoOf(CategoryOf(CauseNamed(c["cause"])))), kinds["errno"][kind].get<std::string>())
            << c["cause"];
    }
}

// Every kind of failure the client has is in the table, so that none is
// answered with an errno the table does not show.
TEST(MountErrors, TheTableNamesEveryKind) {
    const nlohmann::json kinds = clienttest::CaseFile("categories.json");
    for (int value = static_cast<int>(Category::None) + 1; value <= static_cast<int>(Category::Other); ++value) {
        EXPECT_TRUE(kinds["errno"].contains(CategoryName(static_cast<Category>(value))))
            << CategoryName(static_cast<Category>(value));
    }
}

}  // namespace
