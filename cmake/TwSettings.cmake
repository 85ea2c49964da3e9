# Outside names of the launcher: build settings with one home, passed to the code through
# generated/tw_build_settings.h.

set(TW_SITE_HOST "tamblewick.example" CACHE STRING "Host name of the game's site")
# The payment provider: the checkout host (which starts a payment flow), its other exact hosts
# and its network domains (with every subdomain); lists are separated by ";".
set(TW_PAYMENT_CHECKOUT_HOST "checkout.stripe.com" CACHE STRING "Payment provider's checkout host")
set(TW_PAYMENT_EXACT_HOSTS "hooks.stripe.com;js.stripe.com" CACHE STRING "Payment provider's other hosts")
set(TW_PAYMENT_DOMAINS "stripe.network" CACHE STRING "Payment provider's domains")
# Sign-in pages of other services, refused inside the web window: exact hosts and domains.
set(TW_OTHER_SIGNIN_HOSTS "accounts.google.com;appleid.apple.com;login.live.com;login.microsoftonline.com"
    CACHE STRING "Other services' sign-in hosts")
set(TW_OTHER_SIGNIN_DOMAINS "discord.com;discordapp.com;facebook.com;twitter.com;x.com;github.com"
    CACHE STRING "Other services' sign-in domains")
set(TW_SIGNIN_HOST "${TW_SITE_HOST}" CACHE STRING "Host name of the sign-in pages")
set(TW_UPDATE_URL "https://${TW_SITE_HOST}/play/desktop/" CACHE STRING "Default update address")
set(TW_CRASH_REPORT_URL "https://${TW_SITE_HOST}/api/crash-report" CACHE STRING "Crash-report address")
set(TW_DRIVER_URL_NVIDIA "https://www.nvidia.com/Download/index.aspx" CACHE STRING "NVIDIA driver page")
set(TW_DRIVER_URL_AMD "https://www.amd.com/en/support" CACHE STRING "AMD driver page")
set(TW_DRIVER_URL_INTEL "https://www.intel.com/content/www/us/en/download-center/home.html" CACHE STRING "Intel driver page")
set(TW_BUILD_TAG "B312" CACHE STRING "Build tag of the launcher")

file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/generated)
configure_file(${PROJECT_SOURCE_DIR}/cmake/tw_build_settings.h.in
               ${PROJECT_BINARY_DIR}/generated/tw_build_settings.h @ONLY)

# Test hooks (fault injection, fake probes) exist only in builds that are never given to
# players.
if(NOT CMAKE_BUILD_TYPE STREQUAL "Release")
  add_compile_definitions(TW_TEST_HOOKS=1)
endif()
