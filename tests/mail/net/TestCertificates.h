#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

namespace zeptora::mail::test {

// A test CA and two server certificates signed by it, made with openssl once per test process in
// a temporary folder: one for localhost / 127.0.0.1, one for another host only; and a certificate
// for localhost that signs itself, which no one trusts.
class TestCertificates {
public:
    // The set of this process; empty paths when openssl failed.
    static const TestCertificates& get();

    QString folder;
    QString caFile;
    QString localCertFile;
    QString localKeyFile;
    QString otherHostCertFile;
    QString otherHostKeyFile;
    QString untrustedCertFile;
    QString untrustedKeyFile;

    [[nodiscard]] static QSslCertificate certificate(const QString& file);
    [[nodiscard]] static QSslKey key(const QString& file);
};

} // namespace zeptora::mail::test
