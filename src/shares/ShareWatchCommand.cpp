/*
 * Runs the share list's automatic mode as a console loop. Every 1.5 s ShareList decides which
 * shares to connect or set aside, this code carries out those calls through the platform's share
 * service and hands the results back, then prints each entry whose status moved. The list is saved
 * to its file after every change and once more on the way out. SIGINT and SIGTERM both set the
 * InterruptGuard's WakeEvent, which cuts the pause between steps short and ends the loop.
 */
#include "ShareWatchCommand.h"

#include <QCoreApplication>
#include <QTime>
#include <atomic>
#include <csignal>

#include "CommandOptions.h"
#include "ExitCode.h"
#include "InterruptGuard.h"
#include "Platform.h"
#include "ResumeNotice.h"
#include "ServerGroupCache.h"
#include "ShareList.h"
#include "ShareText.h"
#include "TerminalText.h"

namespace {

const char kWatchAbout[] =
    "Keeps the share list (map.txt in the program folder) in step with its file servers, as\n"
    "the window does with \"Auto detect network share connections\": each server of a\n"
    "connected share is tested in turn with a TCP connection to port 445, else 139; the\n"
    "shares of a server that does not answer are disconnected and marked Unreachable, and\n"
    "connected again, with the session's own credentials, once it answers. An address\n"
    "change or the end of a suspend tests every server again. Each status change is\n"
    "printed as a line of the list, after the time. Runs until interrupted (SIGINT or\n"
    "SIGTERM).";

const char kWatchExitStatus[] =
    "exit status: 0 ended by a signal, 1 the share redirector could not be asked or the\n"
    "list could not be saved, 2 usage error.";

// The step cadence of the window's timer.
constexpr int kStepMs = 1500;

// Points at an event only while a TerminateGuard lives; the handler reads it atomically and does
// nothing while it is null.
std::atomic<WakeEvent*> terminateEvent{nullptr};

void OnTerminate(int) {
    // Restoring errno leaves the interrupted code with its own value, whatever Set does to it.
    const int savedErrno = errno;
    if (WakeEvent* event = terminateEvent.load()) {
        event->Set();
    }
    errno = savedErrno;
}

// SIGTERM ends the watch as Ctrl-C does, so the list is saved on the way out.
class TerminateGuard {
  public:
    explicit TerminateGuard(WakeEvent& event) {
        terminateEvent = &event;
        struct sigaction handler {};
        handler.sa_handler = OnTerminate;
        sigemptyset(&handler.sa_mask);
        // The previous action goes to saved_ so the destructor can put it back.
        sigaction(SIGTERM, &handler, &saved_);
    }
    ~TerminateGuard() {
        // The old handler goes back before the pointer is cleared, so no later SIGTERM reaches
        // OnTerminate once this guard's event may be gone.
        sigaction(SIGTERM, &saved_, nullptr);
        terminateEvent = nullptr;
    }
    TerminateGuard(const TerminateGuard&) = delete;
    TerminateGuard& operator=(const TerminateGuard&) = delete;

  private:
    struct sigaction saved_ {};
};

// Carries out one AutoCall synchronously. Connect gets two empty values besides local, remote and
// kind; any other op sets the share aside by its local name.
Error Make(const ShareList::AutoCall& call) {
    ShareService& shares = Platform::Shares();
    return call.op == ShareList::AutoCall::Op::Connect ? shares.Connect(call.local, call.remote, {}, {}, call.kind)
                                                       : shares.SetAside(call.local);
}

}  // namespace

int RunShareWatchCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    CommandOptions command("share", {"corvinet share watch"}, kWatchAbout, kWatchExitStatus);
    if (const std::optional<int> done = command.Parse(args, out, err)) {
        return *done;
    }
    // The positional words include "watch" itself, so exactly one means nothing followed it.
    if (command.Positional().size() != 1) {
        return command.UsageError(err, "watch takes no arguments");
    }
    InterruptGuard interrupt;
    // Built after `interrupt`, so it is destroyed first and never points at a destroyed event.
    TerminateGuard terminate(interrupt.Event());

    ShareList list;
    ServerGroupCache cache;
    if (const Error error = list.LoadShares(cache)) {
        err << "corvinet share: " << error.Text() << "\n";
        return kExitFailed;
    }
    list.SetAutoDetect(true);
    ResumeNotice resume;
    // After a suspend every server is tested again, not only the one whose turn it is.
    QObject::connect(&resume, &ResumeNotice::Resumed, [&list] { list.Watcher().RetestAll(); });

    int exitCode = kExitOk;
    for (;;) {
        // logind's announcement reaches the notice through the event queue.
        QCoreApplication::processEvents();
        // Statuses are snapshotted by position before the step, so the lines printed below are
        // exactly the entries whose status differs afterwards.
        std::vector<ShareEntry::Status> before;
        for (const ShareEntry& e : list.Entries()) {
            before.push_back(e.GetStatus());
        }
        std::vector<ShareList::AutoCall> calls;
        // The step may change entries itself and fills `calls`; its result is ORed with
        // AutoCallsDone's, so either one counts as a change.
        bool changed = list.AutoDetectStep(calls);
        std::vector<Error> results;
        for (const ShareList::AutoCall& call : calls) {
            // One result per call, in the order of the calls, as AutoCallsDone receives them side
            // by side.
            results.push_back(Make(call));
        }
        changed |= list.AutoCallsDone(calls, results);
        if (changed) {
            const QString time = QTime::currentTime().toString("HH:mm:ss");
            // Bounded by both sizes in case the step changed the number of entries; entries past
            // the snapshot are not printed.
            for (size_t i = 0; i < list.Entries().size() && i < before.size(); ++i) {
                if (list.Entries()[i].GetStatus() != before[i]) {
                    out << time << "  " << ShareText::EntryLine(list.Entries()[i], cache) << "\n";
                }
            }
            out.flush();
            // Other commands and the window read the list from the file.
            if (const Error error = list.Save()) {
                err << "corvinet share: " << TerminalText::Printable(error.Text()) << "\n";
                // A failed save sets the exit status, but the watch goes on and the next change
                // saves again.
                exitCode = kExitFailed;
            }
        }
        // True when SIGINT or SIGTERM set the event.
        if (interrupt.Event().Wait(std::chrono::milliseconds(kStepMs))) {
            break;
        }
    }
    // Runs on every way out of the loop and saves with the group cache.
    if (const Error error = list.SaveShares(cache)) {
        err << "corvinet share: " << TerminalText::Printable(error.Text()) << "\n";
        exitCode = kExitFailed;
    }
    return exitCode;
}
