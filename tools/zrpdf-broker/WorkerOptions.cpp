// SPDX-License-Identifier: MIT
#include "tools/zrpdf-broker/WorkerOptions.h"

#include <algorithm>
#include <thread>

using namespace zr;

namespace {

constexpr int mostInstances = 64;
/// A broker takes a document back from a worker that has it for half an hour.
constexpr double longestTimeout = 20 * 60;
constexpr double longestAge = 365 * 24;

QByteArray setNumber(int &number, const QByteArray &value, int least) {
    bool good = false;
    number = value.toInt(&good);
    if (good && number >= least && number <= mostInstances)
        return {};
    return "is not a whole number from " + QByteArray::number(least) + " to " +
           QByteArray::number(mostInstances);
}

QByteArray setTime(double &time, const QByteArray &value, double least, double most) {
    bool good = false;
    time = value.toDouble(&good);
    if (good && time >= least && time <= most)
        return {};
    return "is not a number from " + QByteArray::number(least) + " to " + QByteArray::number(most);
}

} // namespace

WorkerOptions WorkerOptions::parse(const QList<QByteArray> &arguments, QByteArray *problem) {
    using Option = BrokerOptions::Option;
    WorkerOptions options;
    options.instances = std::clamp(int(std::thread::hardware_concurrency()), 1, mostInstances);
    std::vector<Option> table = options.broker.table();
    const auto add = [&](const char *name, bool takesValue,
                         std::function<QByteArray(const QByteArray &)> apply) {
        table.push_back({name, takesValue, std::move(apply)});
    };
    for (const char *const name : {"--instances", "-j"})
        add(name, true, [&](const QByteArray &value) { return setNumber(options.instances, value, 1); });
    add("--urgent", true,
        [&](const QByteArray &value) { return setNumber(options.urgentInstances, value, 0); });
    for (const char *const name : {"--timeout", "-t"})
        add(name, true, [&](const QByteArray &value) {
            double seconds = 0;
            QByteArray wrong = setTime(seconds, value, 0.001, longestTimeout);
            options.timeout = std::chrono::milliseconds(std::int64_t(seconds * 1000));
            return wrong;
        });
    add("--store-age", true, [&](const QByteArray &value) {
        double hours = 0;
        QByteArray wrong = setTime(hours, value, 0.001, longestAge);
        options.storeAge = std::chrono::seconds(std::int64_t(hours * 3600));
        return wrong;
    });
    add("--network", true, [&](const QByteArray &value) {
        options.network = QString::fromUtf8(value);
        return value == "all" || value == "public" || value == "none"
                   ? QByteArray()
                   : QByteArray("is none of all, public, none");
    });
    for (const char *const name : {"--verbose", "-v"})
        add(name, false, [&](const QByteArray &) { return options.verbose = true, QByteArray(); });
    for (const char *const name : {"--help", "-h"})
        add(name, false, [&](const QByteArray &) { return options.action = Action::Help, QByteArray(); });
    for (const char *const name : {"--version", "-V"})
        add(name, false, [&](const QByteArray &) { return options.action = Action::Version, QByteArray(); });
    const QList<QByteArray> others = BrokerOptions::apply(table, arguments, problem);
    if (options.action != Action::Work) {
        problem->clear();
        return options;
    }
    if (problem->isEmpty() && !others.isEmpty())
        *problem = (others.front().startsWith('-') ? "unknown option " : "a worker takes no inputs: ") +
                   others.front();
    if (problem->isEmpty())
        *problem = options.broker.problem();
    return options;
}

QByteArray WorkerOptions::help() {
    return R"(usage: zrpdf worker --broker URL [OPTION...]

Converts the documents that others send to a RabbitMQ broker, until it is told to stop: a first SIGTERM or SIGINT lets it
finish what it has begun, a second one ends it.

The broker
      --broker URL         amqp://USER:PASSWORD@HOST:PORT/VIRTUALHOST or amqps://...; several for the nodes of a cluster,
                           which are tried in turn. ?cacertfile=FILE names the authorities that sign their certificates
      --broker-file FILE   such URLs from a file, one a line, so that nobody sees passwords in the list of processes
      --prefix NAME        what the names of the queues begin with (default zrpdf)
      --store URL          where documents of more than 1 MiB are: a shared folder (file URL), or an HTTP server that takes
                           PUT, GET and DELETE
      --store-age HOURS    how long documents stay in a folder that nobody has fetched (default 24)

The work
  -j, --instances N        documents at a time (default: one a processor)
      --urgent N           urgent documents at a time, in addition (default 1; 0 leaves them to others)
  -t, --timeout SECONDS    give up on a document after that time (default 60, at most 1200)
      --network MODE       the most that a document may reach: all, public (the default) or none
  -v, --verbose            log lines of the service, too
  -h, --help               this text
  -V, --version            the version

Exit status
  0  stopped, and everything that was begun is done
  1  stopped, but something could not be finished; other workers get it
  2  bad usage
  6  the conversion service can't be started
)";
}
