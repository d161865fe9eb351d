#include "platform/NetworkCounters.h"
#include "platform/linux/SysFile.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corvane {
namespace {

std::vector<std::string_view> fields(std::string_view line)
{
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            out.push_back(line.substr(start, i - start));
    }
    return out;
}

std::optional<uint64_t> hex(std::string_view s)
{
    uint64_t v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v, 16);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size())
        return std::nullopt;
    return v;
}

constexpr uint64_t kRouteUp = 0x1;

class LinuxNetworkCounters final : public NetworkCounters {
public:
    LinuxNetworkCounters(const QString &sysRoot, const QString &procRoot)
        : m_dir(sysRoot.toStdString() + "/class/net"), m_route(procRoot.toStdString() + "/net/route"),
          m_route6(procRoot.toStdString() + "/net/ipv6_route")
    {
    }

    ~LinuxNetworkCounters() override
    {
        for (auto &[name, link] : m_links)
            closeHeld(link);
        if (m_listing)
            ::closedir(m_listing);
    }

    std::optional<QList<InterfaceCounters>> interfaces() override
    {
        // The listing stays open and is read again from the start: at the descriptor limit
        // the counted links still read.
        if (m_listing) {
            ::rewinddir(m_listing);
        } else if (!(m_listing = ::opendir(m_dir.c_str()))) {
            fail(errno);
            return std::nullopt;
        }
        const std::string routed = defaultRouteInterface();
        struct Entry {
            uint64_t index;
            InterfaceCounters c;
        };
        std::vector<Entry> entries;
        ++m_pass;
        int outOfFiles = 0;
        while (dirent *e = ::readdir(m_listing)) {
            if (e->d_name[0] == '.')
                continue;
            Link &l = link(e->d_name, e->d_ino);
            l.pass = m_pass;
            Entry en;
            en.c.name = QString::fromUtf8(e->d_name);
            en.c.physical = l.physical;
            en.c.defaultRoute = !routed.empty() && routed == e->d_name;
            if (l.physical) {
                if (!readCounters(e->d_name, l, en.c, outOfFiles)) {
                    // Gone under the held files, or back as another link: read afresh.
                    closeHeld(l);
                    l = describe(e->d_name, e->d_ino);
                    l.pass = m_pass;
                    en.c.physical = l.physical;
                    if (l.physical)
                        readCounters(e->d_name, l, en.c, outOfFiles);
                }
            } else {
                // Never counted: its counters are not read, and nothing of it is held.
                en.c.linkLevel = false;
            }
            en.index = l.index;
            entries.push_back(std::move(en));
        }
        // Links no longer listed are forgotten.
        for (auto it = m_links.begin(); it != m_links.end();) {
            if (it->second.pass != m_pass) {
                closeHeld(it->second);
                it = m_links.erase(it);
            } else {
                ++it;
            }
        }
        if (outOfFiles) {
            // A counted link left out would make the next tick's rate its whole counter.
            fail(outOfFiles);
            return std::nullopt;
        }
        if (std::exchange(m_failing, false))
            sysfile::noteCleared(m_dir);
        // The kernel's own order is the interface index.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry &a, const Entry &b) { return a.index < b.index; });
        QList<InterfaceCounters> out;
        out.reserve(static_cast<qsizetype>(entries.size()));
        for (auto &e : entries)
            out.append(std::move(e.c));
        return out;
    }

private:
    // What cannot change while a link exists is read when it appears. The byte counters of
    // the first few counted links stay open and are read again from the start each tick
    // (sysfs makes them afresh); past those, and for links never counted, nothing is held.
    // A link removed or made anew under the same name fails the held files' reads, or is a
    // new directory entry.
    static constexpr size_t kMaxHeldLinks = 8;
    struct Link {
        ino_t inode = 0;
        int rx = -1;
        int tx = -1;
        uint64_t index = UINT64_MAX;
        bool physical = false;
        uint64_t pass = 0;
    };

    Link describe(const char *name, ino_t inode) const
    {
        const std::string base = m_dir + "/" + name;
        Link l;
        l.inode = inode;
        l.index = sysfile::readU64(base + "/ifindex").value_or(UINT64_MAX);
        l.physical = !isVirtual(base);
        return l;
    }

    Link &link(const char *name, ino_t inode)
    {
        auto [it, added] = m_links.try_emplace(name);
        if (!added && it->second.inode != inode) {
            closeHeld(it->second);
            added = true;
        }
        if (added)
            it->second = describe(name, inode);
        return it->second;
    }

    void closeHeld(Link &l)
    {
        if (l.rx >= 0)
            --m_heldLinks;
        for (int fd : {l.rx, l.tx})
            if (fd >= 0)
                ::close(fd);
        l.rx = l.tx = -1;
    }

    void fail(int err)
    {
        m_failing = true;
        sysfile::noteFailure(m_dir, err);
    }

    static bool outOfFiles(int err) { return err == EMFILE || err == ENFILE; }

    // Fills the counters of a counted link; false when held files no longer read.
    bool readCounters(const char *name, Link &l, InterfaceCounters &c, int &outOfFilesErr)
    {
        std::optional<uint64_t> rx, tx;
        if (l.rx >= 0) {
            rx = readHeld(l.rx);
            tx = readHeld(l.tx);
            if (!rx || !tx)
                return false;
        } else {
            const std::string base = m_dir + "/" + name + "/statistics/";
            if (m_heldLinks < kMaxHeldLinks) {
                const int rxFd = ::open((base + "rx_bytes").c_str(), O_RDONLY | O_CLOEXEC);
                const int rxErr = errno;
                const int txFd = rxFd >= 0 ? ::open((base + "tx_bytes").c_str(), O_RDONLY | O_CLOEXEC) : -1;
                const int err = rxFd < 0 ? rxErr : errno;
                if (rxFd >= 0 && txFd >= 0) {
                    l.rx = rxFd;
                    l.tx = txFd;
                    ++m_heldLinks;
                    rx = readHeld(l.rx);
                    tx = readHeld(l.tx);
                } else {
                    if (rxFd >= 0)
                        ::close(rxFd);
                    if (outOfFiles(err))
                        outOfFilesErr = err;
                }
            } else {
                rx = readOnce(base + "rx_bytes", outOfFilesErr);
                tx = readOnce(base + "tx_bytes", outOfFilesErr);
            }
        }
        c.linkLevel = rx.has_value() && tx.has_value();
        c.rxBytes = rx.value_or(0);
        c.txBytes = tx.value_or(0);
        return true;
    }

    std::optional<uint64_t> readHeld(int fd)
    {
        if (!sysfile::readFdSingle(fd, m_counter, 64) || m_counter.empty())
            return std::nullopt;
        std::string_view s(m_counter);
        return sysfile::parseU64(s);
    }

    std::optional<uint64_t> readOnce(const std::string &path, int &outOfFilesErr)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            if (outOfFiles(errno))
                outOfFilesErr = errno;
            return std::nullopt;
        }
        const auto v = readHeld(fd);
        ::close(fd);
        return v;
    }

    // Class entries are links into the device tree; tunnels, bridges, veth pairs and the
    // loopback all sit under devices/virtual/net.
    static bool isVirtual(const std::string &classEntry)
    {
        char target[1024];
        const ssize_t n = ::readlink(classEntry.c_str(), target, sizeof target - 1);
        if (n <= 0)
            return false; // not a link: a plain directory tells nothing
        return std::string_view(target, static_cast<size_t>(n)).find("/devices/virtual/") != std::string_view::npos;
    }

    std::string defaultRouteInterface()
    {
        std::string best;
        uint64_t bestMetric = UINT64_MAX;
        if (m_route.read(m_buf)) {
            // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
            std::string_view all(m_buf);
            bool header = true;
            while (!all.empty()) {
                const size_t eol = all.find('\n');
                const std::string_view line = all.substr(0, eol);
                all.remove_prefix(eol == std::string_view::npos ? all.size() : eol + 1);
                if (std::exchange(header, false))
                    continue;
                const auto f = fields(line);
                if (f.size() < 8)
                    continue;
                const auto dest = hex(f[1]), flags = hex(f[3]), mask = hex(f[7]);
                if (dest != 0u || mask != 0u || !flags || !(*flags & kRouteUp))
                    continue;
                uint64_t dec = UINT64_MAX; // this file's metric is decimal
                std::from_chars(f[6].data(), f[6].data() + f[6].size(), dec);
                if (best.empty() || dec < bestMetric) {
                    best.assign(f[0]);
                    bestMetric = dec;
                }
            }
        }
        if (!best.empty())
            return best;
        if (m_route6.read(m_buf)) {
            // dest prefix src srcprefix nexthop metric refcnt use flags device (hex fields)
            std::string_view all(m_buf);
            while (!all.empty()) {
                const size_t eol = all.find('\n');
                const std::string_view line = all.substr(0, eol);
                all.remove_prefix(eol == std::string_view::npos ? all.size() : eol + 1);
                const auto f = fields(line);
                if (f.size() < 10 || f[0] != std::string_view("00000000000000000000000000000000") || f[1] != "00")
                    continue;
                const auto flags = hex(f[8]), metric = hex(f[5]);
                // An unreachable default is put on the loopback.
                if (!flags || !(*flags & kRouteUp) || f[9] == "lo" || !metric)
                    continue;
                if (best.empty() || *metric < bestMetric) {
                    best.assign(f[9]);
                    bestMetric = *metric;
                }
            }
        }
        return best;
    }

    std::string m_dir;
    DIR *m_listing = nullptr;
    std::unordered_map<std::string, Link> m_links;
    size_t m_heldLinks = 0;
    bool m_failing = false;
    uint64_t m_pass = 0;
    std::string m_counter;
    sysfile::ReopenableFile m_route;
    sysfile::ReopenableFile m_route6;
    std::string m_buf;
};

} // namespace

std::unique_ptr<NetworkCounters> makeLinuxNetworkCounters(const QString &sysRoot, const QString &procRoot)
{
    return std::make_unique<LinuxNetworkCounters>(sysRoot, procRoot);
}

} // namespace corvane
