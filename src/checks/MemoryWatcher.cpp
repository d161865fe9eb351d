/*
 * Samples memory for the RAM screen. Each reading has the MemoryStats source fill two reused
 * string buffers, one with meminfo text and one with pressure text, and turns them into a
 * MemoryBreakdown. The constructor takes one reading at once, then a scheduler calls tick on the
 * caller's thread every whole second. Each tick replaces the breakdown, appends its used fraction
 * to the capped history and emits updated.
 */
#include "checks/MemoryWatcher.h"

namespace corvane {

MemoryWatcher::MemoryWatcher(QObject *parent) : MemoryWatcher(makeLinuxMemoryStats(), Clock::system(), parent) {}

MemoryWatcher::MemoryWatcher(std::unique_ptr<MemoryStats> stats, const Clock &clock, QObject *parent)
    : QObject(parent), m_stats(std::move(stats))
{
    m_meminfo.reserve(4096);
    m_psi.reserve(256);
    m_breakdown = takeReading();
    // Two small procfs reads: cheap enough for the main thread, where the screen reads them.
    m_scheduler = std::make_unique<SamplerScheduler>(QStringLiteral("corvane.memory-watcher"), Cadence::wholeSecond(),
                                                     [this] { tick(); }, SamplerScheduler::Placement::CallerThread,
                                                     clock);
    m_scheduler->start();
}

MemoryWatcher::~MemoryWatcher() { m_scheduler.reset(); }

MemoryBreakdown MemoryWatcher::takeReading()
{
    const bool haveInfo = m_stats->meminfo(m_meminfo);
    const bool havePsi = m_stats->pressure(m_psi);
    // A failed read passes nullopt rather than the buffer, which may still hold an earlier
    // reading's text.
    return MemoryReading::fromMeminfo(haveInfo ? std::optional<std::string_view>(m_meminfo) : std::nullopt,
                                      m_stats->physicalMemory(), m_stats->pageSize(),
                                      havePsi ? MemoryReading::pressureLevel(m_psi) : std::nullopt);
}

void MemoryWatcher::tick()
{
    m_breakdown = takeReading();
    m_history.push(m_breakdown.usedFraction());
    emit updated();
}

} // namespace corvane
