/*
 * Each recorded call appends one text line to `calls`, then takes the front of its own error
 * queue. A queued error is returned before any state changes, and an empty queue means success.
 * Connect, Disconnect, SetAside and Restart change `connections`, matching local names without
 * regard to case. List, GetClientSettings and the network folder reads are not recorded, and List
 * and SetNetworkFolderEnabled take nothing from a queue.
 */
#pragma once

#include <QStringList>
#include <deque>
#include <map>

#include "ShareService.h"

// Scripted share redirector: connections live in a list of its own; a test queues the
// errors of the next calls and reads what was asked.
class FakeShareService : public ShareService {
  public:
    Error Connect(const QString& local, const QString& remote, const QString& user, const QString& password,
                  Kind kind) override {
        // The password is kept apart in `passwords`, in the same order as these lines.
        calls << "connect " + local + " " + remote + " " + user;
        passwords << password;
        if (Error e = Next(connectErrors)) {
            return e;
        }
        // Connecting a local name again replaces its earlier connection instead of adding a second
        // one.
        std::erase_if(connections,
                      [&](const Connection& c) { return c.local.compare(local, Qt::CaseInsensitive) == 0; });
        connections.push_back({local, remote, user, kind});
        return {};
    }
    Error Disconnect(const QString& local, bool force) override {
        calls << QString(force ? "disconnect! " : "disconnect ") + local;
        if (Error e = Next(disconnectErrors)) {
            return e;
        }
        // The count from erase_if tells whether the name was connected; none removed gives
        // kErrorNotConnected.
        const size_t removed = std::erase_if(
            connections, [&](const Connection& c) { return c.local.compare(local, Qt::CaseInsensitive) == 0; });
        return removed != 0 ? Error() : Error::Documented(kErrorNotConnected);
    }
    Error SetAside(const QString& local) override {
        calls << "set-aside " + local;
        // SetAside draws from disconnectErrors, so one queued error fails whichever of Disconnect
        // or SetAside comes next.
        if (Error e = Next(disconnectErrors)) {
            return e;
        }
        const size_t removed = std::erase_if(
            connections, [&](const Connection& c) { return c.local.compare(local, Qt::CaseInsensitive) == 0; });
        return removed != 0 ? Error() : Error::Documented(kErrorNotConnected);
    }
    Error List(std::vector<Connection>& out) override {
        out = connections;
        return listError;
    }
    Error Enumerate(const QString& path, std::vector<Resource>& out) override {
        calls << "enumerate " + path;
        // An unknown path is added to `resources` with an empty list, so `out` is empty; a queued
        // error is still returned with `out` filled.
        out = resources[path];
        return Next(enumerateErrors);
    }
    Error Print(const QString& local, const QByteArray& job) override {
        calls << "print " + local;
        // The job is kept before the error is drawn, so failed prints appear in `jobs` too.
        jobs.push_back(job);
        if (Error e = Next(printErrors)) {
            return e;
        }
        for (const Connection& c : connections) {
            if (c.local.compare(local, Qt::CaseInsensitive) == 0) {
                // The first connection with that name decides: a non-printer connection fails with
                // kErrorBadDeviceType.
                return c.kind == Kind::Printer ? Error() : Error::Documented(kErrorBadDeviceType);
            }
        }
        return Error::Documented(kErrorNotConnected);
    }
    // A read, not recorded (as List).
    Error GetClientSettings(ClientSettings& out) override {
        if (Error e = Next(getSettingsErrors)) {
            return e;
        }
        out = clientSettings;
        return {};
    }
    Error SetClientSettings(const ClientSettings& in) override {
        // clearText is written as "clear" or "hashed" so a test can compare the whole line.
        calls << "settings " + in.clientName + " " + in.domain + " " + in.controller + " " +
                     (in.clearText ? "clear" : "hashed");
        if (Error e = Next(setSettingsErrors)) {
            return e;
        }
        clientSettings = in;
        return {};
    }
    // Like the daemon's end: every connection goes.
    Error Restart() override {
        calls << "restart";
        if (Error e = Next(restartErrors)) {
            return e;
        }
        connections.clear();
        return {};
    }
    QString NetworkFolder() override { return networkFolder; }
    bool NetworkFolderEnabled() override { return networkFolderEnabled; }
    Error SetNetworkFolderEnabled(bool on) override {
        calls << QString("folder ") + (on ? "on" : "off");
        networkFolderEnabled = on;
        return {};
    }

    std::vector<Connection> connections;
    std::map<QString, std::vector<Resource>> resources;
    std::deque<Error> connectErrors;
    std::deque<Error> disconnectErrors;
    std::deque<Error> enumerateErrors;
    std::deque<Error> printErrors;
    std::deque<Error> getSettingsErrors;
    std::deque<Error> setSettingsErrors;
    std::deque<Error> restartErrors;
    Error listError;
    ClientSettings clientSettings;
    std::vector<QByteArray> jobs;  // every job asked to print, in order
    QString networkFolder = "/run/user/1000/corvinet/NETWORK";
    bool networkFolderEnabled = true;
    QStringList calls;
    QStringList passwords;

  private:
    // Each queued error is used once, in the order queued.
    static Error Next(std::deque<Error>& queue) {
        if (queue.empty()) {
            return {};
        }
        const Error e = queue.front();
        queue.pop_front();
        return e;
    }
};
