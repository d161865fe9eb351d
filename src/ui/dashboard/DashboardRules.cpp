/*
 * Turns raw dashboard readings (hours, fan speeds, signal strength, byte counts, watts) into the
 * fractions, words, chip flags and theme role names the screens show. Most rules check for
 * non-finite or out-of-range input first, so a bad reading gives 0 or the dash instead of a stray
 * value. The DashboardRules methods take QML's doubles, use saturatingCast to fit them into the
 * integer types the free functions expect, and then format the result. The model identifier is
 * read once and kept for the whole process.
 */
#include "ui/dashboard/DashboardRules.h"

#include "common/Formatters.h"
#include "common/Numbers.h"
#include "monitors/SMCMonitor.h"
#include "monitors/WiFiMonitor.h"
#include "platform/MachineInfo.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace corvane::dashboard {

namespace {
// The placeholder for a value with no reading. It is also the model identifier when the machine
// names none.
const QString kDash = QStringLiteral("—");
} // namespace

QString greetingText(int hour)
{
    if (hour >= 5 && hour <= 11)
        return QStringLiteral("Bună dimineața");
    if (hour >= 12 && hour <= 17)
        return QStringLiteral("Bună ziua");
    if (hour >= 18 && hour <= 22)
        return QStringLiteral("Bună seara");
    return QStringLiteral("Noapte bună");
}

QString greetingText(const QDateTime &at) { return greetingText(at.toLocalTime().time().hour()); }

QString modelIdentifier()
{
    // This is a function-local static, so readMachineModel runs on the first call only. Every
    // later call returns the same text, even when that text is the dash.
    static const QString id = readMachineModel().value_or(kDash);
    return id;
}

QSet<QString> parseFavorites(const QString &raw)
{
    QSet<QString> out;
    // For example, "a,,b," gives {a, b}. Pieces are not trimmed, so " b" and "b" count as two
    // different keys.
    for (const QString &piece : raw.split(QLatin1Char(','), Qt::SkipEmptyParts))
        out.insert(piece);
    return out;
}

QString toggledFavorites(const QString &raw, const QString &key)
{
    // A key with a comma would split into several keys when parsed again. An empty key would be
    // dropped as an empty piece.
    if (key.isEmpty() || key.contains(QLatin1Char(',')))
        return raw;
    QSet<QString> keys = parseFavorites(raw);
    // QSet::remove returns false when the key was absent, so one call toggles it. With raw "b,a",
    // key "c" gives "a,b,c" and key "a" gives "b".
    if (!keys.remove(key))
        keys.insert(key);
    QStringList sorted(keys.begin(), keys.end());
    std::sort(sorted.begin(), sorted.end()); // plain code-unit order
    return sorted.join(QLatin1Char(','));
}

bool batteryLow(double percentage, bool charging) { return percentage < 20 && !charging; }

// Unlike batteryLow, a reading of exactly 0 shows no chip, although batteryLow still calls it low.
bool lowBatteryChip(double percentage, bool charging) { return !charging && percentage > 0 && percentage < 20; }

bool thermalChip(double batteryCelsius) { return batteryCelsius > 40.0; }

QString fpsBadgeText(double fps)
{
    if (!std::isfinite(fps) || fps <= 0) // no display refresh to follow
        return kDash;
    return printfInt(saturatingCast<long long>(fps));
}

double levelMeterFraction(double fps, double refreshHz)
{
    // Example: fps 90 at 120 Hz gives 0.75. At 50 Hz the reference is raised to 60, so fps 45
    // gives 0.75. A non-finite refresh rate also falls back to 60.
    const double reference = std::isfinite(refreshHz) ? std::max(60.0, refreshHz) : 60.0;
    if (!std::isfinite(fps) || fps <= 0)
        return 0;
    return std::min(fps / reference, 1.0);
}

double fanFraction(double rpm, double minRPM, double maxRPM)
{
    // A NaN bound fails this test too, because every comparison with NaN is false. Example: 3600
    // rpm in 1200–6000 gives 2400 / 4800 = 0.5, which fanPercent shows as 50.
    if (!(maxRPM > minRPM))
        return 0;
    const double f = (rpm - minRPM) / (maxRPM - minRPM);
    if (!(f > 0)) // also NaN
        return 0;
    return std::min(f, 1.0);
}

int fanPercent(double rpm, double minRPM, double maxRPM)
{
    return saturatingCast<int>(fanFraction(rpm, minRPM, maxRPM) * 100);
}

FanRange fanSliderRange(const QList<SMCFanReading> &fans)
{
    // These apply only without fans. With fans, the range runs from the lowest minimum to the
    // highest maximum, starting from the first fan rather than from these values.
    double lower = 1200;
    double upper = 6000;
    if (!fans.isEmpty()) {
        lower = fans.front().minRPM;
        upper = fans.front().maxRPM;
        for (const auto &f : fans) {
            lower = std::min(lower, f.minRPM);
            upper = std::max(upper, f.maxRPM);
        }
    }
    if (upper > lower && std::isfinite(lower) && std::isfinite(upper))
        return {lower, upper};
    // A range that is inverted or not finite falls back to FanRange's defaults, 1200–6000.
    return {};
}

// Seventy percent of the way up: 1200–6000 gives 4560.
double boostTarget(const FanRange &r) { return (r.upper - r.lower) * 0.7 + r.lower; }

std::optional<int> commandFanIndex(bool hasTarget, int scope)
{
    if (!hasTarget || scope < 0)
        return std::nullopt;
    return scope;
}

double boundedTarget(double rpm, std::optional<int> fanIndex, const QList<SMCFanReading> &fans)
{
    double lo = 0;
    double hi = 0;
    bool any = false;
    // When the chosen index matches no fan, `any` stays false and the target passes through
    // unchanged.
    for (const auto &f : fans) {
        if (fanIndex && f.index != *fanIndex)
            continue;
        if (!(f.maxRPM > f.minRPM) || !std::isfinite(f.maxRPM))
            continue; // no known range: the helper decides
        lo = any ? std::min(lo, f.minRPM) : f.minRPM;
        hi = any ? std::max(hi, f.maxRPM) : f.maxRPM;
        any = true;
    }
    if (!any || !std::isfinite(rpm))
        return rpm;
    // Example: 7000 requested for a fan rated 1200–6000 becomes 6000.
    return std::clamp(rpm, lo, hi);
}

QVariantList fanScopeOptions(const QList<SMCFanReading> &fans)
{
    QVariantList out;
    // The -1 here is the scope that commandFanIndex turns into no single fan.
    out.append(QVariantMap{{QStringLiteral("text"), QStringLiteral("Toate")}, {QStringLiteral("value"), -1}});
    for (const auto &f : fans) {
        QString name = f.name;
        // QString::remove drops every occurrence of this text, not only one at the start.
        name.remove(QStringLiteral("Ventilator "));
        out.append(QVariantMap{{QStringLiteral("text"), name}, {QStringLiteral("value"), f.index}});
    }
    return out;
}

WiFiBand wifiBand(qint64 rssi)
{
    // A positive reading is unknown, but 0 counts as excellent. The bands are -49 and up
    // excellent, -64 to -50 good, -80 to -65 medium, and below -80 weak.
    if (rssi > 0)
        return WiFiBand::unknown;
    if (rssi >= -49)
        return WiFiBand::excellent;
    if (rssi >= -64)
        return WiFiBand::good;
    if (rssi >= -80)
        return WiFiBand::medium;
    return WiFiBand::weak;
}

QString wifiSymbol(qint64 rssi)
{
    switch (wifiBand(rssi)) {
    case WiFiBand::weak: return QStringLiteral("wifi.slash");
    case WiFiBand::medium: return QStringLiteral("wifi.exclamationmark");
    // Good, excellent and unknown readings all get the plain symbol.
    default: return QStringLiteral("wifi");
    }
}

QString wifiColorRole(qint64 rssi)
{
    switch (wifiBand(rssi)) {
    case WiFiBand::weak: return QStringLiteral("critical");
    case WiFiBand::medium: return QStringLiteral("warning");
    case WiFiBand::good: return QStringLiteral("accent");
    case WiFiBand::excellent: return QStringLiteral("good");
    case WiFiBand::unknown: break;
    }
    return QStringLiteral("secondary");
}

QString wifiQualityWord(qint64 rssi) { return WiFiMonitor::signalQualityLabel(rssi); }

double wifiBarFraction(qint64 rssi)
{
    if (rssi > -30)
        return 1;
    // A linear scale from -90 dBm (0) to -30 dBm (1), with lower readings held at -90. Example:
    // -60 gives 30 / 60 = 0.5.
    return static_cast<double>(std::max<qint64>(rssi, -90) + 90) / 60.0;
}

StorageUse storageUse(quint64 totalBytes, quint64 usedBytes)
{
    // Capping at INT64_MAX keeps the signed cast from wrapping. The used figure is then capped at
    // the total, so 600 GB used of 500 GB gives 500 GB and a fraction of 1.
    const qint64 total = static_cast<qint64>(std::min<quint64>(totalBytes, INT64_MAX));
    StorageUse u;
    u.used = static_cast<qint64>(std::min<quint64>(usedBytes, quint64(total)));
    u.fraction = total > 0 ? static_cast<double>(u.used) / static_cast<double>(total) : 0;
    return u;
}

double adapterFill(double deliveringWatts, qint64 maxWatts)
{
    // The negated test also rejects NaN watts. Example: 45 W of 60 W gives 0.75, and 90 W is held
    // at 1.
    if (maxWatts <= 0 || !(deliveringWatts > 0))
        return 0;
    return std::min(deliveringWatts / static_cast<double>(maxWatts), 1.0);
}

} // namespace corvane::dashboard

namespace corvane {

QString DashboardRules::clockTime(const QDateTime &at) const { return corvane::clockTime(at); }

QString DashboardRules::clockDate(const QDateTime &at) const { return dashboardClockDate(at); }

QString DashboardRules::byteCount(double bytes) const
{
    return byteCountText(saturatingCast<quint64>(bytes));
}

QString DashboardRules::whole(double v) const { return wholeText(v); }

QVariantMap DashboardRules::storageBar(double totalBytes, double usedBytes) const
{
    const quint64 total = saturatingCast<quint64>(totalBytes);
    // The trailing text prints the capped used figure, so it never shows more used than total.
    const auto u = dashboard::storageUse(total, saturatingCast<quint64>(usedBytes));
    return {{QStringLiteral("fraction"), u.fraction},
            {QStringLiteral("trailing"), byteCountText(quint64(u.used)) + QStringLiteral(" / ")
                                             + byteCountText(total)}};
}

double DashboardRules::adapterFill(double watts, double maxWatts) const
{
    return dashboard::adapterFill(watts, saturatingCast<qint64>(maxWatts));
}

QString DashboardRules::degrees(double celsius) const
{
    if (std::isnan(celsius))
        return QStringLiteral("—");
    return printfFixed(celsius, 0) + QStringLiteral("°");
}

} // namespace corvane
