/*
 * Runs the daemon's control socket. Listen binds and starts an accepting thread; AcceptLoop hands
 * each client to a detached thread that runs Serve; Serve reads one request line, passes it to
 * Answer and writes back one answer line. clients_, guarded by mutex_, counts the serving threads:
 * it caps them at kMaxClients and lets Stop wait until all have ended before it closes the
 * descriptors. Stop ends the accept loop through the eventfd wake_.
 */
#include "ControlServer.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>

ControlServer::ControlServer(ShareService& service) : service_(service) {}

ControlServer::~ControlServer() {
    Stop();
}

int ControlServer::Listen(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zeroed address must keep room for the terminating zero, so a name that fills sun_path
    // exactly is refused.
    if (size_t(name.size()) >= sizeof address.sun_path) {
        return ENAMETOOLONG;
    }
    memcpy(address.sun_path, name.constData(), size_t(name.size()));
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    wake_ = eventfd(0, EFD_CLOEXEC);
    // Whichever descriptor was opened stays in its member, and Stop closes it later.
    if (listener_ < 0 || wake_ < 0) {
        return errno;
    }
    // A socket file left at the path would make bind fail, so it is removed first; the result is
    // ignored because the path may not exist.
    unlink(name.constData());
    // Only the user may connect at all (the folder is 0700 too); SO_PEERCRED checks each
    // client again.
    if (bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        chmod(name.constData(), 0600) != 0 || listen(listener_, 16) != 0) {
        return errno;
    }
    // Started only after bind and listen succeed, so Stop joins a thread only when one runs.
    acceptor_ = std::thread([this] { AcceptLoop(); });
    return 0;
}

void ControlServer::Stop() {
    if (acceptor_.joinable()) {
        const uint64_t one = 1;
        // Adding to the eventfd makes it readable, which ends the poll in AcceptLoop.
        [[maybe_unused]] const ssize_t n = write(wake_, &one, sizeof one);
        acceptor_.join();
    }
    {
        // Every client's wait is bounded (its request, the service's own timeouts).
        std::unique_lock lock(mutex_);
        // Each detached client thread locks mutex_ and touches clients_ after Serve, so the object
        // must outlive them all.
        idle_.wait(lock, [this] { return clients_ == 0; });
    }
    // Closed only after the acceptor has joined and every client is done, so no thread uses a
    // closed or reused descriptor.
    for (int* fd : {&listener_, &wake_}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
}

void ControlServer::AcceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_, POLLIN, 0}};
        // No timeout: the loop wakes only for a client or for the eventfd.
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // The wake signal wins over a client waiting in the queue.
        if (fds[1].revents != 0) {
            return;
        }
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors or memory the client stays queued and the listener stays
            // readable: pause (Stop still wakes us) rather than spin on it. Any other
            // failure is the client's, gone before we took it.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                pollfd wake = {wake_, POLLIN, 0};
                // Polling wake_ rather than sleeping lets Stop end the pause early; its result is
                // not checked, since the next pass polls wake_ again.
                poll(&wake, 1, kShortageWaitMs);
            }
            continue;
        }
        {
            std::lock_guard lock(mutex_);
            // The count is raised under the lock before the thread starts, so Stop cannot see zero
            // while a thread is being launched.
            if (clients_ >= kMaxClients) {
                close(fd);
                continue;
            }
            ++clients_;
        }
        std::thread([this, fd] {
            Serve(fd);
            close(fd);
            // The count drops and idle_ is notified under the lock, after the descriptor is
            // closed, so Stop's wait sees the change.
            std::lock_guard lock(mutex_);
            --clients_;
            idle_.notify_all();
        }).detach();
    }
}

void ControlServer::Serve(int fd) {
    ucred peer{};
    socklen_t length = sizeof peer;
    // SO_PEERCRED gives the credentials from connect time; a client whose uid differs from the
    // process's is closed unanswered.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != getuid()) {
        return;  // another user (root included) gets nothing, not even an answer
    }
    QByteArray line;
    // A print request's bound: the reader refuses any other request past its own.
    if (RedirProtocol::ReadLine(fd, RedirProtocol::kMaxPrintRequestLine, RedirProtocol::NowMs() + kRequestWaitMs,
                                line) != 0) {
        // The line may hold a password, so it is wiped even when reading fails.
        RedirProtocol::Wipe(line);
        return;
    }
    std::optional<RedirProtocol::Request> request = RedirProtocol::DecodeRequest(line);
    // The raw line is wiped once decoded; the decoded password is wiped once the service has used
    // it.
    RedirProtocol::Wipe(line);
    RedirProtocol::Answer answer;
    if (request) {
        answer = Answer(service_, *request);
        RedirProtocol::Wipe(request->password);
    } else {
        // A line that does not decode still gets an answer, with EBADMSG.
        answer.error = Error::System(EBADMSG);
    }
    // A failed write is ignored: the client is closed either way.
    RedirProtocol::WriteAll(fd, RedirProtocol::Encode(answer), RedirProtocol::NowMs() + kRequestWaitMs);
}

RedirProtocol::Answer ControlServer::Answer(ShareService& service, const RedirProtocol::Request& request) {
    RedirProtocol::Answer answer;
    // Each op goes to one service call; List and Enumerate also fill the answer's lists, the
    // others set only its error.
    switch (request.op) {
        case RedirProtocol::Request::Op::Connect:
            answer.error = service.Connect(request.local, request.remote, request.user, request.password, request.kind);
            break;
        case RedirProtocol::Request::Op::Disconnect:
            answer.error = service.Disconnect(request.local, request.force);
            break;
        case RedirProtocol::Request::Op::SetAside:
            answer.error = service.SetAside(request.local);
            break;
        case RedirProtocol::Request::Op::List:
            answer.error = service.List(answer.connections);
            break;
        case RedirProtocol::Request::Op::Enumerate:
            answer.error = service.Enumerate(request.path, answer.resources);
            break;
        case RedirProtocol::Request::Op::NetworkFolder:
            answer.error = service.SetNetworkFolderEnabled(request.on);
            break;
        case RedirProtocol::Request::Op::Print:
            answer.error = service.Print(request.local, request.job);
            break;
        case RedirProtocol::Request::Op::Quit:
            answer.error = service.Restart();
            break;
    }
    return answer;
}
