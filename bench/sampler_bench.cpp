// Per-tick cost of the samplers: ./corvane_bench
#include "monitors/NetworkMonitor.h"
#include "monitors/ProcessMonitor.h"
#include "monitors/SystemMonitor.h"
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace corvane;

static void BM_SystemTick(benchmark::State &state)
{
    // Each timed iteration both samples and publishes, so the time covers reading the host and
    // handing the snapshot on.
    SystemMonitor mon(makeLinuxHostStats(), Clock::system(), false);
    for (auto _ : state) {
        auto s = mon.sampler().sample();
        mon.publish(s);
    }
}
BENCHMARK(BM_SystemTick);

static void BM_ProcessTickThisMachine(benchmark::State &state)
{
    ProcessMonitor mon(makeLinuxProcessTable(), Clock::system(), false);
    // One untimed sample first keeps the first read out of the timing; the loop measures only
    // later ticks.
    mon.sampler().sample();
    for (auto _ : state) {
        auto s = mon.sampler().sample();
        mon.publish(s);
    }
    // Set after the run from the last published table, so time per tick can be read against the
    // number of processes.
    state.counters["processes"] = mon.totalProcesses();
}
BENCHMARK(BM_ProcessTickThisMachine)->Unit(benchmark::kMicrosecond);

// A /proc of 500 processes with realistic stat lines.
static void BM_ProcessTick500(benchmark::State &state)
{
    QTemporaryDir dir;
    // Each pid gets its own folder and stat file; the figures vary with the pid, e.g. pid 2 writes
    // 26, 14 and 62.
    for (int pid = 1; pid <= 500; ++pid) {
        QDir(dir.path()).mkpath(QString::number(pid));
        QFile f(dir.path() + '/' + QString::number(pid) + "/stat");
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("%1 (proc-%1) S 1 %1 %1 0 -1 4194560 5000 90000 100 200 %2 %3 300 400 20 0 1 0 "
                               "10 170000000 %4 18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 3 0 0 0 0 0\n")
                    .arg(pid).arg(pid * 13).arg(pid * 7).arg(pid * 31).toUtf8());
    }
    // The table reads the temporary folder in place of the system's own.
    ProcessMonitor mon(makeLinuxProcessTable(dir.path()), Clock::system(), false);
    mon.sampler().sample();
    for (auto _ : state) {
        auto s = mon.sampler().sample();
        mon.publish(s);
    }
    state.counters["processes"] = mon.totalProcesses();
}
BENCHMARK(BM_ProcessTick500)->Unit(benchmark::kMicrosecond);

// The links of this machine (run it in a namespace of many veth pairs to see them cost).
static void BM_NetworkTickThisMachine(benchmark::State &state)
{
    NetworkSampler sampler(makeLinuxNetworkCounters(), Clock::system());
    sampler.sample();
    // With no publish here, DoNotOptimize keeps the sample's result from being thrown away.
    for (auto _ : state)
        benchmark::DoNotOptimize(sampler.sample());
}
BENCHMARK(BM_NetworkTickThisMachine)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Takes the benchmark library's own flags out of argc and argv.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
