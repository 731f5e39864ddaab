// Saving a bus description over names another user may have planted: links
// and FIFOs at every name the save may use, a stale temporary file, a failed
// write, the old file's mode and group.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "sim/bus_description.h"
#include "tests/common/temporary_directory.h"

namespace trelsim {
namespace {

std::string ReadFile(const std::string &path) {
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

class DescriptionSaveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(directory_.empty());
        description_.adapter = AdapterModel::Programmer;
    }

    std::set<std::string> Names() const {
        std::set<std::string> names;
        DIR *dir = ::opendir(directory_.c_str());
        while (dirent *entry = dir ? ::readdir(dir) : nullptr)
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.insert(entry->d_name);
        if (dir) ::closedir(dir);
        return names;
    }

    void Write(const std::string &path, const std::string &text) { std::ofstream(path) << text; }
    bool Saved(const std::string &path) { return ReadFile(path) == FormatBusDescription(description_); }

    testcommon::TemporaryDirectory temporary_{"description-save-test"};
    const std::string directory_ = temporary_.path();
    const std::string bus_ = directory_ + "/bus.json";
    BusDescription description_;
};

// A link, a FIFO or a stale file at the names a save used or might use
// beside the file is neither followed, opened nor reused; the file itself is
// replaced.
TEST_F(DescriptionSaveTest, PlantedNamesBesideTheFileAreLeftAlone) {
    const std::string victim = directory_ + "/victim";
    Write(victim, "victim");
    const std::vector<std::string> names = {bus_ + ".tmp", directory_ + "/.bus.json.tmp", bus_ + "~"};
    enum Kind { Link, Fifo, StaleFile };
    for (const Kind kind : {Link, Fifo, StaleFile}) {
        Write(bus_, "{}");
        for (const std::string &name : names) {
            ::unlink(name.c_str());
            if (kind == StaleFile) Write(name, "stale");
            const int planted = kind == Link   ? ::symlink(victim.c_str(), name.c_str())
                                : kind == Fifo ? ::mkfifo(name.c_str(), 0600)
                                               : 0;
            ASSERT_EQ(planted, 0) << name;
        }
        const std::set<std::string> before = Names();
        SaveBusDescription(description_, bus_);
        EXPECT_TRUE(Saved(bus_)) << "kind " << kind;
        EXPECT_EQ(ReadFile(victim), "victim");
        if (kind == StaleFile) {
            EXPECT_EQ(ReadFile(names[0]), "stale");
        }
        EXPECT_EQ(Names(), before) << "nothing left behind, nothing planted removed";
    }
}

// A description reached through the user's own link is saved at its target;
// the link stays.
TEST_F(DescriptionSaveTest, LinkedDescriptionIsSavedAtItsTarget) {
    const std::string target = directory_ + "/target.json";
    Write(target, "{}");
    ASSERT_EQ(::symlink("target.json", bus_.c_str()), 0);
    SaveBusDescription(description_, bus_);
    struct stat link;
    ASSERT_EQ(::lstat(bus_.c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    EXPECT_TRUE(Saved(target));
}

// What is not a regular file, and another user's link, is not replaced.
TEST_F(DescriptionSaveTest, NoRegularFileIsRefusedAndLeft) {
    ASSERT_EQ(::mkfifo(bus_.c_str(), 0600), 0);
    const std::string dangling = directory_ + "/dangling.json";
    ASSERT_EQ(::symlink("nothing-there", dangling.c_str()), 0);
    std::vector<std::pair<std::string, std::string>> cases = {{bus_, "not a regular file"},
                                                              {dangling, "a symbolic link that leads to no file"}};
    const std::string othersLink = directory_ + "/others.json";
    const std::string othersTarget = directory_ + "/others-target.json";
    Write(othersTarget, "{}");
    // Only root can give a link to another user.
    if (::geteuid() == 0 && ::symlink(othersTarget.c_str(), othersLink.c_str()) == 0 &&
        ::lchown(othersLink.c_str(), 65534, 65534) == 0)
        cases.push_back({othersLink, "a symbolic link of another user"});
    for (const auto &[path, reason] : cases) {
        try {
            SaveBusDescription(description_, path);
            ADD_FAILURE() << path << " was replaced";
        } catch (const DescriptionError &error) {
            EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << error.what();
        }
    }
    struct stat fifo;
    ASSERT_EQ(::lstat(bus_.c_str(), &fifo), 0);
    EXPECT_TRUE(S_ISFIFO(fifo.st_mode));
    EXPECT_EQ(ReadFile(othersTarget), "{}");
}

// The saved file has the old one's mode and group; a new one the mode a
// new file gets.
TEST_F(DescriptionSaveTest, ModeAndGroupAreKept) {
    Write(bus_, "{}");
    ASSERT_EQ(::chmod(bus_.c_str(), 0640), 0);
    struct stat old;
    ASSERT_EQ(::stat(bus_.c_str(), &old), 0);
    // Root can give the file a group it is not in, as another user's file has.
    const gid_t group = ::geteuid() == 0 ? 4321 : old.st_gid;
    ASSERT_EQ(::chown(bus_.c_str(), static_cast<uid_t>(-1), group), 0);
    SaveBusDescription(description_, bus_);
    struct stat saved;
    ASSERT_EQ(::stat(bus_.c_str(), &saved), 0);
    EXPECT_EQ(saved.st_mode & 07777, 0640u);
    EXPECT_EQ(saved.st_gid, group);

    const mode_t mask = ::umask(027);
    const std::string fresh = directory_ + "/fresh.json";
    SaveBusDescription(description_, fresh);
    ::umask(mask);
    ASSERT_EQ(::stat(fresh.c_str(), &saved), 0);
    EXPECT_EQ(saved.st_mode & 07777, 0640u);
}

// A write that fails says why, leaves the old file whole and nothing beside it.
TEST_F(DescriptionSaveTest, FailedWriteSaysWhyAndKeepsTheOldFile) {
    Write(bus_, "{}");
    const std::set<std::string> before = Names();
    rlimit limit;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit small{8, limit.rlim_max};
    void (*previous)(int) = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string message;
    try {
        SaveBusDescription(description_, bus_);
    } catch (const DescriptionError &error) {
        message = error.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::signal(SIGXFSZ, previous);
    EXPECT_NE(message.find(bus_ + ": cannot be written: " + std::strerror(EFBIG)), std::string::npos) << message;
    EXPECT_EQ(ReadFile(bus_), "{}");
    EXPECT_EQ(Names(), before);
}

}  // namespace
}  // namespace trelsim
