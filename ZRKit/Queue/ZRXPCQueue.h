// SPDX-License-Identifier: MIT
#pragma once

#include "platform/base/NSError.h"
#include "platform/operations/NSOperationQueue.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <chrono>
#include <functional>
#include <memory>

namespace zr {
class TaskQueueClient;
} // namespace zr

/// Codes, in the domain "com.velmora.error", of tasks that a queue could not have done. What a worker says of a document has
/// the code 101, as with ZRXPC.
enum ZRXPCQueueError : qint64 {
    /// The broker was out of reach for too long, or the client was destroyed. The task may be done all the same.
    ZRXPCQueueUnreachableError = 201,
    /// The time to live has passed.
    ZRXPCQueueExpiredError = 202,
    /// The conversion took longer than the worker allows.
    ZRXPCQueueTimeoutError = 203,
    /// The worker or its browser was lost on each of three tries. The task is among the dead ones.
    ZRXPCQueueLostError = 204,
    /// The task or its result can't be sent: it is too large, or it isn't in the store, or that fails.
    ZRXPCQueueTransferError = 205,
};

/// The client of workers on other machines: ZRXPC's operations by way of a RabbitMQ broker.
///
///     ZRXPCQueue queue({.brokers = {QUrl(QStringLiteral("amqps://user:password@broker.example"))}});
///     const QVariant reply = queue.performXPCWithObject(
///         QVariantMap{{QStringLiteral("data"), QStringLiteral("<h1>Hello</h1>")}});
///
/// A task waits in the broker until a worker (`zrpdf worker`) takes it, for as long as its time to live, and is handed to
/// another worker if one is lost. The broker confirms each message, and a reply is acknowledged, so neither is lost with a
/// connection; the client connects again by itself, to one broker after the other. Each task is answered once, whatever is
/// delivered twice.
///
/// Unlike ZRXPC's, every task is answered in the end, if its client lives and tasks have a time to live: with an error if the
/// broker is out of reach for longer than `brokerLimit`, or if the task's time has passed. Without a time to live, a
/// task waits for a worker for ever.
///
/// Tasks of the queue run one at a time, in the order in which they were given, unless operationQueue() is told otherwise.
/// All operations may be called on any thread. Blocks run on threads of operation queues, except where it says otherwise, and
/// may take their time. The client may be destroyed at any time: tasks without an answer then get
/// ZRXPCQueueUnreachableError.
class ZRXPCQueue : public QObject {
    Q_OBJECT
    Q_PROPERTY(NSOperationQueue *operationQueue READ operationQueue)

public:
    /// Takes a task's result and its error; at most one of them isn't nil.
    using Block = std::function<void(const QVariant &result, const NSError &error)>;

    struct Options {
        /// The broker, or the nodes of a cluster, which are tried in turn: amqp or amqps URLs by RabbitMQ's URI specification,
        /// with "cacertfile", "certfile", "keyfile" and "heartbeat" (seconds) as parameters. Certificates and host names are
        /// always verified.
        QList<QUrl> brokers;
        /// What the names of the queues begin with; workers have the same.
        QString prefix = QStringLiteral("zrpdf");
        /// Whether tasks go to the urgent queue, which workers have instances of their own for.
        bool isUrgent = false;
        /// After that, tasks that aren't answered are answered with an error, and no worker begins them; 0 for never.
        std::chrono::milliseconds timeToLive{0};
        /// Where bodies of more than 1 MiB go: a file URL of a folder that workers share, or an http or https URL below
        /// which PUT, GET and DELETE are allowed. Without one, bodies of up to 16 MiB pass through the broker.
        QUrl store;
        /// How long the broker may be out of reach before tasks are answered with an error.
        std::chrono::milliseconds brokerLimit = std::chrono::seconds(60);
        /// How long the broker keeps replies for this client while that has no connection.
        std::chrono::milliseconds replyExpiry = std::chrono::minutes(10);
    };

    /// Connects in the background; nothing is sent yet. Raises NSInvalidArgumentException for URLs, prefixes and times that can't
    /// be meant.
    explicit ZRXPCQueue(const Options &options);
    ~ZRXPCQueue() override;

    /// Queues a task that asks whether there is a worker; it converts nothing.
    void performXPCBoot();
    /// Sends the task past the queue and returns at once.
    void performXPCAsyncWithObject(const QVariant &object, const Block &block);
    /// Queues the task and waits until it is finished.
    /// \return the result; nil, after a line in the log, if there is none
    QVariant performXPCWithObject(const QVariant &object);
    /// Queues the task, waits until it is finished, and calls the block, if there is one, on this thread.
    void performXPCSynchronousWithObject(const QVariant &object, const Block &block);

    /// The queue of this client's tasks.
    NSOperationQueue *operationQueue() const;

private:
    class Task;
    std::shared_ptr<Task> add(const QVariant &object);

    const Options m_options;
    const std::shared_ptr<zr::TaskQueueClient> m_client;
    const std::unique_ptr<NSOperationQueue> m_queue;
};
