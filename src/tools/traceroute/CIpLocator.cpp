#include "CIpLocator.h"

#include <curl/curl.h>

#include <QByteArray>
#include <map>
#include <mutex>

#include "LookupReplies.h"

namespace {

// As the whois cache: a worker abandoned by Stop may still write while the next asks.
struct LocationCache {
    std::mutex mutex;
    std::map<QString, QString> locations;  // by dotted address
};

LocationCache& Locations() {
    static LocationCache* cache = new LocationCache;  // lives until the process ends
    return *cache;
}

void InitCurlOnce() {
    static const bool done = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)done;
}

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
    InitCurlOnce();
    session_ = curl_easy_init();
    return session_ != nullptr;
}

void CIpLocator::Close() {
    if (session_ != nullptr) {
        curl_easy_cleanup(static_cast<CURL*>(session_));
        session_ = nullptr;
    }
}

bool CIpLocator::Lookup(const QString& dotted, QString& location, const std::atomic<bool>* cancel) {
    location.clear();
    LocationCache& cache = Locations();
    {
        std::lock_guard lock(cache.mutex);
        if (auto it = cache.locations.find(dotted); it != cache.locations.end()) {
            location = it->second;
            return true;
        }
    }
    if (session_ == nullptr) {
        return false;
    }
    CURL* curl = static_cast<CURL*>(session_);
    Answer answer{{}, cancel};
    const QByteArray url = "http://" + server_.toUtf8() + "/get_html.php?ip=" + dotted.toUtf8();
    // Always from the service itself, never from a cache on the way.
    curl_slist* headers = curl_slist_append(nullptr, "Pragma: no-cache");
    headers = curl_slist_append(headers, "Cache-Control: no-cache");
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // a worker thread: no SIGALRM for name look-ups
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, kWaitSeconds);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &answer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    const CURLcode result = curl_easy_perform(curl);
    curl_slist_free_all(headers);
    const bool read = result == CURLE_OK || (result == CURLE_WRITE_ERROR && !answer.bytes.isEmpty());
    if (!read) {
        return false;
    }
    location = ParseLocationAnswer(answer.bytes, dotted);
    if (location.isEmpty()) {
        return false;
    }
    std::lock_guard lock(cache.mutex);
    cache.locations[dotted] = location;
    return true;
}

void CIpLocator::ClearCache() {
    std::lock_guard lock(Locations().mutex);
    Locations().locations.clear();
}
