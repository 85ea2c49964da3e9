// A test CA and a server certificate for "localhost" it signed, made with the openssl command.
#pragma once

#include <filesystem>

namespace twtest {

// Writes dir/ca.pem, dir/server.pem and dir/server.key (fails the test when openssl fails).
void MakeTestCertificates(const std::filesystem::path& dir);

}  // namespace twtest
