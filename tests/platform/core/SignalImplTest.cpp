/*
 * Pins down how a signal runs, skips and releases its handlers when connections change before,
 * during and after an emission. Most tests connect handlers that append names to a trace, emit,
 * and compare the trace with the exact expected order. The records returned by connect, together
 * with weak pointers captured in callables, show when a connection ends and when its storage is
 * let go. The later tests use the guarded variant, SignalImpl<true>, whose lock must hold across
 * threads and still let a handler call back into its own signal.
 */
#include "platform/core/SignalImpl.h"
#include "platform/core/SignalBlocker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <semaphore>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace Revududu;

namespace
{
using IntSignal = SignalImpl<false, int>;

// Records which handler ran, in order.
struct Trace
{
    std::vector<std::string> calls;
    // The callable keeps a pointer to this Trace, so the Trace must stay in place for as long as
    // the handler can run.
    std::function<void(int)> handler(std::string name)
    {
        return [this, name](int) { calls.push_back(name); };
    }
};

// Builds the same vector type as Trace::calls, so that a whole trace can be compared in one
// expectation.
std::vector<std::string> names(std::initializer_list<const char*> list)
{
    return {list.begin(), list.end()};
}
}    // namespace

TEST(SignalImplTest, EmptyCallableIsRefusedWithoutTouchingTheReceiver)
{
    IntSignal signal;
    SignalReceiver receiver;
    // Refusal shows as a null record, and neither the signal nor the receiver may keep an entry
    // for it.
    EXPECT_EQ(signal.connect(&receiver, IntSignal::Function()), nullptr);
    EXPECT_FALSE(signal.isConnectedTo(&receiver));
    EXPECT_TRUE(receiver.connectionsOf(signal).empty());
}

TEST(SignalImplTest, HandlersRunInConnectionOrderWithTheEmittedArguments)
{
    SignalImpl<false, const std::string&, int&> signal;
    std::string text = "key";
    int counter = 0;
    std::vector<const std::string*> seen;
    signal.connect([&](const std::string& s, int& n) { seen.push_back(&s), n += 1; });
    signal.connect([&](const std::string& s, int& n) { seen.push_back(&s), n *= 10; });
    signal.emitSignal(text, counter);
    // The order shows in the number: (0 + 1) * 10 is 10, while the reverse order would give 0 * 10
    // + 1 = 1.
    EXPECT_EQ(counter, 10);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], &text);    // passed on by reference, not copied
    EXPECT_EQ(seen[1], &text);
}

TEST(SignalImplTest, ConnectionMadeDuringAnEmissionRunsFromTheNextEmissionAfterTheOlderOnes)
{
    IntSignal signal;
    Trace trace;
    bool connected = false;
    signal.connect(trace.handler("a"));
    signal.connect([&](int) {
        trace.calls.push_back("b");
        if (!connected)
        {
            // Without this flag the second emission would connect another "late" handler.
            connected = true;
            signal.connect(trace.handler("late"));
        }
    });
    signal.connect(trace.handler("c"));

    signal.emitSignal(1);
    EXPECT_EQ(trace.calls, names({"a", "b", "c"}));
    trace.calls.clear();
    signal.emitSignal(2);
    EXPECT_EQ(trace.calls, names({"a", "b", "c", "late"}));
}

TEST(SignalImplTest, ConnectionMadeDuringAnEmissionSkipsEmissionsNestedInIt)
{
    IntSignal signal;
    Trace trace;
    // Declared ahead of the connect call because the handler captures it by reference and uses it
    // to end its own connection.
    std::shared_ptr<SignalConnection> first;
    first = signal.connect([&](int depth) {
        trace.calls.push_back("first" + std::to_string(depth));
        if (depth == 0)
        {
            signal.connect(trace.handler("late"));
            // Ending its own connection first keeps the nested emission from being dropped as
            // re-entrant. That emission then runs only "second1", and the outer one goes on with
            // "second0"; "late" runs in neither, since the emission it was made in is still under
            // way.
            first->disconnect();
            signal.emitSignal(1);
        }
    });
    signal.connect([&](int depth) { trace.calls.push_back("second" + std::to_string(depth)); });
    signal.emitSignal(0);
    EXPECT_EQ(trace.calls, names({"first0", "second1", "second0"}));
}

TEST(SignalImplTest, EmissionFromAnActiveHandlerIsDropped)
{
    IntSignal signal;
    Trace trace;
    signal.connect([&](int depth) {
        trace.calls.push_back("self" + std::to_string(depth));
        // The handler is still active and connected, so this request is dropped: neither "self1"
        // nor an extra "next" appears, and the handler simply carries on to "after".
        signal.emitSignal(depth + 1);
        trace.calls.push_back("after");
    });
    signal.connect(trace.handler("next"));
    signal.emitSignal(0);
    EXPECT_EQ(trace.calls, names({"self0", "after", "next"}));
}

// A handler that ends or blocks its own connection and then emits: the nested emission runs
// every other active connection from the first, then the outer one continues after the handler.
TEST(SignalImplTest, HandlerThatLeavesItsOwnConnectionMayEmitAgain)
{
    for (bool block : {false, true})
    {
        SCOPED_TRACE(block ? "blocked" : "disconnected");
        IntSignal signal;
        Trace trace;
        std::shared_ptr<SignalConnection> own;
        signal.connect(trace.handler("a"));
        own = signal.connect([&](int) {
            trace.calls.push_back("b");
            if (block)
                own->blocked = true;
            else
                own->disconnect();
            signal.emitSignal(0);
        });
        signal.connect(trace.handler("c"));
        signal.emitSignal(0);
        // The outer emission gives "a" and "b", the nested one "a" and "c" with the handler's own
        // connection left out, and the outer one then finishes with its own "c".
        EXPECT_EQ(trace.calls, names({"a", "b", "a", "c", "c"}));
    }
}

TEST(SignalImplTest, EmissionsOfDifferentSignalsNest)
{
    IntSignal outer;
    IntSignal inner;
    Trace trace;
    outer.connect([&](int) {
        trace.calls.push_back("outer");
        // Re-entrancy is judged per signal: an emission of outer does not stop inner from running
        // its handlers at once.
        inner.emitSignal(0);
        trace.calls.push_back("outer done");
    });
    inner.connect(trace.handler("inner"));
    outer.emitSignal(0);
    EXPECT_EQ(trace.calls, names({"outer", "inner", "outer done"}));
}

TEST(SignalImplTest, DisconnectByReceiverDuringAnEmissionSkipsItsLaterHandlers)
{
    IntSignal signal;
    SignalReceiver receiver;
    Trace trace;
    // The callable of "r2" becomes the sole owner of this value, so the weak pointer expires
    // exactly when the signal destroys that callable.
    auto alive = std::make_shared<int>(0);
    std::weak_ptr<int> watch = alive;
    int count = -1;
    signal.connect(&receiver, trace.handler("r1"));
    signal.connect([&](int) { count = signal.disconnect(&receiver); });
    signal.connect(&receiver, [&trace, held = std::move(alive)](int) { trace.calls.push_back("r2"); });
    signal.connect(&receiver, trace.handler("r3"))->disconnect();

    // The callable stays stored while the emission is under way and leaves when it ends.
    signal.connect([&](int) { EXPECT_FALSE(watch.expired()); });
    // "r1" runs before the disconnect and "r2" is ended before its turn. The last handler then
    // finds the callable of "r2" still stored.
    signal.emitSignal(0);
    EXPECT_EQ(trace.calls, names({"r1"}));
    // Only "r1" and "r2" count; "r3" had already been ended by its record.
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(signal.isConnectedTo(&receiver));
    EXPECT_TRUE(receiver.connectionsOf(signal).empty());
}

TEST(SignalImplTest, DisconnectByNullReceiverEndsTheConnectionsMadeWithoutOne)
{
    IntSignal signal;
    SignalReceiver receiver;
    Trace trace;
    signal.connect(trace.handler("free1"));
    signal.connect(&receiver, trace.handler("owned"));
    signal.connect(trace.handler("free2"));
    // The cast selects the overload that takes a receiver, as a bare nullptr would also fit the
    // one taking a connection. Null matches only the two handlers connected without a receiver.
    EXPECT_EQ(signal.disconnect(static_cast<SignalReceiver const*>(nullptr)), 2);
    signal.emitSignal(0);
    EXPECT_EQ(trace.calls, names({"owned"}));
}

TEST(SignalImplTest, DisconnectingARecordReportsOnlyTheFirstEndOfAConnectionOfThisSignal)
{
    IntSignal signal;
    IntSignal other;
    SignalReceiver receiver;
    auto alive = std::make_shared<int>(0);
    std::weak_ptr<int> watch = alive;
    auto record = signal.connect(&receiver, [held = std::move(alive)](int) {});
    auto foreign = other.connect([](int) {});

    // A record of another signal is refused and stays connected, as the next line checks.
    EXPECT_FALSE(signal.disconnect(foreign.get()));
    EXPECT_TRUE(foreign->connected);
    EXPECT_FALSE(signal.disconnect(static_cast<SignalConnection*>(nullptr)));

    // The first call ends the connection and reports it; the second finds it ended already and
    // reports false. The receiver drops its handle at once, although the signal still stores the
    // callable.
    EXPECT_TRUE(signal.disconnect(record.get()));
    EXPECT_FALSE(signal.disconnect(record.get()));
    EXPECT_TRUE(receiver.connectionsOf(signal).empty());
    // Ended outside an emission, the entry waits for the next clean-up.
    EXPECT_FALSE(watch.expired());
    // No handler is left to run, but the end of an emission clears out ended entries and so
    // releases the callable.
    signal.emitSignal(0);
    EXPECT_TRUE(watch.expired());
}

TEST(SignalImplTest, EndedCallableIsReleasedByTheNextDisconnectByReceiverOrByDestruction)
{
    for (bool destroy : {false, true})
    {
        SCOPED_TRACE(destroy ? "destruction" : "disconnect by receiver");
        auto signal = std::make_unique<IntSignal>();
        auto alive = std::make_shared<int>(0);
        std::weak_ptr<int> watch = alive;
        // Ended outside an emission, so the signal keeps the callable for now even though the
        // record returned here is discarded.
        signal->connect([held = std::move(alive)](int) {})->disconnect();
        EXPECT_FALSE(watch.expired());
        // Both ways must release it. The disconnect by null receiver has no active connection to
        // end, yet it still performs the clean-up.
        if (destroy)
            signal.reset();
        else
            signal->disconnect(static_cast<SignalReceiver const*>(nullptr));
        EXPECT_TRUE(watch.expired());
    }
}

TEST(SignalImplTest, BlockedSignalLosesItsEmissions)
{
    IntSignal signal;
    int calls = 0;
    signal.connect([&](int) { ++calls; });
    // setBlocked returns the previous state: false here, and true when the block is lifted below.
    EXPECT_FALSE(signal.setBlocked(true));
    signal.emitSignal(0);
    EXPECT_TRUE(signal.setBlocked(false));
    EXPECT_EQ(calls, 0);
    // The emission made while blocked is lost rather than kept for later, so this one brings the
    // count to 1, not 2.
    signal.emitSignal(0);
    EXPECT_EQ(calls, 1);

    {
        // Blocks for the length of this scope; its destructor lets the next emission through,
        // which makes the second call.
        SignalBlocker blocker(signal);
        signal.emitSignal(0);
    }
    signal.emitSignal(0);
    EXPECT_EQ(calls, 2);
}

TEST(SignalImplTest, BlockingDuringAnEmissionStopsLaterEmissionsOnly)
{
    IntSignal signal;
    Trace trace;
    // The block is looked at when an emission starts, so "rest" still runs in the first one and
    // the second runs nothing.
    signal.connect([&](int) { trace.calls.push_back("blocker"), signal.setBlocked(true); });
    signal.connect(trace.handler("rest"));
    signal.emitSignal(0);
    signal.emitSignal(0);
    EXPECT_EQ(trace.calls, names({"blocker", "rest"}));
}

TEST(SignalImplTest, BlockedReceiverIsSkippedAndCalledAgainOnceUnblocked)
{
    IntSignal signal;
    SignalReceiver receiver;
    Trace trace;
    signal.connect(&receiver, trace.handler("receiver"));
    signal.connect(trace.handler("other"));
    {
        // Only this receiver's handler is skipped: the blocked emission gives "other" alone. The
        // connection itself stays, so afterwards the receiver is called again in its old place,
        // ahead of "other".
        SignalBlocker blocker(signal, receiver);
        signal.emitSignal(0);
        EXPECT_TRUE(signal.isConnectedTo(&receiver));
    }
    signal.emitSignal(0);
    EXPECT_EQ(trace.calls, names({"other", "receiver", "other"}));
}

TEST(SignalImplTest, ThrowingHandlerEndsTheEmissionAndLeavesTheSignalUsable)
{
    IntSignal signal;
    Trace trace;
    bool fail = true;
    // Filled in only after the first handler is connected; that handler reads it by reference when
    // the emission runs.
    std::shared_ptr<SignalConnection> ended;
    signal.connect([&](int) {
        trace.calls.push_back("before");
        if (fail)
        {
            // Made and ended while the emission is under way: the clean-up after the throw
            // must still apply both.
            signal.connect(trace.handler("pending"));
            ended->disconnect();
        }
    });
    ended = signal.connect(trace.handler("ended"));
    signal.connect([&](int) {
        if (fail)
            throw std::runtime_error("handler failed");
    });
    signal.connect(trace.handler("after"));

    // The exception reaches the caller of emitSignal, and "after" does not run because the
    // emission stops at the throwing handler.
    EXPECT_THROW(signal.emitSignal(0), std::runtime_error);
    EXPECT_EQ(trace.calls, names({"before"}));
    EXPECT_EQ(ended.use_count(), 1);    // the signal let go of the ended entry

    fail = false;
    trace.calls.clear();
    signal.emitSignal(0);    // not taken for a re-entrant request
    // "pending" was connected during the failed emission and comes last; "ended" is gone.
    EXPECT_EQ(trace.calls, names({"before", "after", "pending"}));
}

TEST(SignalImplTest, DestroyingTheSignalEndsEveryConnection)
{
    SignalReceiver receiver;
    std::shared_ptr<SignalConnection> active;
    std::shared_ptr<SignalConnection> ended;
    {
        IntSignal signal;
        active = signal.connect(&receiver, [](int) {});
        ended = signal.connect(&receiver, [](int) {});
        ended->disconnect();
        // The receiver lists only connections still active, so the one ended above is not counted.
        EXPECT_EQ(receiver.connectionsOf(signal).size(), 1u);
    }
    // Both records are held outside the scope, so they can still be inspected once the signal is
    // destroyed.
    EXPECT_FALSE(active->connected);
    EXPECT_FALSE(active->disconnect());    // the record outlives its signal, inert
    EXPECT_EQ(active.use_count(), 1);      // the receiver gave its handle back
}

TEST(SignalImplTest, DestroyedReceiverIsNeverCalled)
{
    IntSignal signal;
    int calls = 0;
    auto receiver = std::make_unique<SignalReceiver>();
    // This handler is connected first, without a receiver, so it destroys the receiver before the
    // second handler's turn in the same emission. The second emission resets an already empty
    // pointer, which does nothing.
    signal.connect([&](int) { receiver.reset(); });    // goes away in the middle of an emission
    auto record = signal.connect(receiver.get(), [&](int) { ++calls; });
    signal.emitSignal(0);
    signal.emitSignal(0);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(record->connected);
}

TEST(SignalImplTest, MemberFunctionOfAReceiverIsCalledUntilItGoes)
{
    struct Listener : SignalReceiver
    {
        void onValue(int v) { values.push_back(v); }
        std::vector<int> values;
    };
    IntSignal signal;
    Listener listener;
    signal.connect(&listener, &Listener::onValue);
    signal.emitSignal(4);
    // One connection is ended, so the value 5 emitted next is not stored.
    EXPECT_EQ(signal.disconnect(&listener), 1);
    signal.emitSignal(5);
    EXPECT_EQ(listener.values, std::vector<int>{4});
}

TEST(SignalImplTest, GuardedHandlerMayConnectToAndEmitItsOwnSignal)
{
    SignalImpl<true> signal;
    Trace trace;
    bool connected = false;
    signal.connect([&] {
        trace.calls.push_back("first");
        if (!connected)
        {
            connected = true;
            signal.connect([&] { trace.calls.push_back("late"); });
        }
        signal.emitSignal();    // re-entrant: dropped, and the recursive lock lets it through
    });
    signal.emitSignal();
    // "late" is connected during the first emission, so it waits for the second; the nested
    // requests add nothing to either.
    EXPECT_EQ(trace.calls, names({"first"}));
    signal.emitSignal();
    EXPECT_EQ(trace.calls, names({"first", "first", "late"}));
}

// Another thread's emission or connect waits until the running emission, handlers included,
// is over.
TEST(SignalImplTest, GuardedEmissionHoldsItsLockThroughTheHandlers)
{
    for (bool contenderConnects : {false, true})
    {
        SCOPED_TRACE(contenderConnects ? "connect" : "emit");
        SignalImpl<true> signal;
        // Guards the event list alone, so that the record of an overlap would be orderly even if
        // the signal's own lock failed to prevent it.
        std::mutex eventsMutex;
        std::vector<std::string> events;
        std::atomic<bool> firstStarted = false;
        std::atomic<int> emission = 0;
        auto record = [&](std::string event) {
            std::lock_guard lock(eventsMutex);
            events.push_back(std::move(event));
        };
        signal.connect([&] {
            const int n = ++emission;
            record("start" + std::to_string(n));
            if (n == 1)
            {
                // Set after "start1" is recorded, so the contender cannot begin before the first
                // emission is inside its handler. The sleep then gives it 30 ms to break in;
                // without the lock its event would land between "start1" and "end1".
                firstStarted = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            }
            record("end" + std::to_string(n));
        });
        std::thread first([&] { signal.emitSignal(); });
        while (!firstStarted)
            std::this_thread::yield();
        if (contenderConnects)
        {
            signal.connect([&] { record("late"); });
            record("connected");
        }
        else
            signal.emitSignal();
        // Once joined, no other thread writes events, so the list can be read without its mutex.
        first.join();
        if (contenderConnects)
        {
            EXPECT_EQ(events, names({"start1", "end1", "connected"}));
            // The new handler counts only from this later emission, which runs it after the older
            // one.
            signal.emitSignal();
            EXPECT_EQ(events, names({"start1", "end1", "connected", "start2", "end2", "late"}));
        }
        else
            EXPECT_EQ(events, names({"start1", "end1", "start2", "end2"}));
    }
}

// One receiver's list of connections serves every signal it is connected to: threads that
// connect it to their own signals and end half of those connections at once, while another
// thread emits those signals, leave it holding each connection made and not ended, once.
TEST(SignalImplTest, AReceiverConnectedFromSeveralThreadsAtOnceKeepsEveryConnection)
{
    constexpr int threads = 4;
    constexpr int kept = 4000;
    SignalReceiver receiver;
    std::vector<std::unique_ptr<SignalImpl<true>>> signals;
    for (int t = 0; t < threads; ++t)
        signals.push_back(std::make_unique<SignalImpl<true>>());
    std::atomic<int> calls = 0;
    std::atomic<bool> started = false;
    std::atomic<bool> finished = false;
    std::vector<std::thread> connecting;
    // The thread index is captured by value, because the loop variable changes while the threads
    // start.
    for (int t = 0; t < threads; ++t)
        connecting.emplace_back([&, t] {
            // All threads wait for one flag, so that their work overlaps instead of running one
            // after another as they are created.
            while (!started)
                std::this_thread::yield();
            for (int i = 0; i < kept; ++i)
            {
                signals[std::size_t(t)]->connect(&receiver, [&calls] { ++calls; });
                // Ended straight away, so additions to and removals from the receiver's list are
                // mixed across threads.
                signals[std::size_t(t)]->connect(&receiver, [&calls] { ++calls; })->disconnect();
            }
        });
    std::thread emitting([&] {
        while (!started)
            std::this_thread::yield();
        while (!finished)
            for (const auto& signal : signals)
                signal->emitSignal();
    });
    started = true;
    for (std::thread& thread : connecting)
        thread.join();
    // Set only after the connecting threads are joined, so emissions go on for as long as
    // connections are being made.
    finished = true;
    emitting.join();

    // The emitting thread made an unknown number of calls, so counting starts afresh. One emission
    // of each signal must then give 4 * 4000 = 16000 calls, one for each connection kept.
    calls = 0;
    for (const auto& signal : signals)
    {
        EXPECT_EQ(receiver.connectionsOf(*signal).size(), std::size_t(kept));
        signal->emitSignal();
    }
    EXPECT_EQ(calls, threads * kept);
    for (const auto& signal : signals)
    {
        EXPECT_EQ(signal->disconnect(&receiver), kept);
        EXPECT_TRUE(receiver.connectionsOf(*signal).empty());
    }
}

// Receivers destroyed while another thread ends their connections, one at a time or by destroying
// their signal, end the rest and are told of no end once gone: no connection stays connected, and
// once the signal is gone nothing but the caller of connect holds one.
TEST(SignalImplTest, ReceiversDestroyedWhileAnotherThreadEndsTheirConnectionsLeaveNoneBehind)
{
    constexpr int perBatch = 1000;
    // The first batch's signal is destroyed; batches of connections ended one at a time follow
    // until this many receivers were destroyed while the other thread was ending their connection,
    // which takes more batches where the two threads seldom run side by side.
    constexpr int overlapsWanted = 100;
    constexpr int lastBatch = 10;
    int overlaps = 0;
    // Batches 0 and 1 run in any case; further ones run only while overlaps are too few, up to
    // batch 10.
    for (int batch = 0; batch <= lastBatch && (batch < 2 || overlaps < overlapsWanted); ++batch)
    {
        const bool destroyingTheSignal = batch == 0;
        SCOPED_TRACE(destroyingTheSignal ? "the signal destroyed" : "the connections ended one at a time");
        auto signal = std::make_unique<SignalImpl<true>>();
        std::vector<std::unique_ptr<SignalReceiver>> receivers(perBatch);
        std::vector<std::shared_ptr<SignalConnection>> records(perBatch);
        for (std::size_t i = 0; i < perBatch; ++i)
        {
            receivers[i] = std::make_unique<SignalReceiver>();
            records[i] = signal->connect(receivers[i].get(), [] {});
        }
        // The receiver whose connection the other thread is ending, the last one it ended and the
        // last one destroyed: each thread is at most one receiver ahead of the other.
        std::atomic<int> ending = -1;
        std::atomic<int> ended = -1;
        std::atomic<int> destroyed = -1;
        // Spinning a while before yielding keeps both threads running side by side.
        const auto await = [](const std::atomic<int>& value, int atLeast) {
            for (int spins = 0; value < atLeast; ++spins)
                if (spins > 1000)
                    std::this_thread::yield();
        };
        std::thread other([&] {
            if (destroyingTheSignal)
            {
                // Past the last index, so it releases all of the main thread's waits at once, and
                // receivers are destroyed while the signal is going away.
                ending = perBatch;
                signal.reset();
                return;
            }
            for (int i = 0; i < perBatch; ++i)
            {
                // Waits until the previous receiver is gone, which keeps the two threads working
                // on the same index.
                await(destroyed, i - 1);
                ending = i;
                records[std::size_t(i)]->disconnect();
                ended = i;
            }
        });
        for (int i = 0; i < perBatch; ++i)
        {
            await(ending, i);
            // A delay that differs from one receiver to the next sweeps the destruction across
            // the other thread's ending of the connection.
            for (std::atomic<int> delay = 0; delay < i % 16; ++delay)
                ;
            // Counts a receiver when the other thread has not yet finished ending its connection
            // just before the destruction starts.
            overlaps += !destroyingTheSignal && ended < i;
            receivers[std::size_t(i)].reset();
            destroyed = i;
        }
        other.join();
        // In the first batch the other thread has already destroyed the signal, and this does
        // nothing.
        signal.reset();
        // A count of one is the handle in records; a higher one would mean that something else
        // still holds the connection.
        int leftBehind = 0;
        for (const auto& record : records)
            leftBehind += record->connected || record.use_count() != 1;
        EXPECT_EQ(leftBehind, 0);
    }
}

TEST(SignalImplTest, GuardedThrowingHandlerReleasesTheLock)
{
    SignalImpl<true> signal;
    bool fail = true;
    int calls = 0;
    signal.connect([&] {
        ++calls;
        if (fail)
            throw std::runtime_error("handler failed");
    });
    EXPECT_THROW(signal.emitSignal(), std::runtime_error);
    fail = false;
    // The retry must come from another thread: the lock is recursive, so this thread could take it
    // again even if the throw had left it held.
    std::thread other([&] { signal.emitSignal(); });
    other.join();
    EXPECT_EQ(calls, 2);
}

TEST(SignalImplTest, GuardedDeferredEmissionsAreDeliveredOnceWhenDeferralEnds)
{
    SignalImpl<true> signal;
    int calls = 0;
    signal.connect([&] { ++calls; });
    signal.setDeferring(true);
    // Two emissions during deferral merge into a single delivery, made when deferral ends.
    signal.emitSignal();
    signal.emitSignal();
    EXPECT_EQ(calls, 0);
    signal.setDeferring(false);
    EXPECT_EQ(calls, 1);
    // Nothing is pending any more, so ending deferral again delivers nothing.
    signal.setDeferring(false);
    EXPECT_EQ(calls, 1);
}
