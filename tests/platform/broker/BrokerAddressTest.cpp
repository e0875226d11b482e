// SPDX-License-Identifier: MIT
#include "platform/broker/BrokerAddress.h"

#include "platform/broker/BrokerError.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace zr;

namespace {

BrokerAddress address(const char *url) {
    return BrokerAddress::fromUrl(QUrl(QString::fromUtf8(url), QUrl::StrictMode));
}

} // namespace

TEST(BrokerAddress, HasDefaultsForAllButTheHost) {
    const BrokerAddress plain = address("amqp://broker.example");
    EXPECT_FALSE(plain.isSecure);
    EXPECT_EQ(plain.host, "broker.example");
    EXPECT_EQ(plain.port, 5672);
    EXPECT_EQ(plain.user, "guest");
    EXPECT_EQ(plain.password, "guest");
    EXPECT_EQ(plain.virtualHost, "/");
    EXPECT_EQ(plain.heartbeat, 10);
    EXPECT_EQ(address("amqps://broker.example").port, 5671);
    EXPECT_EQ(address("amqp://broker.example/").virtualHost, "/");
}

TEST(BrokerAddress, DecodesWhatIsEscaped) {
    const BrokerAddress full =
        address("amqps://us%40er:p%3Ass@broker.example:1234/a%2Fb?cacertfile=/etc/ca%20s.pem&heartbeat=3");
    EXPECT_TRUE(full.isSecure);
    EXPECT_EQ(full.user, "us@er");
    EXPECT_EQ(full.password, "p:ss");
    EXPECT_EQ(full.port, 1234);
    EXPECT_EQ(full.virtualHost, "a/b");
    EXPECT_EQ(full.authorityFile, "/etc/ca s.pem");
    EXPECT_EQ(full.heartbeat, 3);
}

TEST(BrokerAddress, KnowsAddressesOfBothKinds) {
    EXPECT_EQ(address("amqp://127.0.0.1").host, "127.0.0.1");
    EXPECT_EQ(address("amqp://[::1]:1").host, "::1");
    EXPECT_EQ(address("amqp://[::1]:1").shown(), u"amqp://[::1]:1");
}

TEST(BrokerAddress, IsShownWithoutThePassword) {
    EXPECT_EQ(address("amqps://user:secret@broker.example").shown(), u"amqps://broker.example:5671");
}

TEST(BrokerAddress, RefusesWhatCannotBeMeant) {
    for (const char *const url :
         {"", "http://broker.example", "amqp://", "amqp:///host", "broker.example", "amqp://host/a/b",
          "amqp://host/?verify=verify_none", "amqp://host/?heartbeat=0", "amqp://host/?heartbeat=x",
          "amqps://host/?certfile=a", "amqp://host/#x", "amqp://us%00er@host", "amqp://host/?heartbeat=601",
          "amqp://host/?cacertfile=a", "amqp://host/?certfile=a&keyfile=b", "amqp://host:0"})
        EXPECT_THROW(address(url), BrokerError) << url;
}

TEST(BrokerAddress, ComplainsWithoutThePassword) {
    try {
        address("amqp://user:secret@host/a/b");
        FAIL();
    } catch (const BrokerError &error) {
        EXPECT_FALSE(error.text().contains(u"secret"));
    }
}
