// SPDX-License-Identifier: GPL-3.0-or-later
#include "PackageWithOlderOutputs.h"
#include "RunNames.h"
#include "SplitTestSupport.h"
#include "SystemCallFaults.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace trovik::test {
namespace {

namespace fs = std::filesystem;

// Far longer than the few milliseconds between two steps of a wait made aside; reached only
// where the run waits in place, which would otherwise hang the test.
constexpr auto kPatience = std::chrono::seconds(10);

// The steps of one run as a window meets them: on which thread they come, and how many came
// while a call of the disk's was held up.
class SteppedRun {
public:
    bool step(const RunProgress& progress)
    {
        std::lock_guard lock(mutex_);
        offThread_ = offThread_ || std::this_thread::get_id() != caller_;
        ++steps_;
        if (progress.phase == RunPhase::Sync && stopAt_ != 0 && steps_ >= stopAt_) {
            stopAsked_ = true;
            ++afterStop_;
        }
        changed_.notify_all();
        return !stopAsked_;
    }

    // What a slow disk does: the call takes until the caller has been stepped three more times.
    void slowCall()
    {
        std::unique_lock lock(mutex_);
        ++slowCalls_;
        const int from = steps_;
        if (stopInSlowCall_ && stopAt_ == 0)
            stopAt_ = from + 1;
        answered_ = changed_.wait_for(lock, kPatience, [&] { return steps_ >= from + 3 || stopAsked_; }) && answered_;
    }

    void stopInSlowCall() { stopInSlowCall_ = true; }
    RunOutcome run(const RunRequest& request)
    {
        return extractionRunWithProgress(request, [this](const RunProgress& progress) { return step(progress); });
    }

    int slowCalls() const { return slowCalls_; }
    bool answered() const { return answered_; }
    bool offThread() const { return offThread_; }
    int stepsAfterStop() const { return afterStop_; }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    const std::thread::id caller_ = std::this_thread::get_id();
    int steps_ = 0;
    int slowCalls_ = 0;
    int stopAt_ = 0;
    int afterStop_ = 0;
    bool stopInSlowCall_ = false;
    bool stopAsked_ = false;
    bool answered_ = true;
    bool offThread_ = false;
};

class WaitAside : public PackageWithOlderOutputs {};

// Each wait for the disk at the end of a run (the sync of either output, of their folder, and
// the close that frees the file an output replaced) is held up by a slow disk: the caller goes
// on being stepped, on its own thread, until the wait is over, and the run ends only then, with
// both names replaced.
TEST_F(WaitAside, CallerIsSteppedWhileTheDiskTakesItsTimeAndTheRunWaitsForIt)
{
    const struct {
        const char* name;
        Call call;
        std::vector<std::string> pathParts;
    } cases[] = {
        {"sync of the XBI", Call::Sync, {"p.xbi"}},
        {"sync of the SWUP", Call::Sync, {"p.ex_"}},
        {"sync of the folder", Call::FolderSync, {dir.path().string()}},
        // The replaced file lies at the temporary's name after an exchange, else at the older
        // name, until it is removed.
        {"close that frees the replaced XBI", Call::Close,
         {temporaryName("p.xbi") + " (deleted)", olderName("p.xbi") + " (deleted)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path("p.xbi"), filler(40000, 3));
        writeFile(path("p.ex_"), filler(300, 5));
        SteppedRun run;
        bool callDone = false;
        for (const std::string& pathPart : c.pathParts) {
            watchCalls(c.call, pathPart, [&] {
                run.slowCall();
                callDone = true;
            });
        }
        const RunOutcome outcome = run.run(both());
        const bool doneAtReturn = callDone;
        clearFaults();
        ASSERT_EQ(outcome.exit, RunExit::Success) << windowText(outcome);
        EXPECT_GE(run.slowCalls(), 1) << "the call was never made";
        EXPECT_TRUE(run.answered()) << "no steps came while the call was held up";
        EXPECT_TRUE(doneAtReturn) << "the run ended before the call was over";
        EXPECT_FALSE(run.offThread()) << "a step came on another thread than the caller's";
        EXPECT_EQ(readFile(path("p.xbi")), slice(content, 9000, content.size()));
        EXPECT_EQ(readFile(path("p.ex_")), slice(content, 0, 9000));
        EXPECT_EQ(contentOf(dir.path()).size(), 3u) << "a hidden file is left";
    }
}

// The SWUP part is written on a second thread while the search reads on; where the disk holds a
// write up (a data sync of many megabytes), the search's next handing over waits for it, and the
// caller goes on being stepped meanwhile.
TEST_F(WaitAside, CallerIsSteppedWhileTheSearchWaitsForTheSwupWrittenBehind)
{
    content = concat({filler(std::size_t(3) << 20), marker(), filler(20000)});
    writeFile(path("p.exe"), content);
    RunRequest request = both();
    request.stepLength = std::size_t(1) << 20;
    SteppedRun run;
    bool held = false;
    watchCalls(Call::Write, "p.ex_", [&] {
        if (!held) {
            held = true;
            run.slowCall();
        }
    });
    const RunOutcome outcome = run.run(request);
    clearFaults();
    ASSERT_EQ(outcome.exit, RunExit::Success) << windowText(outcome);
    EXPECT_TRUE(held) << "the SWUP part was never written";
    EXPECT_TRUE(run.answered()) << "no steps came while the write was held up";
    EXPECT_FALSE(run.offThread()) << "a step came on another thread than the caller's";
    EXPECT_EQ(readFile(path("p.ex_")), slice(content, 0, std::size_t(3) << 20));
    EXPECT_EQ(readFile(path("p.xbi")), slice(content, std::size_t(3) << 20, content.size()));
}

// A stop asked for while an output's sync is held up ends the run as stopped once the sync is
// over, with both names as they were; the caller is not stepped again. A front end that answers
// no events (waitAside off) has the same run wait in place, on its own thread.
TEST_F(WaitAside, StopInAHeldUpSyncLeavesTheNamesAndWaitsInPlaceStayOnTheCallersThread)
{
    const FolderContent before = contentOf(dir.path());
    {
        SteppedRun run;
        run.stopInSlowCall();
        watchCalls(Call::Sync, "p.xbi", [&] { run.slowCall(); });
        const RunOutcome outcome = run.run(both());
        clearFaults();
        EXPECT_EQ(outcome.exit, RunExit::Stopped) << windowText(outcome);
        EXPECT_EQ(run.stepsAfterStop(), 1) << "stepped again after the stop";
        EXPECT_EQ(contentOf(dir.path()), before);
    }
    {
        SteppedRun run;
        RunRequest request = both();
        request.waitAside = false;
        const std::thread::id caller = std::this_thread::get_id();
        std::set<std::thread::id> callers;
        for (const Call call : {Call::Sync, Call::FolderSync, Call::Close})
            watchCalls(call, dir.path().string(), [&] { callers.insert(std::this_thread::get_id()); });
        const RunOutcome outcome = run.run(request);
        clearFaults();
        ASSERT_EQ(outcome.exit, RunExit::Success) << windowText(outcome);
        EXPECT_EQ(callers, std::set<std::thread::id>{caller});
        EXPECT_EQ(readFile(path("p.xbi")), slice(content, 9000, content.size()));
    }
}

} // namespace
} // namespace trovik::test
