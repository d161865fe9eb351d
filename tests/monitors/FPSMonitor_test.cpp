/*
 * Tests FPSMonitor with a fake clock and a fake display link whose state lives in a shared object,
 * so each test feeds frames or refreshes, moves the clock, and calls publish() by hand. The checks
 * then read currentFPS() or count the monitor's signals. The rate cases check that the figure is
 * frames divided by the seconds since the last publication. The counting-link cases use a link
 * that reports a running refresh counter rather than a call per frame. The batch cases check that,
 * with a PublicationBatch installed, the figure is computed at publish() but shown only at
 * flush().
 */
#include "fakes/FakeClock.h"
#include "fakes/FakeDisplayLink.h"
#include "monitors/FPSMonitor.h"
#include "monitors/Publish.h"

#include <QSignalSpy>
#include <QTest>

#include "support/ParamNames.h"
#include "support/QuietWaits.h"
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace corvane;
using namespace corvane::test;

namespace {

// Every link that make() builds shares one state object with the test, so the test can push frames
// and read start and stop counts through whichever link the monitor holds at the time.
struct Rig {
    FakeClock clock;
    std::shared_ptr<FakeDisplayLink::Shared> link = std::make_shared<FakeDisplayLink::Shared>();
    // When false, the factory returns nullptr, which models a platform with no display link.
    bool linkAvailable = true;
    std::unique_ptr<FPSMonitor> make(bool autoStart = true)
    {
        // The factory captures this, so the Rig must outlive the monitor. Each test declares the
        // Rig before the monitor, so the monitor is destroyed first.
        return std::make_unique<FPSMonitor>(
            [this]() -> std::unique_ptr<DisplayLink> {
                return linkAvailable ? std::make_unique<FakeDisplayLink>(link) : nullptr;
            },
            clock, autoStart);
    }
    void frames(int n) { FakeDisplayLink::frames(*link, n); }
};

} // namespace

// Frames delivered over the given seconds, and the figure expected after one publication.
struct RateCase {
    int frames;
    double seconds;
    double fps;
    // Another window is attached halfway through the interval.
    bool windowChange = false;
};

class FPSRate : public ::testing::TestWithParam<RateCase> {};

// Half the frames arrive in each half of the interval. For example, 59 frames in 1.02 s arrive as
// 29 then 30, and 59 / 1.02 ≈ 57.84.
TEST_P(FPSRate, CountsFramesOverTheElapsedInterval)
{
    const auto c = GetParam();
    Rig r;
    auto m = r.make();
    r.frames(c.frames / 2);
    r.clock.advance(c.seconds / 2);
    // Frames counted before the window is attached still count: 30 + 30 over 1 s stays 60.
    if (c.windowChange)
        m->attachWindow(nullptr);
    r.frames(c.frames - c.frames / 2);
    r.clock.advance(c.seconds / 2);
    m->publish();
    EXPECT_NEAR(m->currentFPS(), c.fps, 0.01);
    // The count starts again from zero.
    r.clock.advance(1.0);
    m->publish();
    // A second with no frames publishes 0, which shows the frame count was cleared by the first
    // publication.
    EXPECT_DOUBLE_EQ(m->currentFPS(), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, FPSRate,
                         ::testing::Values(RateCase{120, 1.0, 120.0}, RateCase{59, 1.02, 57.84},
                                           RateCase{0, 1.0, 0.0}, RateCase{30, 0.5, 60.0},
                                           RateCase{60, 1.0, 60.0, true}),
    [](const auto &i) {
        return std::to_string(i.param.frames) + "FramesIn" + corvane::test::numberName(i.param.seconds) + "s"
            + (i.param.windowChange ? "AcrossAWindowChange" : "");
    });

// A publication at the same instant has no elapsed time to divide by, so the earlier 60 stays, no
// change signal fires, and the 10 new frames wait for a later publication.
TEST(FPSMonitorTest, NoElapsedTimeKeepsTheFigure)
{
    Rig r;
    auto m = r.make();
    r.frames(60);
    r.clock.advance(1.0);
    m->publish();
    QSignalSpy spy(m.get(), &FPSMonitor::currentFPSChanged);
    r.frames(10);
    m->publish(); // same instant
    EXPECT_EQ(spy.count(), 0);
    EXPECT_DOUBLE_EQ(m->currentFPS(), 60.0);
}

TEST(FPSMonitorTest, NominalRefreshComesFromTheLinkWhenItKnowsOne)
{
    Rig r;
    // 60000 / 1001 ≈ 59.94 Hz, a fractional rate the link reports as known.
    r.link->nominal = 60000.0 / 1001.0;
    auto m = r.make();
    EXPECT_NEAR(m->refreshNominalHz(), 59.94, 0.001);
    m->stop();
    // After a restart, a zero, NaN or negative nominal rate from the link leaves the earlier 59.94
    // in place, as does a link that reports none at all.
    for (double bad : {0.0, std::nan(""), -60.0}) {
        r.link->nominal = bad;
        m->start();
        EXPECT_NEAR(m->refreshNominalHz(), 59.94, 0.001) << bad;
        m->stop();
    }
    r.link->nominal = std::nullopt;
    m->start();
    EXPECT_NEAR(m->refreshNominalHz(), 59.94, 0.001);
}

TEST(FPSMonitorTest, WithoutALinkItStaysStoppedAtZero)
{
    Rig r;
    r.linkAvailable = false;
    auto m = r.make();
    EXPECT_FALSE(m->isRunning());
    EXPECT_FALSE(m->scheduler()->isActive());
    EXPECT_EQ(m->currentFPS(), 0.0);
    EXPECT_EQ(m->refreshNominalHz(), 0.0);
}

TEST(FPSMonitorTest, StoppedCountsNothingAndPublishesNothing)
{
    Rig r;
    auto m = r.make();
    r.frames(5);
    m->stop();
    EXPECT_FALSE(m->isRunning());
    EXPECT_FALSE(m->scheduler()->isActive());
    r.frames(100); // the link is stopped: not counted
    QSignalSpy spy(m.get(), &FPSMonitor::currentFPSChanged);
    // Lets one scheduler cadence pass, so a tick would have happened if the monitor were still
    // publishing.
    ASSERT_TRUE(test::passTicks(m->scheduler()->cadence(), 1, r.clock));
    EXPECT_EQ(spy.count(), 0);

    // Frames from before the stop count in the first publication after start(), over the
    // time since start().
    m->start();
    EXPECT_TRUE(m->isRunning());
    r.frames(5);
    r.clock.advance(1.0);
    // Waits up to 2.5 s for the scheduler's own publication: 5 frames before the stop plus 5 after
    // start(), over the 1 s since then, give 10.
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 2500);
    EXPECT_DOUBLE_EQ(m->currentFPS(), 10.0);
}

// make() already started one link, so a second start() stops it and starts another: two starts and
// one stop.
TEST(FPSMonitorTest, SecondStartReplacesTheRunningLink)
{
    Rig r;
    auto m = r.make();
    m->start();
    EXPECT_EQ(r.link->starts, 2);
    EXPECT_EQ(r.link->stops, 1);
    EXPECT_TRUE(m->isRunning());
}

TEST(FPSMonitorTest, FramesFromAnotherThreadAreAllCounted)
{
    Rig r;
    auto m = r.make();
    // Two threads each deliver 5000 frames; all 10000 over 2 s must give 5000, so no frame is lost
    // to the concurrent counting.
    std::thread t([&] { r.frames(5000); });
    r.frames(5000);
    t.join();
    r.clock.advance(2.0);
    m->publish();
    EXPECT_DOUBLE_EQ(m->currentFPS(), 5000.0);
}

// A link that keeps the display's refresh count and is read once a second.
struct CountingRig : Rig {
    // The counter starts well above zero, so the first rate must come from a baseline read and not
    // from zero.
    CountingRig() { link->counter = 5000; }
    void refreshes(uint64_t n) { *link->counter += n; }
};

// 144 refreshes over 1 s give 144, and 59 over 1.02 s give ≈ 57.84. There are three counter reads:
// one per publication plus one more for the baseline.
TEST(FPSMonitorCountingLink, RateIsTheCounterStepOverTheInterval)
{
    CountingRig r;
    auto m = r.make();
    r.refreshes(144);
    r.clock.advance(1.0);
    m->publish();
    EXPECT_DOUBLE_EQ(m->currentFPS(), 144.0);
    r.refreshes(59);
    r.clock.advance(1.02);
    m->publish();
    EXPECT_NEAR(m->currentFPS(), 57.84, 0.01);
    // One reading per publication, none per frame.
    EXPECT_EQ(r.link->counterReads, 3);
}

TEST(FPSMonitorCountingLink, AMissedReadingKeepsTheFigureAndTheNextCoversBoth)
{
    CountingRig r;
    auto m = r.make();
    r.refreshes(60);
    r.clock.advance(1.0);
    m->publish();
    ASSERT_DOUBLE_EQ(m->currentFPS(), 60.0);

    const uint64_t before = *r.link->counter;
    // An empty counter models a missed reading. The monitor still emits updated, but keeps 60 and
    // keeps the old baseline.
    r.link->counter.reset();
    r.clock.advance(1.0);
    QSignalSpy updated(m.get(), &FPSMonitor::updated);
    m->publish();
    EXPECT_EQ(updated.count(), 1);
    EXPECT_DOUBLE_EQ(m->currentFPS(), 60.0); // not a second without frames

    r.link->counter = before + 120;
    r.clock.advance(1.0);
    m->publish();
    EXPECT_DOUBLE_EQ(m->currentFPS(), 60.0); // 120 refreshes over two seconds, not 120 Hz
}

// The counter falls from 5000 to 12. That publishes 0 and makes 12 the new baseline, so 75 more
// refreshes over 1 s give exactly 75.
TEST(FPSMonitorCountingLink, ACounterThatGoesBackStartsAfreshInsteadOfWrapping)
{
    CountingRig r;
    auto m = r.make();
    r.link->counter = 12; // the window moved to an output whose counter is lower
    r.clock.advance(1.0);
    m->publish();
    EXPECT_DOUBLE_EQ(m->currentFPS(), 0.0);
    r.refreshes(75);
    r.clock.advance(1.0);
    m->publish();
    EXPECT_DOUBLE_EQ(m->currentFPS(), 75.0);
}

// The 30 refreshes before the stop are counted once, and the 600 while stopped are dropped. The 90
// total is divided by the 1 s since start(), not the 11 s since the baseline.
TEST(FPSMonitorCountingLink, RefreshesBeforeAStopCountOnceAndThoseWhileStoppedNever)
{
    CountingRig r;
    auto m = r.make();
    r.refreshes(30);
    m->stop();
    r.refreshes(600); // ten seconds hidden
    r.clock.advance(10.0);
    m->start();
    r.refreshes(60);
    r.clock.advance(1.0);
    m->publish();
    EXPECT_DOUBLE_EQ(m->currentFPS(), 90.0); // 30 before the stop, 60 since the start
}

// The figure is counted at the tick but shown with the other monitors' batch, so the
// screen redraws once for the second rather than once more for this monitor.
TEST(FPSMonitorInBatch, CountedAtTheTickShownOnlyWhenTheBatchFlushes)
{
    Rig r;
    r.clock.setWall(1'700'000'000.10);
    PublicationBatch batch(r.clock);
    // Installed before the monitor is made, so this monitor's publications go through the batch.
    batch.install();
    auto m = r.make();
    QSignalSpy changed(m.get(), &FPSMonitor::currentFPSChanged);
    QSignalSpy updated(m.get(), &FPSMonitor::updated);
    r.frames(60);
    r.clock.advance(1.0);
    m->publish();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(updated.count(), 0);
    EXPECT_DOUBLE_EQ(m->currentFPS(), 0.0) << "shown before the batch";
    // The 500 later frames must not change what the flush shows: it stays 60, not 560.
    r.frames(500); // frames after the tick belong to the next second
    batch.flush();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(updated.count(), 1);
    EXPECT_DOUBLE_EQ(m->currentFPS(), 60.0);
}

// The monitor is destroyed while its publication is still pending. The flush must drop that entry
// without touching the monitor, leaving nothing pending.
TEST(FPSMonitorInBatch, AMonitorGoneBeforeTheFlushIsSkipped)
{
    Rig r;
    r.clock.setWall(1'700'000'000.10);
    PublicationBatch batch(r.clock);
    batch.install();
    auto m = r.make();
    r.frames(30);
    r.clock.advance(1.0);
    m->publish();
    EXPECT_EQ(batch.pending(), 1u);
    m.reset();
    batch.flush(); // must not touch the destroyed monitor
    EXPECT_EQ(batch.pending(), 0u);
}
