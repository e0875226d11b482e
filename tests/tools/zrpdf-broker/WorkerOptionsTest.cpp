// SPDX-License-Identifier: MIT
#include "tools/zrpdf-broker/WorkerOptions.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace zr;

namespace {

WorkerOptions parsed(const QList<QByteArray> &arguments) {
    QByteArray problem;
    const WorkerOptions options = WorkerOptions::parse(arguments, &problem);
    EXPECT_EQ(problem.toStdString(), "");
    return options;
}

QByteArray problemOf(const QList<QByteArray> &arguments) {
    QByteArray problem;
    WorkerOptions::parse(QList<QByteArray>{"--broker", "amqp://host"} + arguments, &problem);
    return problem;
}

} // namespace

TEST(WorkerOptions, HaveDefaults) {
    const WorkerOptions options = parsed({"--broker", "amqp://host"});
    EXPECT_EQ(options.broker.brokers, QList<QUrl>{QUrl(u"amqp://host"_s)});
    EXPECT_EQ(options.broker.prefix, u"zrpdf");
    EXPECT_TRUE(options.broker.store.isEmpty());
    EXPECT_GE(options.instances, 1);
    EXPECT_EQ(options.urgentInstances, 1);
    EXPECT_EQ(options.timeout, std::chrono::seconds(60));
    EXPECT_EQ(networkModeName(options.network), u"public");
    EXPECT_FALSE(options.verbose);
}

TEST(WorkerOptions, TakeValuesInBothForms) {
    const QTemporaryDir folder;
    const WorkerOptions options =
        parsed({"--broker=amqp://one", "--broker", "amqps://two", "-j", "3", "--urgent=0", "-t", "1.5",
                "--prefix=a.b", "--store=" + QUrl::fromLocalFile(folder.path()).toEncoded(), "--store-age",
                "2", "--network=none", "-v"});
    EXPECT_EQ(options.broker.brokers.size(), 2);
    EXPECT_EQ(options.instances, 3);
    EXPECT_EQ(options.urgentInstances, 0);
    EXPECT_EQ(options.timeout, std::chrono::milliseconds(1500));
    EXPECT_EQ(options.broker.prefix, u"a.b");
    EXPECT_EQ(options.broker.store, QUrl::fromLocalFile(folder.path()));
    EXPECT_EQ(options.storeAge, std::chrono::hours(2));
    EXPECT_EQ(networkModeName(options.network), u"none");
    EXPECT_TRUE(options.verbose);
}

TEST(WorkerOptions, ReadBrokersFromAFile) {
    const QTemporaryDir folder;
    const QString path = folder.filePath(u"broker"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# the cluster\namqps://user:secret@one\n\n  amqps://two \n");
    file.close();
    const WorkerOptions options = parsed({"--broker-file", path.toUtf8()});
    EXPECT_EQ(options.broker.brokers,
              (QList<QUrl>{QUrl(u"amqps://user:secret@one"_s), QUrl(u"amqps://two"_s)}));
    EXPECT_TRUE(problemOf({"--broker-file", "/no/such/file"}).contains("can't be read"));
}

TEST(WorkerOptions, SayWhatIsWrong) {
    QByteArray problem;
    WorkerOptions::parse({}, &problem);
    EXPECT_EQ(problem, "no broker; --broker or --broker-file names one");
    for (const QList<QByteArray> &arguments : {QList<QByteArray>{"--broker"},
                                               {"--broker", "http://host"},
                                               {"-j", "0"},
                                               {"-j", "65"},
                                               {"-j", "x"},
                                               {"--urgent", "-1"},
                                               {"-t", "0"},
                                               {"-t", "1201"},
                                               {"-t", "inf"},
                                               {"-t", "nan"},
                                               {"-t", "1e1"},
                                               {"-j", "+1"},
                                               {"-j", " 1"},
                                               {"--prefix", ""},
                                               {"--prefix", "a b"},
                                               {"--store", "ftp://host/"},
                                               {"--store-age", "-1"},
                                               {"--network", "some"},
                                               {"--network"},
                                               {"--verbose=1"},
                                               {"--nonsense"},
                                               {"input.html"}})
        EXPECT_FALSE(problemOf(arguments).isEmpty()) << arguments.join(' ').toStdString();
}

TEST(WorkerOptions, LettersCanBeJoined) {
    const WorkerOptions options = parsed({"--broker", "amqp://host", "-vj3", "-t.5"});
    EXPECT_TRUE(options.verbose);
    EXPECT_EQ(options.instances, 3);
    EXPECT_EQ(options.timeout, std::chrono::milliseconds(500));
}

TEST(WorkerOptions, WhatIsWrongIsASentence) {
    EXPECT_EQ(problemOf({"-j", "0"}).toStdString(),
              "the value of option -j is not a whole number from 1 to 64");
    EXPECT_EQ(problemOf({"--broker", "http://host"}).toStdString(),
              "the value of option --broker is not usable: a broker's URL begins with amqp:// or amqps://");
    EXPECT_EQ(problemOf({"input.html"}).toStdString(), "a worker takes no inputs: input.html");
}

TEST(WorkerOptions, NeverShowPasswords) {
    EXPECT_FALSE(problemOf({"--broker", "amqp://user:secret@host/a/b"}).contains("secret"));
}

TEST(WorkerOptions, GiveHelpWhateverElseIsThere) {
    EXPECT_EQ(parsed({"--help"}).action, WorkerOptions::Action::Help);
    EXPECT_EQ(parsed({"--nonsense", "-V"}).action, WorkerOptions::Action::Version);
}
