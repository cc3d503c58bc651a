#pragma once

#include <arpa/inet.h>

#include <QString>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "Resolver.h"

// Knows the names and addresses the test gives it (IPv4, network byte order) and, as every
// hosts file does, "localhost"; dotted text is its own address, as the system's resolver
// reads it without asking anyone. Keeps every question. Questions may come from worker
// threads at once (each takes the lock); a test reads the lists once those are done.
class FakeResolver : public Resolver {
  public:
    std::optional<uint32_t> AddressOf(const QString& host) override {
        std::lock_guard lock(mutex_);
        addressQuestions.push_back(host);
        in_addr dotted{};
        if (inet_pton(AF_INET, host.toLatin1().constData(), &dotted) == 1) {
            return dotted.s_addr;
        }
        auto it = addresses.find(host);
        return it == addresses.end() ? std::nullopt : std::optional<uint32_t>(it->second);
    }
    QString NameOf(uint32_t address) override {
        std::lock_guard lock(mutex_);
        nameQuestions.push_back(address);
        auto it = names.find(address);
        return it == names.end() ? QString() : it->second;
    }
    QString LocalHostName() override { return hostName; }

    // Host name -> address, and address -> name by reverse look-up.
    std::map<QString, uint32_t> addresses = {{"localhost", htonl(INADDR_LOOPBACK)}};
    std::map<uint32_t, QString> names;
    QString hostName = "testhost";

    std::vector<QString> addressQuestions;  // every host asked for, in order
    std::vector<uint32_t> nameQuestions;

  private:
    std::mutex mutex_;
};
