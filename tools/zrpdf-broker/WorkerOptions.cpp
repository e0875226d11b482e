// SPDX-License-Identifier: MIT
#include "tools/zrpdf-broker/WorkerOptions.h"

#include "tools/converter/PlainNumber.h"

#include <algorithm>
#include <thread>

using namespace zr;

namespace {

constexpr int mostInstances = 64;
/// A broker takes a document back from a worker that has it for half an hour.
constexpr auto longestTimeout = std::chrono::minutes(20);
constexpr double longestAge = 365 * 24;

QByteArray setHours(std::chrono::seconds &time, const QByteArray &value) {
    const auto hours = plainNumber(value);
    if (!hours || *hours < 0.001 || *hours > longestAge)
        return "is not a number from 0.001 to " + QByteArray::number(longestAge);
    time = std::chrono::seconds(std::int64_t(*hours * 3600));
    return {};
}

} // namespace

WorkerOptions WorkerOptions::parse(const QList<QByteArray> &arguments, QByteArray *problem) {
    using Value = const QByteArray &;
    constexpr auto last = CommandOption::Rule::Last;
    WorkerOptions o;
    o.instances = std::clamp(int(std::thread::hardware_concurrency()), 1, mostInstances);
    std::vector<CommandOption> table{
        {'j', "instances", [&](Value v) { return takeCount(o.instances, v, 1, mostInstances); }},
        {0, "urgent", [&](Value v) { return takeCount(o.urgentInstances, v, 0, mostInstances); }},
        {'t', "timeout", [&](Value v) { return takeSeconds(o.timeout, v, longestTimeout); }},
        {0, "store-age", [&](Value v) { return setHours(o.storeAge, v); }},
        {0, "network", [&](Value v) { return takeNetwork(o.network, v); }},
        {'v', "verbose", [&] { o.verbose = true; }},
        {'h', "help", [&] { o.action = Action::Help; }, last},
        {'V', "version", [&] { o.action = Action::Version; }, last},
    };
    const auto brokerTable = o.broker.table();
    table.insert(table.end(), brokerTable.begin(), brokerTable.end());
    *problem =
        readOptions(table, arguments, [](Value input) { return "a worker takes no inputs: " + input; });
    if (o.action != Action::Work)
        problem->clear();
    else if (problem->isEmpty())
        *problem = o.broker.problem();
    return o;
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
