// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace zr {

/// Where a broker is and how to log in there, from a URL by RabbitMQ's URI specification:
///
///     amqps://user:password@host:port/virtualhost?cacertfile=FILE&certfile=FILE&keyfile=FILE&heartbeat=SECONDS
///
/// Everything but scheme and host may be missing: user and password are "guest", the port is 5672, or 5671 with TLS, and the
/// virtual host is "/". A server's certificate is always verified, against the system's authorities unless a file is given.
/// One thread at a time.
struct BrokerAddress {
    /// Throws a BrokerError that says what is wrong with the URL.
    static BrokerAddress fromUrl(const QUrl &url);

    bool isSecure = false;
    QByteArray host; ///< a name, or an address without brackets
    int port = 0;
    QByteArray user;
    QByteArray password;
    QByteArray virtualHost;
    QByteArray authorityFile;   ///< of PEM certificates that are trusted; empty for the system's
    QByteArray certificateFile; ///< the client's own, with its key; empty for none
    QByteArray keyFile;
    int heartbeat = 10; ///< in seconds

    /// For logs: scheme, host and port.
    QString shown() const;
};

} // namespace zr
