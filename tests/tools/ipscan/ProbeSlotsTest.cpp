#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <random>
#include <thread>
#include <vector>

#include "ProbeSlots.h"
#include "WorkerRun.h"

namespace {

using namespace std::chrono_literals;
constexpr int kCount = ProbeSlots::kCount;

// Polls `done` until it holds or the generous bound has passed.
bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds bound = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    return done();
}

// A receiving thread as the probes run it, whose answers the test lets in: it frees a
// held slot once the slot's answer is in.
class Receiver {
  public:
    explicit Receiver(ProbeSlots& table) : table_(table), thread_([this] { Run(); }) {}
    ~Receiver() {
        table_.Stop();
        thread_.join();
    }

    // Fills a free slot whose answer is in at once, or never.
    int Fill(bool answered) {
        const int slot = table_.FreeSlot();
        EXPECT_GE(slot, 0);
        answered_[size_t(slot)] = answered;
        table_.Fill(slot);
        return slot;
    }
    bool Ended() const { return ended_; }
    // A pass has ended with nothing held: the receiver is about to wait, or waits.
    bool Idle() const { return idle_; }

  private:
    void Run() {
        WorkerRun run(nullptr, nullptr, false);
        while (table_.AwaitDue(run)) {
            table_.Pass(run, [this](int slot) {
                if (answered_[size_t(slot)].exchange(false)) {
                    table_.Free(slot);
                }
            });
            idle_ = table_.InFlight() == 0;
        }
        ended_ = true;
    }

    ProbeSlots& table_;
    std::array<std::atomic<bool>, kCount> answered_{};
    std::atomic<bool> ended_{false};
    std::atomic<bool> idle_{false};
    std::thread thread_;
};

// The receiver begins its passes at 64 requests in flight; from then on it must never
// sleep while a request is held, whatever the count did meanwhile, and the sender's end,
// its lack of descriptors and End must each reach it below that count.
TEST(ProbeSlots, TheReceiverNeverSleepsWhileARequestIsDue) {
    struct Case {
        const char* what;
        std::function<void(ProbeSlots&, Receiver&)> script;
    };
    const Case cases[] = {
        {"one request after every earlier one was answered",
         [](ProbeSlots& table, Receiver& receiver) {
             for (int i = 0; i < 64; ++i) {
                 receiver.Fill(true);
             }
             ASSERT_TRUE(Eventually([&] { return receiver.Idle(); })) << "the first 64 were never looked at";
             receiver.Fill(true);
             EXPECT_TRUE(Eventually([&] { return table.InFlight() == 0; })) << "a lone request waits for 63 more";
             EXPECT_FALSE(receiver.Ended());
         }},
        {"the sender ends with fewer than 64 in flight",
         [](ProbeSlots& table, Receiver& receiver) {
             for (int i = 0; i < 3; ++i) {
                 receiver.Fill(true);
             }
             table.SenderEnded();
             EXPECT_TRUE(Eventually([&] { return receiver.Ended(); }));
             EXPECT_EQ(table.InFlight(), 0);
             EXPECT_TRUE(table.Drained());
         }},
        {"the sender runs out of descriptors with fewer than 64 in flight",
         [](ProbeSlots& table, Receiver& receiver) {
             for (int i = 0; i < 3; ++i) {
                 receiver.Fill(true);
             }
             WorkerRun run(nullptr, nullptr, false);
             table.AwaitFree(run, 60s);
             EXPECT_LT(table.InFlight(), 3) << "the wait ended without a free slot";
         }},
        {"End while the sender waits for room and the receiver for answers",
         [](ProbeSlots& table, Receiver& receiver) {
             for (int i = 0; i < kCount; ++i) {
                 receiver.Fill(false);
             }
             auto room = std::async(std::launch::async, [&] {
                 WorkerRun run(nullptr, nullptr, false);
                 return table.AwaitRoom(run);
             });
             table.Stop();
             ASSERT_EQ(room.wait_for(20s), std::future_status::ready);
             EXPECT_FALSE(room.get());
             EXPECT_TRUE(Eventually([&] { return receiver.Ended(); }));
             EXPECT_FALSE(table.Drained());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProbeSlots table({.receiverStart = 64, .resumeBelow = kCount, .paceMs = 1});
        Receiver receiver(table);
        c.script(table, receiver);
    }
}

// A slot goes back to the sender only once the receiver has freed it, however late its
// answer: the sender never overwrites a request the receiver still holds, the receiver
// never sees one half written, and each request is freed exactly once. Thousands of
// requests with answers late by up to three passes, at both probes' marks for the sender
// that found every slot held; no answer comes until it has, once.
TEST(ProbeSlots, ASlotIsReusedOnlyAfterItsAnswerAndEachRequestIsFreedOnce) {
    struct Request {
        int seq = -1;
        int check = 0;   // a second field the sender writes, to catch a torn hand-over
        int lateBy = 0;  // passes before the answer is in
        int looks = 0;   // the receiver's own
    };
    constexpr int kRequests = 4000;
    const auto Check = [](int seq) { return seq * 7 + 1; };
    for (const int resumeBelow : {kCount, 64}) {
        SCOPED_TRACE(resumeBelow);
        ProbeSlots table({.receiverStart = 64, .resumeBelow = resumeBelow, .paceMs = 0});
        std::array<Request, kCount> requests;
        std::vector<int> freed(kRequests, 0);  // the receiver's own until it has ended
        std::atomic<int> faults{0};
        std::atomic<bool> answering{false};

        std::thread receiver([&] {
            WorkerRun run(nullptr, nullptr, false);
            std::array<int, kCount> holding;  // the request seen in each slot and not yet freed
            holding.fill(-1);
            while (table.AwaitDue(run)) {
                table.Pass(run, [&](int slot) {
                    Request& r = requests[size_t(slot)];
                    int& held = holding[size_t(slot)];
                    if ((held >= 0 && held != r.seq) || r.seq < 0 || r.seq >= kRequests || r.check != Check(r.seq)) {
                        ++faults;
                    }
                    held = r.seq;
                    if (answering && r.looks++ >= r.lateBy) {
                        ++freed[size_t(r.seq)];
                        held = -1;
                        table.Free(slot);
                    }
                });
            }
        });

        WorkerRun run(nullptr, nullptr, false);
        std::mt19937 random(7);
        int foundFull = 0;
        for (int seq = 0; seq < kRequests; ++seq) {
            if (table.InFlight() == kCount) {
                ++foundFull;
                answering = true;
            }
            const int slot = table.AwaitRoom(run) ? table.FreeSlot() : -1;
            if (slot < 0) {
                ADD_FAILURE() << "no free slot for request " << seq;
                break;
            }
            requests[size_t(slot)] = Request{seq, Check(seq), int(random() % 4), 0};
            table.Fill(slot);
        }
        table.SenderEnded();
        EXPECT_TRUE(Eventually([&] { return table.Drained(); })) << table.InFlight() << " never freed";
        table.Stop();
        receiver.join();

        EXPECT_EQ(faults, 0);
        EXPECT_GT(foundFull, 0);
        for (int seq = 0; seq < kRequests; ++seq) {
            ASSERT_EQ(freed[size_t(seq)], 1) << seq;
        }
    }
}

}  // namespace
