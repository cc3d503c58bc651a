#pragma once

#include <QString>
#include <atomic>

// Asks a geolocation web service over HTTP/1.0 for the city and country of an IPv4
// address ("get_html.php?ip=..." on port 80). One object serves one run of the location
// worker and one thread; the answers go into a process-wide cache by address.
class CIpLocator {
  public:
    static constexpr int kAnswerCapacity = 2047;
    static constexpr long kWaitSeconds = 20;

    // `server` is a host name, or host:port in tests.
    explicit CIpLocator(QString server) : server_(std::move(server)) {}
    ~CIpLocator() { Close(); }
    CIpLocator(const CIpLocator&) = delete;
    CIpLocator& operator=(const CIpLocator&) = delete;

    // Makes the HTTP session, with the system's proxy settings (the *_proxy variables);
    // false when there is none to be had (the trace then goes without locations).
    bool Open();
    void Close();

    // The location of `dotted` (an IPv4 address as dotted text) into `location`, from the
    // cache or from the first 2047 bytes of the service's answer. Succeeds exactly when
    // there is a location; only those are cached. A set `cancel` ends a request early.
    bool Lookup(const QString& dotted, QString& location, const std::atomic<bool>* cancel = nullptr);

    // Empties the process-wide cache (tests).
    static void ClearCache();

  private:
    // The service's location of `dotted`, or an empty text.
    QString Ask(const QString& dotted, const std::atomic<bool>* cancel);

    QString server_;
    void* session_ = nullptr;  // a CURL easy handle, reused so its connections are too
};
