/*
 * Mounts NetworkFolderFs, a FUSE file system, at a NETWORK folder and checks it through plain
 * POSIX calls. Its root lists the share names that a NetworkFolderFiles gives and takes no
 * changes, and paths below a share name go to that share's calls. LocalShareFiles answers those
 * calls from local folders, counts them, and can make one call fail with an errno or make a share
 * wait. The fixture mounts over three shares in SetUp, and each test works through the mount path,
 * then checks the local folders, the call counts and the handles still open. Later tests unmount
 * and mount again, also over a stale mount and over another file system.
 */
#include "NetworkFolderFs.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "LocalShareFiles.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Names = std::set<std::string>;

// The names in a folder (without "." and ".."), and the errno of listing it.
Names ListNames(const std::string& path, int* error = nullptr) {
    Names names;
    int failed = 0;
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) {
        failed = errno;
    } else {
        // readdir returns null both at the end and on an error, so errno is cleared first and read
        // after the loop to tell the two apart; a listing that fails midway yields the names seen
        // so far plus its errno.
        errno = 0;
        while (dirent* entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                names.insert(entry->d_name);
            }
        }
        failed = errno;
        ::closedir(dir);
    }
    // The errno is optional; callers that only want the names pass nothing.
    if (error != nullptr) {
        *error = failed;
    }
    return names;
}

// 0, or the errno of a call that answered -1.
int ErrnoOf(int result) {
    // Must run right after the call, before anything else can overwrite errno.
    return result < 0 ? errno : 0;
}

// Returns 0 or an errno. A short write counts as EIO, and a failing close is reported when the
// write itself succeeded, so an error that arrives only at close is not lost.
int WriteFile(const std::string& path, const std::string& bytes, int flags = O_CREAT | O_WRONLY | O_TRUNC) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) {
        return errno;
    }
    ssize_t put = ::write(fd, bytes.data(), bytes.size());
    int error = put < 0 ? errno : (size_t(put) == bytes.size() ? 0 : EIO);
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    return error;
}

// Returns the content, or the failure as "(strerror text)", so a test compares one string either
// way.
std::string ReadFile(const std::string& path) {
    std::string bytes;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return "(" + std::string(std::strerror(errno)) + ")";
    }
    char buffer[65536];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
        bytes.append(buffer, size_t(got));
    }
    ::close(fd);
    // A read error after some data returns only the error text and drops the bytes read so far;
    // the midway-failure test relies on that.
    return got < 0 ? "(" + std::string(std::strerror(errno)) + ")" : bytes;
}

bool IsMountPoint(const QString& path) {
    QFile mounts("/proc/self/mountinfo");
    // Looks for the encoded path with a space on each side, the way the mount point field appears
    // in mountinfo.
    return mounts.open(QIODevice::ReadOnly) && mounts.readAll().contains(" " + QFile::encodeName(path) + " ");
}

// Waits up to two seconds for `done`.
bool Eventually(const std::function<bool()>& done) {
    // Checks every 10 ms, and once more after the deadline, so a condition met during the last
    // sleep still counts.
    for (auto until = Clock::now() + 2s; Clock::now() < until; std::this_thread::sleep_for(10ms)) {
        if (done()) {
            return true;
        }
    }
    return done();
}

// Three shares over local folders (docs, media, slow), the NETWORK folder mounted over them.
class NetworkFolderFsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Without read-write access to /dev/fuse the tests are skipped rather than failed.
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            GTEST_SKIP() << "no usable /dev/fuse (" << std::strerror(errno) << "): the NETWORK folder cannot mount";
        }
        for (const char* name : {"Docs", "Media", "Slow"}) {
            // Share "Docs" is served from folder "docs" under dir_, so At("Docs/a") and
            // Local("docs/a") name the same file.
            QString folder = dir_.filePath(QString(name).toLower());
            ASSERT_TRUE(QDir().mkpath(folder));
            files_.AddShare(name, folder);
        }
        MountAgain();
    }

    void MountAgain() {
        QString why;
        // Mount fills why on failure, and the text is printed with the failed assertion.
        ASSERT_TRUE(fs_.Mount(mount_, files_, why)) << why.toStdString();
    }
    // A path in the NETWORK folder, and the same file in the share's local folder.
    std::string At(const std::string& path) const { return QFile::encodeName(mount_).toStdString() + "/" + path; }
    std::string Local(const std::string& path) const {
        return QFile::encodeName(dir_.path()).toStdString() + "/" + path;
    }

    QTemporaryDir dir_;
    // mount_ is built from dir_, so dir_ must be declared before it.
    QString mount_ = dir_.filePath("run/corvinet/NETWORK");
    LocalShareFiles files_;
    NetworkFolderFs fs_;  // last: unmounted before the shares go
};

// The root's listing follows FolderNames on each call, so a share added or removed shows up
// without mounting again. Changes at the root are refused with EACCES, and a rename between two
// shares gives EXDEV; afterwards the root and the share's file are as they were.
TEST_F(NetworkFolderFsTest, TheRootListsTheFolderSharesAndTakesNoChanges) {
    EXPECT_EQ(ListNames(At("")), (Names{"Docs", "Media", "Slow"}));
    files_.AddShare("New share", dir_.filePath("media"));
    EXPECT_EQ(ListNames(At("")), (Names{"Docs", "Media", "New share", "Slow"}));
    EXPECT_EQ(ListNames(At("New share")), Names{});
    files_.RemoveShare("New share");
    EXPECT_EQ(ListNames(At("")), (Names{"Docs", "Media", "Slow"}));

    struct stat info = {};
    ASSERT_EQ(ErrnoOf(::stat(At("Docs").c_str(), &info)), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The share folders at the root belong to the calling user.
    EXPECT_EQ(info.st_uid, getuid());
    EXPECT_EQ(ErrnoOf(::stat(At("Nothing").c_str(), &info)), ENOENT);

    ASSERT_EQ(WriteFile(Local("docs/a"), "a"), 0);
    struct Change {
        const char* what;
        std::function<int()> call;
        int error;
    };
    const Change changes[] = {
        {"create a file", [&] { return WriteFile(At("file"), "x"); }, EACCES},
        {"make a folder", [&] { return ErrnoOf(::mkdir(At("folder").c_str(), 0755)); }, EACCES},
        {"remove a share", [&] { return ErrnoOf(::rmdir(At("Docs").c_str())); }, EACCES},
        {"rename a share", [&] { return ErrnoOf(::rename(At("Docs").c_str(), At("Docs2").c_str())); }, EACCES},
        {"move a file to the root", [&] { return ErrnoOf(::rename(At("Docs/a").c_str(), At("a").c_str())); }, EACCES},
        {"move a file to another share", [&] { return ErrnoOf(::rename(At("Docs/a").c_str(), At("Media/a").c_str())); },
         EXDEV},
    };
    for (const Change& change : changes) {
        EXPECT_EQ(change.call(), change.error) << change.what;
    }
    EXPECT_EQ(ListNames(At("")), (Names{"Docs", "Media", "Slow"}));
    EXPECT_EQ(ReadFile(Local("docs/a")), "a");
}

TEST_F(NetworkFolderFsTest, FileWorkReachesTheShare) {
    // Create, write, read back.
    ASSERT_EQ(WriteFile(At("Docs/note.txt"), "hello network", O_CREAT | O_EXCL | O_WRONLY), 0);
    EXPECT_EQ(ReadFile(Local("docs/note.txt")), "hello network");
    EXPECT_EQ(ReadFile(At("Docs/note.txt")), "hello network");
    // O_EXCL on an existing file must give EEXIST from the share.
    EXPECT_EQ(WriteFile(At("Docs/note.txt"), "again", O_CREAT | O_EXCL | O_WRONLY), EEXIST);

    // Larger than the kernel's requests and the share's 1000-byte answers, in one write.
    std::string big(300001, '\0');
    // The pattern i * 7 % 251 repeats every 251 bytes, out of step with the 1000-byte answers, so
    // a piece written or read at the wrong offset shows up in the comparison.
    for (size_t i = 0; i < big.size(); ++i) {
        big[i] = char(i * 7 % 251);
    }
    ASSERT_EQ(WriteFile(At("Media/big.bin"), big), 0);
    EXPECT_TRUE(ReadFile(Local("media/big.bin")) == big);
    EXPECT_TRUE(ReadFile(At("Media/big.bin")) == big);
    struct stat info = {};
    ASSERT_EQ(ErrnoOf(::stat(At("Media/big.bin").c_str(), &info)), 0);
    EXPECT_EQ(info.st_size, off_t(big.size()));
    EXPECT_TRUE(S_ISREG(info.st_mode));

    // Replace the content, then cut it.
    ASSERT_EQ(WriteFile(At("Docs/note.txt"), "x", O_WRONLY | O_TRUNC), 0);
    EXPECT_EQ(ReadFile(Local("docs/note.txt")), "x");
    ASSERT_EQ(ErrnoOf(::truncate(At("Docs/note.txt").c_str(), 3)), 0);
    // Truncating to 3 bytes extends "x" with two zero bytes.
    EXPECT_EQ(ReadFile(At("Docs/note.txt")), std::string("x\0\0", 3));

    // Rename inside the share.
    ASSERT_EQ(ErrnoOf(::rename(At("Docs/note.txt").c_str(), At("Docs/renamed.txt").c_str())), 0);
    EXPECT_EQ(ListNames(At("Docs")), Names{"renamed.txt"});
    EXPECT_EQ(ListNames(Local("docs")), Names{"renamed.txt"});

    // Folders: made, filled, not removable while full (the share's own error), emptied, removed.
    ASSERT_EQ(ErrnoOf(::mkdir(At("Docs/sub").c_str(), 0755)), 0);
    ASSERT_EQ(WriteFile(At("Docs/sub/inner"), "in"), 0);
    EXPECT_EQ(ListNames(At("Docs/sub")), Names{"inner"});
    // ENOTEMPTY comes from the local rmdir and passes through unchanged.
    EXPECT_EQ(ErrnoOf(::rmdir(At("Docs/sub").c_str())), ENOTEMPTY);
    ASSERT_EQ(ErrnoOf(::rename(At("Docs/sub/inner").c_str(), At("Docs/inner").c_str())), 0);
    EXPECT_EQ(ErrnoOf(::rmdir(At("Docs/sub").c_str())), 0);
    EXPECT_FALSE(QFile::exists(dir_.filePath("docs/sub")));

    // Delete.
    EXPECT_EQ(ErrnoOf(::unlink(At("Docs/renamed.txt").c_str())), 0);
    EXPECT_EQ(ErrnoOf(::unlink(At("Docs/inner").c_str())), 0);
    EXPECT_EQ(ErrnoOf(::unlink(At("Media/big.bin").c_str())), 0);
    EXPECT_EQ(ErrnoOf(::stat(At("Docs/renamed.txt").c_str(), &info)), ENOENT);
    EXPECT_EQ(ListNames(Local("docs")), Names{});
    // Every file the folder opened is closed on its share again (the kernel's release
    // comes after close returns).
    EXPECT_TRUE(Eventually([&] { return files_.OpenNow() == 0; })) << files_.OpenNow() << " still open";
}

// A listing hands the kernel every entry's attributes, so looking at each entry right
// after listing a folder (ls -l, a file manager) asks the share again for hardly any of
// them: a folder of thousands would otherwise cost a server round trip per entry. The
// kernel keeps those attributes for a second; a few may run out on a loaded machine.
TEST_F(NetworkFolderFsTest, LookingAtTheEntriesOfAListingAsksTheShareNoMore) {
    // Each entry holds i % 50 bytes, so entry37 and entry87 must both show a size of 37.
    constexpr int kEntries = 1000;
    ASSERT_TRUE(QDir().mkpath(dir_.filePath("docs/many")));
    for (int i = 0; i < kEntries; ++i) {
        ASSERT_EQ(WriteFile(Local("docs/many/entry" + std::to_string(i)), std::string(size_t(i % 50), 'x')), 0);
    }
    // Counts only the Stat calls made after the files were written locally.
    const int before = files_.Calls("Stat");
    std::vector<std::string> names;
    DIR* dir = ::opendir(At("Docs/many").c_str());
    ASSERT_NE(dir, nullptr);
    while (dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names.push_back(entry->d_name);
        }
    }
    ::closedir(dir);
    ASSERT_EQ(names.size(), size_t(kEntries));
    for (const std::string& name : names) {
        struct stat info = {};
        ASSERT_EQ(ErrnoOf(::lstat(At("Docs/many/" + name).c_str(), &info)), 0) << name;
        // substr(5) strips "entry" to get i back from the name.
        EXPECT_EQ(info.st_size, std::stoi(name.substr(5)) % 50) << name;
        EXPECT_TRUE(S_ISREG(info.st_mode)) << name;
        EXPECT_EQ(info.st_uid, getuid()) << name;
    }
    // The limit of 100 Stat calls for 1000 entries leaves room for attributes that expire on a
    // loaded machine.
    EXPECT_LT(files_.Calls("Stat") - before, kEntries / 10);
}

// Each case writes a file named after the call, makes only that call fail on Docs, runs one POSIX
// operation that reaches it, clears the failure, and checks that the local file still holds
// "content".
TEST_F(NetworkFolderFsTest, TheSharesErrorsArriveAsTheirErrno) {
    ASSERT_TRUE(QDir().mkpath(dir_.filePath("docs/dir")));
    struct Case {
        const char* call;  // the share's call that fails
        int error;
        std::function<int(const std::string& file)> use;  // on its own file, so no cache answers for it
    };
    const Case cases[] = {
        {"Stat", EACCES,
         [&](const std::string& file) {
             struct stat info;
             return ErrnoOf(::stat(At("Docs/" + file).c_str(), &info));
         }},
        {"List", ETIMEDOUT,
         [&](const std::string&) {
             int error = 0;
             ListNames(At("Docs/dir"), &error);
             return error;
         }},
        {"Open", EIO, [&](const std::string& file) { return ErrnoOf(::open(At("Docs/" + file).c_str(), O_RDONLY)); }},
        {"Create", ENOSPC, [&](const std::string& file) { return WriteFile(At("Docs/new-" + file), "x"); }},
        {"Read", EIO,
         [&](const std::string& file) {
             int fd = ::open(At("Docs/" + file).c_str(), O_RDONLY);
             char byte;
             // Only Read fails here, so the open must succeed; if it does not, the -1 never equals
             // an errno and the case fails.
             int error = fd < 0 ? -1 : ErrnoOf(int(::read(fd, &byte, 1)));
             ::close(fd);
             return error;
         }},
        {"Write", ENOSPC, [&](const std::string& file) { return WriteFile(At("Docs/" + file), "more", O_WRONLY); }},
        {"Truncate", EPERM,
         [&](const std::string& file) { return ErrnoOf(::truncate(At("Docs/" + file).c_str(), 1)); }},
        {"MakeFolder", EROFS,
         [&](const std::string& file) { return ErrnoOf(::mkdir(At("Docs/d-" + file).c_str(), 0755)); }},
        {"RemoveFolder", EBUSY, [&](const std::string&) { return ErrnoOf(::rmdir(At("Docs/dir").c_str())); }},
        {"Remove", EACCES, [&](const std::string& file) { return ErrnoOf(::unlink(At("Docs/" + file).c_str())); }},
        {"Rename", EACCES,
         [&](const std::string& file) {
             return ErrnoOf(::rename(At("Docs/" + file).c_str(), At("Docs/moved-" + file).c_str()));
         }},
    };
    for (const Case& c : cases) {
        std::string file = std::string("file-") + c.call;
        ASSERT_EQ(WriteFile(Local("docs/" + file), "content"), 0);
        files_.Fail("Docs", c.call, c.error);
        EXPECT_EQ(c.use(file), c.error) << c.call << " should fail with " << std::strerror(c.error);
        files_.Fail("Docs", c.call, 0);
        EXPECT_EQ(ReadFile(Local("docs/" + file)), "content") << c.call;
    }
    // Calls that failed must not leave handles open on the share, e.g. in the Read and Write cases
    // the file is closed after the error.
    EXPECT_TRUE(Eventually([&] { return files_.OpenNow() == 0; })) << files_.OpenNow() << " still open";
}

TEST_F(NetworkFolderFsTest, AReadThatFailsMidwayFailsInsteadOfEndingTheFileEarly) {
    ASSERT_EQ(WriteFile(Local("docs/file"), std::string(5000, 'x')), 0);
    // The share's reads answer at most 1000 bytes, so the first read returns bytes 0 to 999, and
    // the next one, at offset 1000, gets EIO; ReadFile must then see the error, not a file 1000
    // bytes long.
    files_.FailReadsFrom("Docs", 1000, EIO);
    EXPECT_EQ(ReadFile(At("Docs/file")), "(" + std::string(std::strerror(EIO)) + ")");
    struct stat info = {};
    // Stat is not affected by the read failure, so the size stays 5000.
    ASSERT_EQ(ErrnoOf(::stat(At("Docs/file").c_str(), &info)), 0);
    EXPECT_EQ(info.st_size, 5000);
}

TEST_F(NetworkFolderFsTest, AShareThatStopsAnsweringHoldsOnlyItsOwnCallers) {
    ASSERT_EQ(WriteFile(Local("slow/file"), "late"), 0);
    ASSERT_EQ(WriteFile(Local("docs/file"), "now"), 0);
    // Every call to Slow now sleeps three seconds before it answers.
    files_.Delay("Slow", 3s);
    Clock::duration slowTook{};
    std::thread slow([&] {
        auto start = Clock::now();
        struct stat info = {};
        EXPECT_EQ(ErrnoOf(::stat(At("Slow/file").c_str(), &info)), 0);
        EXPECT_EQ(info.st_size, 4);
        slowTook = Clock::now() - start;
    });
    // Waits until the slow stat is really held inside the share, so the checks below run while it
    // waits.
    ASSERT_TRUE(Eventually([&] { return files_.Waiting() > 0; }));

    // Listing the root, the attributes of the Slow folder itself, a read in Docs and a listing of
    // Media must all finish within one second, so none of them waits behind the held call.
    auto start = Clock::now();
    EXPECT_EQ(ListNames(At("")), (Names{"Docs", "Media", "Slow"}));
    struct stat info = {};
    EXPECT_EQ(ErrnoOf(::stat(At("Slow").c_str(), &info)), 0);
    EXPECT_EQ(ReadFile(At("Docs/file")), "now");
    EXPECT_EQ(ListNames(At("Media")), Names{});
    EXPECT_LT(Clock::now() - start, 1s);

    slow.join();
    // Confirms the slow call really sat through the delay rather than being answered from a cache.
    EXPECT_GE(slowTook, 3s);
}

TEST_F(NetworkFolderFsTest, UnmountEndsSoonWithAFileStillOpen) {
    ASSERT_EQ(WriteFile(Local("docs/file"), "content"), 0);
    int fd = ::open(At("Docs/file").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The file system opened the file on its share, so one handle is counted there.
    ASSERT_EQ(files_.OpenNow(), 1);

    auto start = Clock::now();
    fs_.Unmount();
    // Unmount must not wait for the open descriptor to be closed.
    EXPECT_LT(Clock::now() - start, 3s);
    EXPECT_FALSE(IsMountPoint(mount_));
    // The file goes with the folder: closed on its share, failing for the caller.
    EXPECT_EQ(files_.OpenNow(), 0);
    char byte;
    // Reading through the descriptor after the unmount fails with ENOTCONN.
    EXPECT_EQ(ErrnoOf(int(::read(fd, &byte, 1))), ENOTCONN);
    ::close(fd);

    // The same folder can be mounted again and serves the shares as before.
    MountAgain();
    EXPECT_EQ(ReadFile(At("Docs/file")), "content");
}

TEST_F(NetworkFolderFsTest, MountsAndUnmountsAgainAndAgain) {
    // Six rounds, half of them listing the root and half unmounting right after the mount.
    for (int round = 0; round < 6; ++round) {
        fs_.Unmount();
        EXPECT_FALSE(IsMountPoint(mount_)) << round;
        MountAgain();
        EXPECT_TRUE(IsMountPoint(mount_)) << round;
        // Every other round unmounts before the kernel's first request is answered.
        if (round % 2 == 0) {
            EXPECT_EQ(ListNames(At("")), (Names{"Docs", "Media", "Slow"})) << round;
        }
    }
    QString why;
    // After the loop the folder is still mounted, so another Mount must fail and give a reason.
    EXPECT_FALSE(fs_.Mount(mount_, files_, why));
    EXPECT_FALSE(why.isEmpty());
}

// What a daemon that died leaves behind: a corvinet mount whose device nobody reads.
TEST_F(NetworkFolderFsTest, AStaleMountIsDetachedAtTheNextMount) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "making a stale mount by hand needs root";
    }
    fs_.Unmount();
    int device = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    ASSERT_GE(device, 0);
    // The device descriptor is handed to the kernel in the options; closing it right after leaves
    // a mount that no process serves.
    std::string options = "fd=" + std::to_string(device) + ",rootmode=40000,user_id=0,group_id=0";
    ASSERT_EQ(ErrnoOf(::mount("corvinet", QFile::encodeName(mount_).constData(), "fuse.corvinet", MS_NOSUID | MS_NODEV,
                              options.c_str())),
              0);
    ::close(device);
    struct stat info;
    // Such a mount answers calls with ENOTCONN.
    ASSERT_EQ(ErrnoOf(::stat(At("").c_str(), &info)), ENOTCONN);

    // Mount must detach the stale mount at mount_ and mount again, after which the shares list as
    // usual.
    MountAgain();
    EXPECT_EQ(ListNames(At("")), (Names{"Docs", "Media", "Slow"}));
    fs_.Unmount();
    EXPECT_FALSE(IsMountPoint(mount_));
}

TEST_F(NetworkFolderFsTest, AnotherFileSystemAtThePathIsNeverDetached) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    fs_.Unmount();
    // A tmpfs at mount_ puts a mount point of another type there.
    ASSERT_EQ(ErrnoOf(::mount("other", QFile::encodeName(mount_).constData(), "tmpfs", 0, "size=64k")), 0);
    QString why;
    // Mount must refuse, give a reason naming tmpfs, and leave that file system mounted; the test
    // then unmounts it itself.
    EXPECT_FALSE(fs_.Mount(mount_, files_, why));
    EXPECT_TRUE(why.contains("tmpfs")) << why.toStdString();
    EXPECT_TRUE(IsMountPoint(mount_));
    EXPECT_EQ(ErrnoOf(::umount(QFile::encodeName(mount_).constData())), 0);
}

}  // namespace
