// Loopback servers must be reached directly, whatever proxy the machine running the tests uses.
#pragma once

#include <stdlib.h>

namespace twtest {

// Unsets the proxy variables libcurl reads. Returns true, so that a test program can do it
// before its first test: const bool kNoProxy = twtest::UnsetProxyVariables();
inline bool UnsetProxyVariables() {
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        unsetenv(name);
    }
    return true;
}

}  // namespace twtest
