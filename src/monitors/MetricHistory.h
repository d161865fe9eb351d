#pragma once
// The last samples of one metric (90 unless told), oldest first. Written on the main thread only.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace corvane {

class MetricHistory : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by a monitor")
    Q_PROPERTY(QList<double> samples READ samples NOTIFY samplesChanged)
    Q_PROPERTY(int capacity READ capacity CONSTANT)
public:
    static constexpr int kCapacity = 90;

    explicit MetricHistory(QObject *parent = nullptr) : QObject(parent) {}
    explicit MetricHistory(int capacity, QObject *parent = nullptr) : QObject(parent), m_capacity(capacity) {}

    const QList<double> &samples() const { return m_samples; }
    int capacity() const { return m_capacity; }

    // Appends, then drops from the front so the last `capacity` remain. Announces once per call.
    void push(double value)
    {
        m_samples.append(value);
        if (m_samples.size() > m_capacity)
            m_samples.remove(0, m_samples.size() - m_capacity);
        emit samplesChanged();
    }

signals:
    void samplesChanged();

private:
    int m_capacity = kCapacity;
    QList<double> m_samples;
};

// What a drawing item uses to follow a history from C++. A QML binding that reads `samples`
// gets a new JS wrapper holding its own copy of the list at every change; a replaced wrapper
// is garbage the collector sees only by its small size on the JS heap, so it runs seldom and
// each wrapper keeps a superseded list alive meanwhile.
class HistoryFeed {
public:
    MetricHistory *history() const { return m_history; }
    // Hands `take` the samples now and at each change, until another history (or none) is set.
    template <typename Take>
    void follow(MetricHistory *h, QObject *receiver, Take take)
    {
        QObject::disconnect(m_connection);
        m_history = h;
        if (h)
            m_connection = QObject::connect(h, &MetricHistory::samplesChanged, receiver, [h, take] { take(h->samples()); });
        take(h ? h->samples() : QList<double>());
    }

private:
    QPointer<MetricHistory> m_history;
    QMetaObject::Connection m_connection;
};

} // namespace corvane
