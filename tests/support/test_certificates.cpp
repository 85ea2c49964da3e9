/*
 * Creates a short-lived CA and a localhost server certificate by running openssl three times. Each
 * run's files feed the last one: the first makes the CA key and self-signed certificate, the
 * second the server key and signing request, and the third signs that request with the CA key. The
 * order therefore matters, and a failed step ends the sequence.
 */
#include "tests/support/test_certificates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace twtest {

void MakeTestCertificates(const std::filesystem::path& dir) {
    // The signing request carries only the subject, so the server certificate gets its extensions
    // from this file, through -extfile in the last step.
    twtest::WriteFile(dir / "ext.cnf",
                      "subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\n"
                      "keyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n");
    const std::string openssl = "/usr/bin/openssl";
    // The -nodes option leaves the keys unencrypted, so openssl does not stop to ask for a
    // passphrase.
    const std::vector<std::vector<std::string>> steps = {
        {openssl,
         "req",
         "-x509",
         "-newkey",
         "ec",
         "-pkeyopt",
         "ec_paramgen_curve:prime256v1",
         "-nodes",
         "-keyout",
         (dir / "ca.key").string(),
         "-out",
         (dir / "ca.pem").string(),
         "-days",
         "2",
         "-subj",
         "/CN=Tamblewick Test CA",
         "-addext",
         "basicConstraints=critical,CA:TRUE",
         "-addext",
         "keyUsage=critical,keyCertSign,cRLSign"},
        {openssl, "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
         "-keyout", (dir / "server.key").string(), "-out", (dir / "server.csr").string(), "-subj",
         "/CN=localhost"},
        {openssl, "x509", "-req", "-in", (dir / "server.csr").string(), "-CA",
         (dir / "ca.pem").string(), "-CAkey", (dir / "ca.key").string(), "-set_serial", "2",
         "-days", "2", "-extfile", (dir / "ext.cnf").string(), "-out",
         (dir / "server.pem").string()},
    };
    for (const auto& argv : steps) {
        auto r = twtest::RunProcess(argv);
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
}

}  // namespace twtest
