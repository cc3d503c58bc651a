#pragma once

#include <utility>

// A call that one thread queues for another through Qt's event queue, made visible to
// ThreadSanitizer. The queue's lock is inside Qt's library, which the sanitizer does not
// see (it is not instrumented), so without this the receiver's reads of the call and its
// captures (the record it carries) look like a race with the sender's writes. The
// sender releases the call's final address once Qt has moved the call into its slot
// object, the last write before the call is queued; the receiver acquires that address
// before the call runs. The call is destroyed by whichever thread lets go of it last,
// the sender too when the call has already run, so a run call releases again and
// destroying acquires. Without the sanitizer all of this is empty.
#if defined(__SANITIZE_THREAD__)
#define CORVINET_HAND_OVER_ANNOTATED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CORVINET_HAND_OVER_ANNOTATED 1
#endif
#endif

#ifdef CORVINET_HAND_OVER_ANNOTATED
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

// Wraps the callable given to QMetaObject::invokeMethod(receiver, HandOver(...),
// Qt::QueuedConnection).
template <class Call>
class HandOver {
  public:
    explicit HandOver(Call call) : call_(std::move(call)) {}

    // Qt moves the call into the queued slot object; the last move is the copy that runs.
    HandOver(HandOver&& other) : call_(std::move(other.call_)) { Release(); }
    HandOver(const HandOver&) = delete;
    HandOver& operator=(const HandOver&) = delete;
    HandOver& operator=(HandOver&&) = delete;

    ~HandOver() { Acquire(); }

    void operator()() {
        Acquire();
        call_();
        Release();
    }

  private:
    void Release() {
#ifdef CORVINET_HAND_OVER_ANNOTATED
        __tsan_release(this);
#endif
    }
    void Acquire() {
#ifdef CORVINET_HAND_OVER_ANNOTATED
        __tsan_acquire(this);
#endif
    }

    Call call_;
};
