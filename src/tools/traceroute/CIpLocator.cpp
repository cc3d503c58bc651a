#include "CIpLocator.h"

#include <curl/curl.h>

#include <QByteArray>
#include <memory>

#include "LoadedLibrary.h"
#include "LookupCache.h"
#include "LookupReplies.h"

namespace {

// libcurl and the TLS, Kerberos and LDAP libraries it needs are loaded when the first
// location is asked for, not each time the program starts: most runs never ask, and
// loading them doubled the memory of every command.
struct CurlLibrary {
    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_easy_init) easyInit = nullptr;
    decltype(&curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&curl_easy_reset) easyReset = nullptr;
    decltype(&curl_easy_setopt) easySetopt = nullptr;
    decltype(&curl_easy_perform) easyPerform = nullptr;
    decltype(&curl_slist_append) slistAppend = nullptr;
    decltype(&curl_slist_free_all) slistFreeAll = nullptr;

    // The library of the process, loaded and initialised on first use; nullptr when it
    // cannot be had.
    static const CurlLibrary* Get() {
        static const std::unique_ptr<CurlLibrary> library = Load();
        return library.get();
    }

  private:
    static std::unique_ptr<CurlLibrary> Load() {
        // Debian builds it against OpenSSL and against GnuTLS; either speaks plain HTTP.
        LoadedLibrary curl({"libcurl.so.4", "libcurl-gnutls.so.4"});
        auto library = std::make_unique<CurlLibrary>();
        curl.Resolve(library->globalInit, "curl_global_init");
        curl.Resolve(library->easyInit, "curl_easy_init");
        curl.Resolve(library->easyCleanup, "curl_easy_cleanup");
        curl.Resolve(library->easyReset, "curl_easy_reset");
        curl.Resolve(library->easySetopt, "curl_easy_setopt");
        curl.Resolve(library->easyPerform, "curl_easy_perform");
        curl.Resolve(library->slistAppend, "curl_slist_append");
        curl.Resolve(library->slistFreeAll, "curl_slist_free_all");
        if (!curl.Complete() || library->globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            return nullptr;
        }
        return library;
    }
};

struct Answer {
    QByteArray bytes;
    const std::atomic<bool>* cancel;
};

// Only the first 2047 bytes count: taking no more ends the transfer.
size_t Collect(char* data, size_t size, size_t count, void* context) {
    auto* answer = static_cast<Answer*>(context);
    const qsizetype room = CIpLocator::kAnswerCapacity - answer->bytes.size();
    const qsizetype take = std::min<qsizetype>(room, qsizetype(size * count));
    answer->bytes.append(data, take);
    return answer->bytes.size() < CIpLocator::kAnswerCapacity ? size * count : 0;
}

int Progress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* answer = static_cast<Answer*>(context);
    return answer->cancel != nullptr && answer->cancel->load() ? 1 : 0;
}

}  // namespace

bool CIpLocator::Open() {
    Close();
    const CurlLibrary* library = CurlLibrary::Get();
    session_ = library != nullptr ? library->easyInit() : nullptr;
    return session_ != nullptr;
}

void CIpLocator::Close() {
    if (session_ != nullptr) {
        CurlLibrary::Get()->easyCleanup(static_cast<CURL*>(session_));
        session_ = nullptr;
    }
}

bool CIpLocator::Lookup(const QString& dotted, QString& location, const std::atomic<bool>* cancel) {
    location = LookupCache<CIpLocator>::Answer(dotted, [&] { return Ask(dotted, cancel); });
    return !location.isEmpty();
}

QString CIpLocator::Ask(const QString& dotted, const std::atomic<bool>* cancel) {
    if (session_ == nullptr) {
        return {};
    }
    const CurlLibrary& lib = *CurlLibrary::Get();  // loaded: there is a session
    CURL* curl = static_cast<CURL*>(session_);
    Answer answer{{}, cancel};
    const QByteArray url = "http://" + server_.toUtf8() + "/get_html.php?ip=" + dotted.toUtf8();
    // Always from the service itself, never from a cache on the way.
    curl_slist* headers = lib.slistAppend(nullptr, "Pragma: no-cache");
    headers = lib.slistAppend(headers, "Cache-Control: no-cache");
    lib.easyReset(curl);
    lib.easySetopt(curl, CURLOPT_URL, url.constData());
    lib.easySetopt(curl, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
    lib.easySetopt(curl, CURLOPT_HTTPHEADER, headers);
    lib.easySetopt(curl, CURLOPT_PROTOCOLS_STR, "http");
    lib.easySetopt(curl, CURLOPT_NOSIGNAL, 1L);  // a worker thread: no SIGALRM for name look-ups
    lib.easySetopt(curl, CURLOPT_TIMEOUT, kWaitSeconds);
    lib.easySetopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    lib.easySetopt(curl, CURLOPT_WRITEDATA, &answer);
    lib.easySetopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
    lib.easySetopt(curl, CURLOPT_XFERINFODATA, &answer);
    lib.easySetopt(curl, CURLOPT_NOPROGRESS, 0L);
    const CURLcode result = lib.easyPerform(curl);
    lib.slistFreeAll(headers);
    const bool read = result == CURLE_OK || (result == CURLE_WRITE_ERROR && !answer.bytes.isEmpty());
    return read ? ParseLocationAnswer(answer.bytes, dotted) : QString();
}

void CIpLocator::ClearCache() {
    LookupCache<CIpLocator>::Clear();
}
