#include "MailSession.h"
#include "TestCertificates.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

// The clients' tests talk only to servers they start on 127.0.0.1. The test CA is trusted the way
// the program trusts one: through SSL_CERT_FILE, read at start.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    const auto& certificates = zeptora::mail::test::TestCertificates::get();
    if (!certificates.caFile.isEmpty()) {
        qputenv("SSL_CERT_FILE", certificates.caFile.toLocal8Bit());
        zeptora::mail::MailSession::trustCertificatesFromEnvironment();
    }
    return RUN_ALL_TESTS();
}
