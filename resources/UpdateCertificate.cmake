# The update certificate built into the launcher (DER X.509 with an RSA public key).
# A Release build must name it; other builds default to the demo certificate of tools/keys/,
# whose private key signs the demo and test update trees. No private key enters the launcher.
set(TW_UPDATE_CERT "" CACHE FILEPATH
    "DER X.509 certificate whose RSA key checks update manifests (required for Release)")

set(_tw_cert_inc ${PROJECT_BINARY_DIR}/generated/update_certificate_der.inc)
if(TW_UPDATE_CERT)
  if(NOT EXISTS "${TW_UPDATE_CERT}")
    message(FATAL_ERROR "TW_UPDATE_CERT names a file that does not exist: ${TW_UPDATE_CERT}")
  endif()
  # A DER certificate starts with an ASN.1 SEQUENCE; PEM text is the usual mix-up.
  file(READ "${TW_UPDATE_CERT}" _tw_first LIMIT 1 HEX)
  if(NOT _tw_first STREQUAL "30")
    message(FATAL_ERROR "TW_UPDATE_CERT must be a DER X.509 certificate (convert a PEM one with "
      "'openssl x509 -in cert.pem -outform DER -out cert.der'): ${TW_UPDATE_CERT}")
  endif()
  set(_tw_cert_der "${TW_UPDATE_CERT}")
elseif(CMAKE_BUILD_TYPE STREQUAL "Release")
  message(FATAL_ERROR
    "A Release build needs the update certificate: configure with "
    "-DTW_UPDATE_CERT=/path/to/update-cert.der (a DER X.509 certificate with the RSA public key "
    "that signs the update manifests). The demo certificate is only for development builds.")
else()
  find_program(TW_OPENSSL_EXECUTABLE openssl REQUIRED)
  set(_tw_demo_pem ${PROJECT_SOURCE_DIR}/tools/keys/demo-update-cert.pem)
  set(_tw_cert_der ${PROJECT_BINARY_DIR}/generated/demo-update-cert.der)
  add_custom_command(OUTPUT ${_tw_cert_der}
    COMMAND ${TW_OPENSSL_EXECUTABLE} x509 -in ${_tw_demo_pem} -outform DER -out ${_tw_cert_der}
    DEPENDS ${_tw_demo_pem}
    COMMENT "Converting the demo update certificate to DER")
endif()

add_custom_command(OUTPUT ${_tw_cert_inc}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${_tw_cert_der} -DOUTPUT=${_tw_cert_inc}
          -P ${CMAKE_CURRENT_LIST_DIR}/EmbedBytes.cmake
  DEPENDS ${_tw_cert_der} ${CMAKE_CURRENT_LIST_DIR}/EmbedBytes.cmake
  COMMENT "Embedding the update certificate")
target_sources(tw_resources PRIVATE ${_tw_cert_inc})
