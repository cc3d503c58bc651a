/*
 * Runs SshDeviceLink against `ssh` and `ssh-keyscan` shell scripts put first on PATH in a
 * temporary folder, so every program the link starts writes its arguments to files that the tests
 * read back. SetUp writes the scripts and the package, and TearDown restores PATH. Each test sets
 * control files in the folder before it builds a link and calls Start, ScanHostKeys,
 * TrustHostKeys, Detect, Install or Cancel. The folder is the state the scripts and the tests
 * share: records such as "calls" append across links, so looping tests delete them before each
 * case. WaitForDevice polls State from the test thread until the link leaves Waiting.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <functional>
#include <thread>

#include "SshDeviceLink.h"

namespace {

// The handheld's host keys as ssh-keyscan prints them for port 2222, and their fingerprints
// as `ssh-keygen -lf` prints them.
const QByteArray kDeviceKeys =
    "[handheld.lab]:2222 ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIE9YdajjSP1eqGPPJww2iIkB4CK1eGzV6qv1uklPZXHE\n"
    "[handheld.lab]:2222 ecdsa-sha2-nistp256 "
    "AAAAE2VjZHNhLXNoYTItbmlzdHAyNTYAAAAIbmlzdHAyNTYAAABBBJmlHsqPrBdP4tT7y7cFapdTo6oheQTUu6hmX8lUB7Z8p1KSy07loaKrYUMF"
    "E5iopiG+tGpl4EI+Dm/HbJlP4Mo=\n";
// In the same order as kDeviceKeys, ED25519 first; the trust test compares this against real
// `ssh-keygen -lf` output of the stored file, so these lines must change together with the key
// lines.
const QString kDeviceFingerprints =
    "256 SHA256:QjB6zOjkj/EX38B3/sCNmRp7VIfCWKOvUyetO1nzmTA [handheld.lab]:2222 (ED25519)\n"
    "256 SHA256:l9ivEgS/r7U3Nd8/F+sD3CeuZljQ86FzL55Pil9zuyE [handheld.lab]:2222 (ECDSA)";
// indexOf finds the first newline and +1 keeps it, so this is the whole ED25519 line with its end.
const QByteArray kEd25519Line = kDeviceKeys.left(kDeviceKeys.indexOf('\n') + 1);
// Everything after the first line: the ECDSA line with its newline.
const QByteArray kEcdsaLine = kDeviceKeys.mid(kEd25519Line.size());
// The same two lines the ssh script prints itself when "hostkey" is set; cases that answer from
// the "stderr" file use this copy.
const QByteArray kUnknownHostKey =
    "No ED25519 host key is known for [handheld.lab]:2222 and you have requested strict checking.\n"
    "Host key verification failed.\n";

// A missing file and an empty one both give an empty array, so an untouched absent known-hosts
// file reads as "".
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An `ssh` and an `ssh-keyscan` first on PATH. ssh records each call's arguments (one per
// line, a blank line after each call) in "calls"; when "hostkey" holds the device's key
// lines, a call whose known-hosts file holds none of them ends as ssh's strict checking
// ends it. Then, with a "device" folder, the remote command runs here, that folder first
// on PATH (the device's sudo and apt-get); else ssh answers from files: "exit" its exit
// status, "stderr" what it says, "copy" what the copy command prints (the temporary path).
// ssh-keyscan records its arguments in "keyscan.calls" and prints "keyscan". With a file
// "hang", either program writes its process id to "hung.pid" and never ends by itself, as
// against a device that stopped answering.
class FakeSsh : public ::testing::Test {
  protected:
    // A failed ASSERT here leaves only SetUp, and GoogleTest then skips the test body.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Arguments are recorded before the hang check, so a hung call still shows in "calls". kh
        // strips `UserKnownHostsFile="` and the closing quote, so it finds the file only if the
        // path arrives quoted. The loop leaves `command` as the last argument. grep -xF -f matches
        // whole lines only; a missing file makes grep fail, which counts as unknown. Standard
        // input is read to its end before the answer. A missing "exit" file gives status 0.
        WriteProgram("ssh",
                     "#!/bin/sh\n"
                     "d=$(dirname \"$0\")\n"
                     "for a; do printf '%s\\n' \"$a\"; done >>\"$d/calls\"; echo >>\"$d/calls\"\n"
                     "if [ -e \"$d/hang\" ]; then echo $$ >\"$d/hung.pid\"; exec sleep 600; fi\n"
                     "kh=\n"
                     "for a; do\n"
                     "  case \"$a\" in UserKnownHostsFile=*) kh=${a#UserKnownHostsFile=\\\"}; kh=${kh%\\\"};; esac\n"
                     "  command=$a\n"
                     "done\n"
                     "if [ -e \"$d/hostkey\" ] && ! grep -qxF -f \"$d/hostkey\" \"$kh\" 2>/dev/null; then\n"
                     "  cat >/dev/null\n"
                     "  printf '%s\\n' 'No ED25519 host key is known for [handheld.lab]:2222 and you have "
                     "requested strict checking.' 'Host key verification failed.' >&2\n"
                     "  exit 255\n"
                     "fi\n"
                     "if [ -d \"$d/device\" ]; then PATH=\"$d/device:$PATH\" exec sh -c \"$command\"; fi\n"
                     "cat >/dev/null\n"
                     "case \"$command\" in *mktemp*) cat \"$d/copy\";; esac\n"
                     "cat \"$d/stderr\" >&2 2>/dev/null\n"
                     "exit $(cat \"$d/exit\" 2>/dev/null || echo 0)\n");
        // "$*" joins the arguments with single spaces, one line per call; a missing "keyscan" file
        // prints nothing.
        WriteProgram("ssh-keyscan",
                     "#!/bin/sh\n"
                     "d=$(dirname \"$0\")\n"
                     "echo \"$*\" >>\"$d/keyscan.calls\"\n"
                     "if [ -e \"$d/hang\" ]; then echo $$ >\"$d/hung.pid\"; exec sleep 600; fi\n"
                     "cat \"$d/keyscan\" 2>/dev/null\n");
        // Only the ar archive header, enough for Install to have a file to copy.
        Write("package.deb", "!<arch>\n");
        // Prepending shadows only ssh and ssh-keyscan; ssh-keygen, sh and the rest still come from
        // the saved PATH.
        savedPath = qgetenv("PATH");
        qputenv("PATH", dir.path().toUtf8() + ":" + savedPath);
    }
    // Runs even after a failed assertion in the body, so one test's PATH never leaks into the
    // next.
    void TearDown() override { qputenv("PATH", savedPath); }
    // WriteOnly truncates, so writing "" empties a file rather than removing it; "hang" only needs
    // to exist.
    void Write(const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Owner read, write and execute, so the scripts can run as programs found on PATH.
    void WriteProgram(const QString& name, const QByteArray& script) {
        Write(name, script);
        QFile(dir.filePath(name)).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QByteArray Read(const QString& name) const { return ReadFile(dir.filePath(name)); }
    // A recorded text, as GoogleTest shows it readably.
    std::string Text(const QString& name) const { return Read(name).toStdString(); }
    // Each ssh call ends in a blank line, so "a\nb\n\nc\n\n" splits into "a\nb" and "c" (the empty
    // tail is skipped), giving [[a,b],[c]].
    QList<QStringList> Calls() const {
        QList<QStringList> calls;
        for (const QString& call : QString::fromUtf8(Read("calls")).split("\n\n", Qt::SkipEmptyParts)) {
            calls.append(call.split('\n'));
        }
        return calls;
    }
    // Polls every 20 ms for at most 5 s and returns Waiting if the link is still undecided, so a
    // stuck link fails the expectation rather than hanging the test.
    static Connection WaitForDevice(SshDeviceLink& link) {
        const QDeadlineTimer deadline(5000);
        Connection state = link.State();
        while (state == Connection::Waiting && !deadline.hasExpired()) {
            QThread::msleep(20);
            state = link.State();
        }
        return state;
    }
    // A new link's first answer.
    Connection Reach(const QString& knownHosts) const {
        // A separate link, so probing does not touch the link under test; Abandoned stands for a
        // Start that refused.
        SshDeviceLink link(address, knownHosts);
        return link.Start() ? WaitForDevice(link) : Connection::Abandoned;
    }

    // Removed with its contents when the fixture ends; it holds scripts, control files and
    // records.
    QTemporaryDir dir;
    QByteArray savedPath;
    // Port 2222 puts known-hosts names in the bracketed "[handheld.lab]:2222" form that the key
    // lines use.
    const DeviceAddress address{.host = "handheld.lab", .user = "corvuser", .port = 2222};
};

TEST_F(FakeSsh, TheClientsAnswerDecidesTheConnectionState) {
    struct Case {
        const char* what;
        QByteArray exit;
        QByteArray said;
        QByteArray known;  // the known-hosts file before
        Connection state;
    };
    // The device's ECDSA key under another name, so the file is not empty yet holds nothing for
    // this device, which is still first contact.
    const QByteArray otherDevice = "[other.lab]:2222 " + kEcdsaLine.mid(kEcdsaLine.indexOf(' ') + 1);
    const Case cases[] = {
        {"reached", "0", "", "", Connection::Connected},
        {"first contact", "255", kUnknownHostKey, "", Connection::UnknownHostKey},
        {"first contact, other devices known", "255", kUnknownHostKey, otherDevice, Connection::UnknownHostKey},
        // Known by its ECDSA key, the device shows only an ED25519 one: no first contact.
        {"known by a key of another type", "255", kUnknownHostKey, kEcdsaLine, Connection::Failed},
        {"changed host key", "255",
         "@@@ WARNING: REMOTE HOST IDENTIFICATION HAS CHANGED! @@@\nHost key for [handheld.lab]:2222 has changed and "
         "you have requested strict checking.\nHost key verification failed.\n",
         kEd25519Line, Connection::Failed},
        {"key not accepted", "255", "corvuser@handheld.lab: Permission denied (publickey).\n", "", Connection::Failed},
        {"the remote `true` failed", "1", "", "", Connection::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removed per case so Calls().value(0) is this link's first ssh call.
        QFile::remove(dir.filePath("calls"));
        Write("exit", c.exit);
        Write("stderr", c.said);
        Write("known_hosts", c.known);
        // The extra arguments are expected ahead of the link's own options.
        SshDeviceLink link(address, dir.filePath("known_hosts"), {"-F", "/lab/ssh_config"});
        ASSERT_TRUE(link.ClientPresent());
        ASSERT_TRUE(link.Start());
        EXPECT_EQ(WaitForDevice(link), c.state);
        // Read again after WaitForDevice, so a final state must not drift back to Waiting.
        EXPECT_EQ(link.State(), c.state) << "a final state stays";
        // No hostkey file is set here, so the script never reads or writes known_hosts; any change
        // would come from the link.
        EXPECT_EQ(Text("known_hosts"), c.known.toStdString()) << "ssh's answer alone trusts nothing";
        // "--" comes before the host so the host cannot be read as an option, and the remote
        // command `true` is last, which is the argument the script takes as `command`.
        EXPECT_EQ(Calls().value(0), (QStringList{"-F",  "/lab/ssh_config",
                                                 "-o",  "BatchMode=yes",
                                                 "-o",  "ConnectTimeout=3",
                                                 "-o",  "StrictHostKeyChecking=yes",
                                                 "-o",  "UserKnownHostsFile=\"" + dir.filePath("known_hosts") + "\"",
                                                 "-o",  "ServerAliveInterval=5",
                                                 "-o",  "ServerAliveCountMax=3",
                                                 "-p",  "2222",
                                                 "-l",  "corvuser",
                                                 "--",  "handheld.lab",
                                                 "true"}));
    }
}

TEST_F(FakeSsh, OnFirstContactTheScannedKeysAreShownAndStoredOnlyWhenTrusted) {
    // With "hostkey" set, ssh fails strictly until known_hosts holds at least one of these two
    // lines.
    Write("hostkey", kDeviceKeys);
    Write("keyscan", kDeviceKeys);
    // Makes only "home", so trusting has to create ".ssh" itself; its permissions are checked
    // below.
    ASSERT_TRUE(QDir(dir.path()).mkdir("home"));
    const QString knownHosts = dir.filePath("home/.ssh/known_hosts");

    SshDeviceLink link(address, knownHosts);
    ASSERT_TRUE(link.Start());
    ASSERT_EQ(WaitForDevice(link), Connection::UnknownHostKey);
    const std::optional<HostKeys> keys = link.ScanHostKeys();
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->fingerprints.toStdString(), kDeviceFingerprints.toStdString());
    EXPECT_EQ(keys->lines.toStdString(), kDeviceKeys.toStdString());
    EXPECT_EQ(Text("keyscan.calls"), "-p 2222 -t ed25519,ecdsa,rsa -- handheld.lab\n");
    // Until the user says Yes (a No ends here), nothing is trusted.
    EXPECT_FALSE(QFileInfo::exists(knownHosts));
    // A fresh link still meets an unknown key, because scanning wrote nothing.
    EXPECT_EQ(Reach(knownHosts), Connection::UnknownHostKey);

    // Connected rather than Waiting: the link probes once more after storing the keys, the third
    // recorded call.
    EXPECT_EQ(link.TrustHostKeys(*keys), Connection::Connected);
    EXPECT_EQ(ReadFile(knownHosts).toStdString(), kDeviceKeys.toStdString());
    QProcess keygen;
    keygen.start("ssh-keygen", {"-lf", knownHosts});
    ASSERT_TRUE(keygen.waitForFinished());
    EXPECT_EQ(keygen.readAllStandardOutput().trimmed().toStdString(), kDeviceFingerprints.toStdString())
        << "the stored keys are the ones shown";
    const QFile::Permissions others =
        QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // No group or other bits on the folder or the file.
    EXPECT_FALSE(QFileInfo(dir.filePath("home/.ssh")).permissions().testAnyFlags(others));
    EXPECT_FALSE(QFileInfo(knownHosts).permissions().testAnyFlags(others));
    EXPECT_TRUE(link.Detect());
    EXPECT_EQ(Reach(knownHosts), Connection::Connected);

    const QList<QStringList> calls = Calls();
    EXPECT_EQ(calls.size(), 5);  // two probes, the one after trusting, Detect, the last probe
    // No call relaxes checking or uses another file, before or after trusting.
    for (const QStringList& call : calls) {
        const QStringList checking = call.filter("StrictHostKeyChecking");
        EXPECT_EQ(checking, QStringList{"StrictHostKeyChecking=yes"});
        EXPECT_EQ(call.filter("KnownHostsFile"), QStringList{"UserKnownHostsFile=\"" + knownHosts + "\""});
    }
}

TEST_F(FakeSsh, TrustingAddsTheKeysBelowWhatTheFileHeld) {
    Write("hostkey", kDeviceKeys);
    Write("keyscan", kDeviceKeys);
    // The last line has no newline, so appending straight after it would join the device's first
    // key onto it.
    const QByteArray before = "# keys of other devices\n[other.lab]:22 ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIE9Y";
    Write("known_hosts", before);  // its last line without its end
    SshDeviceLink link(address, dir.filePath("known_hosts"));
    ASSERT_TRUE(link.Start());
    ASSERT_EQ(WaitForDevice(link), Connection::UnknownHostKey);
    const std::optional<HostKeys> keys = link.ScanHostKeys();
    ASSERT_TRUE(keys);
    EXPECT_EQ(link.TrustHostKeys(*keys), Connection::Connected);
    // The inserted "\n" is the end the file lacked; each key line then starts on a line of its
    // own.
    EXPECT_EQ(Text("known_hosts"), (before + "\n" + kDeviceKeys).toStdString());
}

TEST_F(FakeSsh, OnlyTheDevicesOwnKeyLinesAreShownAndStored) {
    struct Case {
        const char* what;
        QByteArray scanned;
        std::optional<QByteArray> kept;
    };
    const QByteArray key = kEd25519Line.mid(kEd25519Line.indexOf(' '));  // " ssh-ed25519 AAAA...\n"
    const Case cases[] = {
        {"the keys alone", kDeviceKeys, kDeviceKeys},
        {"comments, other names, a wildcard, markers and other key types around them",
         "# handheld.lab:2222 SSH-2.0-OpenSSH_9.2p1\n" + kEd25519Line + "handheld.lab" + key + "[other.lab]:2222" +
             key + "*" + key + "@cert-authority [handheld.lab]:2222" + key + "@revoked [handheld.lab]:2222" + key +
             "[handheld.lab]:2222 ssh-dss AAAAB3NzaC1kc3M=\n" + kEcdsaLine,
         kDeviceKeys},
        {"the name in other letter case", "[Handheld.LAB]:2222" + key, "[Handheld.LAB]:2222" + key},
        {"nothing", "", std::nullopt},
        {"only other devices' keys", "[other.lab]:2222" + key, std::nullopt},
        // ssh-keygen would show one fingerprint, and two lines would be stored.
        {"one key that is no key", kEd25519Line + "[handheld.lab]:2222 ssh-ed25519 AAAAAAAA\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("keyscan", c.scanned);
        SshDeviceLink link(address, dir.filePath("known_hosts"));
        const std::optional<HostKeys> keys = link.ScanHostKeys();
        // Asserted so the comparison below never reads an empty optional.
        ASSERT_EQ(keys.has_value(), c.kept.has_value());
        if (keys) {
            EXPECT_EQ(keys->lines.toStdString(), c.kept->toStdString());
            // kept ends each line with a newline and fingerprints has none at its end: kDeviceKeys
            // has 2 newlines, the fingerprints 1, and 1 + 1 = 2.
            EXPECT_EQ(keys->fingerprints.count('\n') + 1, c.kept->count('\n'));
        }
    }
    // Scanning alone writes no known-hosts file in any case.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("known_hosts")));

    // An IPv6 address with its zone: the name keeps its "%2" as it is.
    Write("keyscan", "[fe80::1%2]:2222" + key);
    // The zone index stays inside the brackets unchanged in the matched name.
    SshDeviceLink zoned({.host = "fe80::1%2", .user = "corvuser", .port = 2222}, dir.filePath("known_hosts"));
    const std::optional<HostKeys> keys = zoned.ScanHostKeys();
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->lines.toStdString(), ("[fe80::1%2]:2222" + key).toStdString());
}

// Connection refused with status 255 leaves the link Waiting while it starts ssh again; three
// calls within 10 s show at least two retries.
TEST_F(FakeSsh, AnAbsentDeviceIsTriedAgainAndAnAddressThatLooksLikeAnOptionNever) {
    Write("exit", "255");
    Write("stderr", "ssh: connect to host handheld.lab port 2222: Connection refused\n");
    SshDeviceLink link(address, dir.filePath("known_hosts"));
    ASSERT_TRUE(link.Start());
    const QDeadlineTimer deadline(10000);
    while (Calls().size() < 3 && !deadline.hasExpired()) {
        ASSERT_EQ(link.State(), Connection::Waiting);
        QThread::msleep(20);
    }
    EXPECT_GE(Calls().size(), 3);

    // A host or a user beginning with "-" would be read as an ssh option, and Start refuses both.
    SshDeviceLink option({.host = "-oProxyCommand=reboot", .user = "corvuser", .port = 22}, dir.filePath("kh"));
    EXPECT_FALSE(option.Start());
    SshDeviceLink user({.host = "handheld.lab", .user = "-lroot", .port = 22}, dir.filePath("kh"));
    EXPECT_FALSE(user.Start());
}

TEST_F(FakeSsh, OnlyATemporaryPathOfTheExpectedShapeReachesTheInstallCommand) {
    struct Case {
        QByteArray answer;
        bool used;
    };
    // Only the first answer is a single line of the expected shape; text after the path, a second
    // line, shell syntax, another folder and no answer are all refused.
    const Case cases[] = {
        {"/tmp/corvinet.Ab3dEf9h.deb\n", true},
        {"/tmp/corvinet.Ab3dEf9h.deb; reboot\n", false},
        {"/tmp/corvinet.Ab3dEf9h.deb\n/etc/passwd\n", false},
        {"/tmp/corvinet.$(reboot).deb\n", false},
        {"/etc/passwd\n", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        QFile::remove(dir.filePath("calls"));
        Write("copy", c.answer);
        SshDeviceLink link(address, dir.filePath("known_hosts"));
        const InstallResult result = link.Install(dir.filePath("package.deb"), "secret password");
        EXPECT_EQ(result.copied, c.used);
        const QList<QStringList> calls = Calls();
        // When refused, only the copy call ran; no install command followed.
        ASSERT_EQ(calls.size(), c.used ? 2 : 1);
        for (const QStringList& call : calls) {
            EXPECT_FALSE(call.join(' ').contains("secret")) << "the password never goes on a command line";
        }
        if (c.used) {
            // sudo -k drops cached credentials, -S -p '' -v reads the password from standard input
            // with no prompt and only validates, then sudo -n installs without asking; apt-get
            // reads /dev/null, and s=$? keeps its status past the rm.
            EXPECT_EQ(calls[1].last(),
                      "sudo -k; sudo -S -p '' -v && echo validated && "
                      "sudo -n apt-get install -y /tmp/corvinet.Ab3dEf9h.deb </dev/null >&2; s=$?; "
                      "rm -f /tmp/corvinet.Ab3dEf9h.deb; exit $s");
        }
    }
}

// A call that waits on a device that stopped answering ends at once on a Cancel from
// another thread: the program it waits for is killed (and reaped), the call fails, and no
// later call starts a program at all.
TEST_F(FakeSsh, CancelKillsTheProgramACallWaitsForAndEndsEveryLaterCall) {
    // Only lines and fingerprints are set; the hanging scripts never look at them.
    const HostKeys keys{.lines = kEd25519Line, .fingerprints = "256 SHA256:QjB6zOjkj/EX38B3"};
    const QString package = dir.filePath("package.deb");
    struct Case {
        const char* what;
        std::function<bool(SshDeviceLink&)> failed;  // the call, and whether it failed
    };
    const Case cases[] = {
        {"Detect", [](SshDeviceLink& link) { return !link.Detect(); }},
        {"ScanHostKeys", [](SshDeviceLink& link) { return !link.ScanHostKeys(); }},
        {"TrustHostKeys", [&](SshDeviceLink& link) { return link.TrustHostKeys(keys) == Connection::Failed; }},
        {"Install", [&](SshDeviceLink& link) { return !link.Install(package, "secret password").copied; }},
    };
    // Kept for every case; both scripts exec sleep, so the pid they write is the sleep's own.
    Write("hang", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(dir.filePath("hung.pid"));
        SshDeviceLink link(address, dir.filePath("known_hosts"));
        bool failed = false;
        // failed is written on the caller thread and read only after join, which orders the two.
        std::thread caller([&] { failed = c.failed(link); });
        const QDeadlineTimer deadline(5000);
        while (Read("hung.pid").trimmed().isEmpty() && !deadline.hasExpired()) {
            QThread::msleep(10);
        }
        // toInt gives 0 for an empty file, and the hung > 0 guard then skips kill, since kill(0,
        // 0) would signal this whole process group.
        const pid_t hung = Read("hung.pid").trimmed().toInt();
        EXPECT_GT(hung, 0) << "the call never started its program";

        QElapsedTimer sinceCancel;
        sinceCancel.start();
        link.Cancel();
        caller.join();
        // Far below sleep's 600 s, so the call returned because of Cancel.
        EXPECT_LT(sinceCancel.elapsed(), 1000);
        EXPECT_TRUE(failed);
        if (hung > 0) {
            // Signal 0 only tests the pid; an unreaped zombie still answers 0, so ESRCH shows the
            // program was killed and reaped.
            EXPECT_EQ(kill(hung, 0), -1);
            EXPECT_EQ(errno, ESRCH) << "the program is gone, not left behind";
        }

        QFile::remove(dir.filePath("hung.pid"));
        // A snapshot after hung.pid is removed; every later call must leave both records as they
        // are.
        const QByteArray calls = Read("calls") + Read("keyscan.calls");
        EXPECT_FALSE(link.Detect());
        EXPECT_FALSE(link.ScanHostKeys());
        EXPECT_EQ(link.TrustHostKeys(keys), Connection::Failed);
        EXPECT_FALSE(link.Install(package, "secret password").copied);
        EXPECT_EQ(Read("calls") + Read("keyscan.calls"), calls) << "nothing started after Cancel";
    }
}

// The remote commands run here for real, with a device's sudo and apt-get that record
// what they get: the password reaches the one sudo that asks for it, and apt-get runs under
// `sudo -n` with nothing on its standard input.
TEST_F(FakeSsh, ThePasswordGoesToSudoAloneAndAptGetReadsNothing) {
    // With "device" present, the ssh script runs the remote command here through sh, with this
    // folder first on PATH.
    ASSERT_TRUE(QDir(dir.path()).mkdir("device"));
    // Appends its arguments, and with -S reads one line as the password; a wrong one prints
    // "Sorry, try again." and exits 1. It then skips options, two words for -p, and execs the
    // rest, or exits 0 when nothing is left, as after -k and -v.
    WriteProgram("device/sudo",
                 "#!/bin/sh\n"
                 "d=$(dirname \"$0\")\n"
                 "printf '%s\\n' \"$*\" >>\"$d/sudo.calls\"\n"
                 "case \" $* \" in *' -S '*)\n"
                 "  IFS= read -r p; printf '%s\\n' \"$p\" >>\"$d/sudo.password\"\n"
                 "  [ \"$p\" = 'secret password' ] || { echo 'Sorry, try again.' >&2; exit 1; };;\n"
                 "esac\n"
                 "while [ $# -gt 0 ]; do case $1 in -p) shift 2;; -*) shift;; *) break;; esac; done\n"
                 "[ $# -eq 0 ] || exec \"$@\"\n");
    // Records the temporary copies, which must all go again.
    WriteProgram("device/mktemp",
                 "#!/bin/sh\n"
                 "t=$(/usr/bin/mktemp \"$@\") && echo \"$t\" >>\"$(dirname \"$0\")/temporaries\" && echo \"$t\"\n");
    // Records its arguments, what fd 0 points to and what it read, then exits with the status in
    // apt-get.exit.
    WriteProgram("device/apt-get",
                 "#!/bin/sh\n"
                 "d=$(dirname \"$0\")\n"
                 "printf '%s\\n' \"$*\" >\"$d/apt-get.args\"\n"
                 "readlink \"/proc/$$/fd/0\" >\"$d/apt-get.stdin-from\"\n"
                 "cat >\"$d/apt-get.stdin\"\n"
                 "echo 'Reading package lists...'\n"
                 "exit $(cat \"$d/apt-get.exit\")\n");
    struct Case {
        const char* what;
        QString password;
        QByteArray aptExit;
        bool authorised;
        int status;
        QString lastOutput;
    };
    const Case cases[] = {
        {"installed", "secret password", "0", true, 0, "Reading package lists..."},
        {"the package manager failed", "secret password", "100", true, 100, "Reading package lists..."},
        {"the password refused", "wrong", "0", false, -1, "Sorry, try again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The device scripts append, so each case starts with none of their records.
        for (const char* name :
             {"sudo.calls", "sudo.password", "apt-get.args", "apt-get.stdin", "apt-get.stdin-from", "temporaries"}) {
            QFile::remove(dir.filePath("device/") + name);
        }
        Write("device/apt-get.exit", c.aptExit);
        SshDeviceLink link(address, dir.filePath("known_hosts"));
        const InstallResult result = link.Install(dir.filePath("package.deb"), c.password);
        EXPECT_TRUE(result.copied);
        EXPECT_EQ(result.authorised, c.authorised);
        EXPECT_EQ(result.status, c.status);
        EXPECT_TRUE(result.output.endsWith(c.lastOutput)) << result.output.toStdString();
        EXPECT_EQ(Text("device/sudo.password"), c.password.toStdString() + "\n") << "read once, by sudo -S alone";

        // Arguments "install -y /tmp/corvinet.X.deb" give the path as field 2; with no file the
        // result is empty.
        const QString temporary = QString::fromUtf8(Read("device/apt-get.args")).trimmed().section(' ', 2);
        if (c.authorised) {
            // `-p ''` arrives as an empty argument, which "$*" shows as the double space in "-S -p
            // -v".
            EXPECT_EQ(Text("device/sudo.calls"),
                      "-k\n-S -p  -v\n-n apt-get install -y " + temporary.toStdString() + "\n");
            EXPECT_TRUE(temporary.startsWith("/tmp/corvinet.")) << temporary.toStdString();
            // readlink of fd 0 names where apt-get's input came from.
            EXPECT_EQ(Text("device/apt-get.stdin-from"), "/dev/null\n");
            EXPECT_TRUE(QFileInfo::exists(dir.filePath("device/apt-get.stdin")));
            EXPECT_EQ(Text("device/apt-get.stdin"), "");
            EXPECT_EQ(Text("device/temporaries"), temporary.toStdString() + "\n");
        } else {
            EXPECT_EQ(Text("device/sudo.calls"), "-k\n-S -p  -v\n");
            EXPECT_FALSE(QFileInfo::exists(dir.filePath("device/apt-get.args"))) << "apt-get never ran";
        }
        // "path\n" splits into the path and an empty tail, so size 2 means exactly one copy was
        // made, even when the password was refused.
        const QList<QByteArray> temporaries = Read("device/temporaries").split('\n');
        EXPECT_EQ(temporaries.size(), 2);  // one path and the end of its line
        EXPECT_FALSE(QFileInfo::exists(QString::fromUtf8(temporaries.value(0)))) << "the temporary copy goes again";
    }
}

}  // namespace
