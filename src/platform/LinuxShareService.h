#pragma once

#include <QString>

#include "RedirProtocol.h"
#include "ShareService.h"

// The share redirector's client: each call is one request to corvinet-redir over its
// control socket (RedirProtocol). When nothing answers there, the daemon is started
// (detached, so it outlives this process) and awaited for a bounded time. Failures of
// the client itself (no daemon, no answer in time, a garbled answer) are system errors.
class LinuxShareService : public ShareService {
  public:
    static constexpr int kStartWaitMs = 5000;  // for a daemon just started to listen
    // A connect runs up to three steps of libsmbclient's 5 s timeout (the server's list,
    // its share, the name look-up before them); a forced disconnect closes files on a
    // server that may not answer either.
    static constexpr int kNetworkAnswerMs = 30000;
    static constexpr int kLocalAnswerMs = 10000;  // list and the NETWORK folder switch
    // A job of up to 16 MiB goes out in the daemon's answer time, each write within
    // libsmbclient's 5 s timeout.
    static constexpr int kPrintAnswerMs = 120000;
    // For a daemon told to quit to close its connections, unmount the NETWORK folder and
    // give up its lock; a server that no longer answers holds each close up to its timeout.
    static constexpr int kQuitWaitMs = 10000;

    // `redirProgram`: corvinet-redir's path; empty: never started, only asked.
    explicit LinuxShareService(QString redirProgram);

    Error Connect(const QString& local, const QString& remote, const QString& user, const QString& password,
                  Kind kind) override;
    Error Disconnect(const QString& local, bool force) override;
    Error SetAside(const QString& local) override;
    Error List(std::vector<Connection>& connections) override;
    Error Enumerate(const QString& path, std::vector<Resource>& resources) override;
    // A job larger than RedirProtocol::kMaxPrintJob is EFBIG, sent nowhere.
    Error Print(const QString& local, const QByteArray& job) override;
    // The file RedirProtocol::ClientSettingsPath(), read and written here: no daemon needed.
    // Values the file cannot hold as given are EINVAL (RedirProtocol::CheckClientSettings).
    Error GetClientSettings(ClientSettings& settings) override;
    Error SetClientSettings(const ClientSettings& settings) override;
    // Tells a running daemon to quit and waits (kQuitWaitMs) until it has ended; without
    // one there is nothing to do. ETIMEDOUT when it is still ending by then.
    Error Restart() override;
    QString NetworkFolder() override;
    bool NetworkFolderEnabled() override;
    Error SetNetworkFolderEnabled(bool on) override;

  private:
    Error Ask(const RedirProtocol::Request& request, RedirProtocol::Answer& answer, int answerMs);
    // A connected control socket, or -errno.
    int Dial();
    int DialOrStart();

    QString redirProgram_;
};
