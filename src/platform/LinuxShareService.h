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

    // `redirProgram`: corvinet-redir's path; empty: never started, only asked.
    explicit LinuxShareService(QString redirProgram);

    Error Connect(const QString& local, const QString& remote, const QString& user, const QString& password,
                  Kind kind) override;
    Error Disconnect(const QString& local, bool force) override;
    Error List(std::vector<Connection>& connections) override;
    Error Enumerate(const QString& path, std::vector<Resource>& resources) override;
    Error Print(const QString& local, const QByteArray& job) override;
    Error GetClientSettings(ClientSettings& settings) override;
    Error SetClientSettings(const ClientSettings& settings) override;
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
