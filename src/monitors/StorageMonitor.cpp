/*
 * Samples the disks on a scheduler thread and applies each tick to properties on the main thread.
 * StorageSampler reads the BlockStorage source, sums every drive's byte counters and turns their
 * growth since its previous tick into rates, with the home volume's capacity alongside. publish
 * then assigns the fields, feeds the two histories and announces the changes. The scheduler calls
 * into the sampler, so the scheduler must be destroyed before the sampler.
 */
#include "monitors/StorageMonitor.h"
#include "monitors/Publish.h"
#include "monitors/Rates.h"

#include <algorithm>

namespace corvane {

StorageMonitor::StorageMonitor(QObject *parent)
    : StorageMonitor(makeLinuxBlockStorage(), Clock::system(), true, parent)
{
}

StorageMonitor::StorageMonitor(std::unique_ptr<BlockStorage> source, const Clock &clock, bool autoStart,
                               QObject *parent)
    : QObject(parent), m_sampler(std::make_unique<StorageSampler>(std::move(source), clock)),
      m_readHistory(new MetricHistory(this)), m_writeHistory(new MetricHistory(this))
{
    // Starts on a thread of its own; publish passes on each tick whether the source's reads may
    // hang, which decides whether ticks can move to the shared thread.
    m_scheduler = std::make_unique<SamplerScheduler>(
        QStringLiteral("corvane.storage-sampler"), Cadence::every(m_interval),
        sampleThenPublish(m_sampler.get(), this),
        SamplerScheduler::Placement::OwnThread, clock);
    if (autoStart)
        start();
}

StorageMonitor::~StorageMonitor()
{
    m_scheduler.reset(); // joins the sampler thread before the sampler goes
}

void StorageMonitor::start() { m_scheduler->start(); }
void StorageMonitor::stop() { m_scheduler->stop(); }

void StorageMonitor::setInterval(double seconds)
{
    m_interval = seconds;
    // m_interval is kept as well, so interval() reports what was last set.
    m_scheduler->setCadence(Cadence::every(seconds));
}

StorageSampler::DiskStatistics StorageSampler::sumDrives(const QList<DriveCounters> &drives)
{
    DiskStatistics d;
    for (const auto &drv : drives) {
        // d.name starts as the dash, so only the first drive with a product name sets it: drives
        // with no name, then "A", then "B" give "A".
        if (drv.productName && d.name == u"—")
            d.name = *drv.productName;
        // A counter a drive doesn't report adds 0 to the sum.
        d.read += drv.bytesRead.value_or(0);
        d.written += drv.bytesWritten.value_or(0);
    }
    return d;
}

StorageSampler::Capacity StorageSampler::capacityOf(const VolumeCapacity &v)
{
    Capacity c;
    c.total = v.total.value_or(0);
    // Example: total 500, important 0, available 120 and used absent give free 120 and used 380; a
    // reported used of 600 is cut to 500, and free above total gives used 0 rather than wrapping
    // around.
    const uint64_t important = v.availableForImportantUsage.value_or(0);
    c.free = important != 0 ? important : v.available.value_or(0);
    c.used = std::min(v.used.value_or(c.total > c.free ? c.total - c.free : 0), c.total);
    return c;
}

StorageSnapshot StorageSampler::sample()
{
    const auto drives = m_source->drives();
    const uint64_t now = m_clock.monotonicNs();
    Capacity capacity;
    // Without a home volume the capacity stays at zero.
    if (auto vol = m_source->homeVolume())
        capacity = capacityOf(*vol);

    StorageSnapshot s;
    s.totalBytes = capacity.total;
    s.freeBytes = capacity.free;
    s.usedBytes = capacity.used;
    s.quickReads = !m_source->readsMayBlock();
    // Returning here leaves the baseline untouched, so the next good listing's rate spans the gap;
    // driveName stays absent, so publish keeps the name already shown.
    if (!drives || drives->isEmpty())
        return s;
    DiskStatistics disks = sumDrives(*drives);
    // A zero timestamp means there is no baseline yet: the first tick only records one, and its
    // snapshot has no rates.
    if (m_lastTimestampNs != 0) {
        const double dt = rateInterval(now, m_lastTimestampNs);
        s.rates = StorageSnapshot::Rates{counterRate(disks.read, m_lastRead, dt),
                                         counterRate(disks.written, m_lastWrite, dt)};
    }
    m_lastRead = disks.read;
    m_lastWrite = disks.written;
    m_lastTimestampNs = now;
    s.driveName = std::move(disks.name);
    return s;
}

void StorageMonitor::publish(const Snapshot &s)
{
    // A thread of its own only where a read may hang; otherwise one wake-up less a second.
    m_scheduler->tickOnSharedThread(s.quickReads);
    // Per the header, fields are assigned as they are set and their signals are held until
    // emitAll, which runs after the histories are pushed, so any handler sees the whole tick.
    ChangeSet changes;
    if (s.rates) {
        changes.set(this, m_read, quint64(s.rates->read), &StorageMonitor::readBytesPerSecChanged);
        changes.set(this, m_write, quint64(s.rates->write), &StorageMonitor::writeBytesPerSecChanged);
    }
    if (s.driveName)
        changes.set(this, m_driveName, *s.driveName, &StorageMonitor::driveNameChanged);
    changes.set(this, m_total, quint64(s.totalBytes), &StorageMonitor::totalCapacityBytesChanged);
    changes.set(this, m_free, quint64(s.freeBytes), &StorageMonitor::freeCapacityBytesChanged);
    changes.set(this, m_used, quint64(s.usedBytes), &StorageMonitor::usedCapacityBytesChanged);
    // Ticks without rates (the first, or one after a failed listing) add no history point.
    if (s.rates) {
        m_readHistory->push(static_cast<double>(s.rates->read));
        m_writeHistory->push(static_cast<double>(s.rates->write));
    }
    changes.emitAll();
    emit updated();
}

} // namespace corvane
