/*
 * Runs the openssl program to fill one temporary folder with keys and certificates, and hands out
 * their paths. The first call of get() does all the work through make(), and later calls return
 * the same object. A failed step shows only as empty paths, so callers check one, such as caFile,
 * before relying on the set. certificate() and key() read a given file anew on each call.
 */
#include "TestCertificates.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace zeptora::mail::test {

namespace {

bool openssl(const QString& folder, const QStringList& arguments) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(QStringLiteral("openssl"), arguments);
    // A program that cannot be started or runs longer than 30 seconds counts as failed, just like
    // a non-zero exit code.
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A key and a certificate for subjectAltName, signed by the CA in folder.
bool makeServerCertificate(const QString& folder, const QString& name, const QString& altNames) {
    QFile extensions(folder + QLatin1Char('/') + name + QStringLiteral(".ext"));
    if (!extensions.open(QIODevice::WriteOnly))
        return false;
    // The names go into a file for -extfile because signing a request does not by itself give the
    // certificate this extension, and host names are checked against it.
    extensions.write("subjectAltName=" + altNames.toUtf8() + "\n");
    extensions.close();
    const QString ec = QStringLiteral("ec_paramgen_curve:prime256v1");
    // The request must exist before it can be signed, so the second command runs only if the first
    // succeeded.
    return openssl(folder, {"req", "-newkey", "ec", "-pkeyopt", ec, "-nodes", "-subj", "/CN=" + name, "-keyout",
                            name + ".key", "-out", name + ".csr"}) &&
           openssl(folder, {"x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-set_serial",
                            QString::number(qHash(name) & 0xffffff), "-days", "2", "-extfile", name + ".ext", "-out",
                            name + ".pem"});
}

TestCertificates make() {
    // Static, because the folder is deleted with this object while the returned paths are used
    // until the process ends.
    static QTemporaryDir dir;
    TestCertificates made;
    const QString folder = dir.path();
    const QString ec = QStringLiteral("ec_paramgen_curve:prime256v1");
    // The CA comes first, since both server certificates are signed with its ca.pem and ca.key.
    if (!openssl(folder, {"req", "-x509", "-newkey", "ec", "-pkeyopt", ec, "-nodes", "-subj", "/CN=Zeptora Test CA",
                          "-days", "2", "-keyout", "ca.key", "-out", "ca.pem"}) ||
        !makeServerCertificate(folder, "localhost", "DNS:localhost,IP:127.0.0.1") ||
        !makeServerCertificate(folder, "other.example", "DNS:other.example") ||
        !openssl(folder, {"req", "-x509", "-newkey", "ec", "-pkeyopt", ec, "-nodes", "-subj", "/CN=localhost",
                          "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1", "-days", "2", "-keyout",
                          "untrusted.key", "-out", "untrusted.pem"}))
        return made;
    made.folder = folder;
    made.caFile = folder + "/ca.pem";
    made.localCertFile = folder + "/localhost.pem";
    made.localKeyFile = folder + "/localhost.key";
    made.otherHostCertFile = folder + "/other.example.pem";
    made.otherHostKeyFile = folder + "/other.example.key";
    made.untrustedCertFile = folder + "/untrusted.pem";
    made.untrustedKeyFile = folder + "/untrusted.key";
    return made;
}

QByteArray readAll(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

const TestCertificates& TestCertificates::get() {
    static const TestCertificates certificates = make();
    return certificates;
}

QSslCertificate TestCertificates::certificate(const QString& file) {
    return QSslCertificate(readAll(file), QSsl::Pem);
}

QSslKey TestCertificates::key(const QString& file) {
    // The algorithm has to match the "ec" keys made above; with another one the key would come out
    // null.
    return QSslKey(readAll(file), QSsl::Ec, QSsl::Pem);
}

} // namespace zeptora::mail::test
