#pragma once

#include <QString>
#include <map>
#include <mutex>

// The process-wide answers of one look-up client (`Client`: the whois registrants by
// domain, the locations by dotted address), so repeated traces through the same routers
// ask no more. Only answers are kept: a look-up that found nothing is asked again next
// time. Trace runs follow each other, but a worker abandoned by Stop may still finish its
// look-up while the next trace's worker asks, hence the lock.
template <class Client>
class LookupCache {
  public:
    // The answer kept for `key`, else what `ask()` returns, kept when not empty. The lock
    // is not held while asking: a server may take its full wait to answer.
    template <class Ask>
    static QString Answer(const QString& key, Ask ask) {
        LookupCache& cache = Process();
        {
            std::lock_guard lock(cache.mutex_);
            if (auto it = cache.answers_.find(key); it != cache.answers_.end()) {
                return it->second;
            }
        }
        QString answer = ask();
        if (!answer.isEmpty()) {
            std::lock_guard lock(cache.mutex_);
            cache.answers_[key] = answer;
        }
        return answer;
    }

    // Forgets every answer (tests).
    static void Clear() {
        LookupCache& cache = Process();
        std::lock_guard lock(cache.mutex_);
        cache.answers_.clear();
    }

  private:
    static LookupCache& Process() {
        static LookupCache* cache = new LookupCache;  // lives until the process ends
        return *cache;
    }

    std::mutex mutex_;
    std::map<QString, QString> answers_;
};
