/*
 * Checks the process-wide busy guard: busy::tryAcquire hands out at most one BusyToken at a time,
 * and an empty optional while another is held, with currentOperation naming the holder. A token
 * frees the guard when it is destroyed or released, and a second release does nothing. Moving a
 * token passes the hold on without freeing it. Eight threads racing over fifty rounds show that
 * exactly one wins each time.
 */
#include "core/busyguard.h"
#include "testsupport.h"

#include <atomic>
#include <thread>
#include <vector>

class TestBusyGuard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void secondAttemptRefusedUntilReleased() {
        auto first = busy::tryAcquire("a folder run");
        QVERIFY(first.has_value());
        QVERIFY(busy::isBusy());
        QCOMPARE(busy::currentOperation(), QString("a folder run"));
        QVERIFY(!busy::tryAcquire("a split").has_value());
        QCOMPARE(busy::currentOperation(), QString("a folder run"));
        first.reset();
        QVERIFY(!busy::isBusy());
        QCOMPARE(busy::currentOperation(), QString());
        auto second = busy::tryAcquire("a split");
        QVERIFY(second.has_value());
        second->release();
        second->release(); // twice is harmless
        QVERIFY(!busy::isBusy());
    }

    void movedTokenReleasesOnce() {
        auto token = busy::tryAcquire("a preview");
        QVERIFY(token.has_value());
        busy::BusyToken moved = std::move(*token);
        token.reset(); // the moved-from token must not free the guard
        QVERIFY(busy::isBusy());
        {
            busy::BusyToken onWorker = std::move(moved);
            QVERIFY(busy::isBusy());
        }
        // Leaving the scope destroys onWorker, the only token still holding, and that alone frees
        // the guard.
        QVERIFY(!busy::isBusy());
    }

    void onlyOneOfManyThreadsWins() {
        for (int round = 0; round < 50; ++round) {
            std::atomic<int> winners{0};
            std::atomic<bool> go{false};
            // One slot per thread, each written only by its own thread.
            std::vector<std::optional<busy::BusyToken>> tokens(8);
            std::vector<std::thread> threads;
            for (int i = 0; i < 8; ++i)
                threads.emplace_back([&, i] {
                    // All eight spin here so their tryAcquire calls land as close together as
                    // possible.
                    while (!go.load())
                        std::this_thread::yield();
                    tokens[i] = busy::tryAcquire("run");
                    if (tokens[i])
                        ++winners;
                });
            go = true;
            for (auto& t : threads)
                t.join();
            QCOMPARE(winners.load(), 1);
            // Destroying the winner's token frees the guard; without this the next round would see
            // no winner.
            tokens.clear();
            QVERIFY(!busy::isBusy());
        }
    }
};

BRUNVELT_TEST_MAIN(TestBusyGuard)
#include "test_busyguard.moc"
