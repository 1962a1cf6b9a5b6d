# Build settings shared by the shell and the UI build. The UI receives the same
# origins as VITE_* variables, so the shell's content security policy and the
# UI's requests can never disagree.
set(KESTRIM_PRODUCT_NAME "Kestrim")
set(KESTRIM_VERSION "${PROJECT_VERSION}")
set(KESTRIM_BUNDLE_ID "com.norvex.kestrim.desktop")
set(KESTRIM_PUBLISHER "Norvex Arabia")
set(KESTRIM_DESCRIPTION "Kestrim desktop shell")

set(KESTRIM_API_URL "http://127.0.0.1:8787" CACHE STRING "API server base URL (empty: local development server)")
set(KESTRIM_AUTH_URL "http://127.0.0.1:8787" CACHE STRING "Authentication service base URL")
set(KESTRIM_AUTH_KEY "kestrim-local-anon-key" CACHE STRING "Public (anon) key of the authentication service")
set(KESTRIM_LEGACY_URL "https://app.kestrim.jo" CACHE STRING "Older web system that hands sessions over")
set(KESTRIM_UPDATE_ENDPOINT "https://updates.kestrim.jo/dl/update/stable/{{target}}/{{arch}}/{{current_version}}" CACHE STRING "Update manifest endpoint template")
set(KESTRIM_UPDATE_PUBKEY "" CACHE STRING "Minisign public key (base64 line) that signs update archives")
set(KESTRIM_UPDATE_MAX_BYTES "536870912" CACHE STRING "Largest update archive the shell downloads, in bytes")
set(KESTRIM_UPDATE_CA_FILE "" CACHE STRING "Extra CA bundle for the update server (tests only; empty: system store)")
set(KESTRIM_ALLOWED_HOSTS "kestrim.jo;wa.me;api.whatsapp.com;maps.google.com;www.google.com" CACHE STRING "Hosts that open_external may open (;-separated)")
set(KESTRIM_PRODUCT_DOMAIN "kestrim.jo" CACHE STRING "Product web domain: open_external also opens its subdomains")
set(KESTRIM_DEBUG_BUILD OFF CACHE BOOL "Development build (reported by app_info)")
set(KESTRIM_BUILD_UI ON CACHE BOOL "Build the UI with npm and embed it")

if(CMAKE_SYSTEM_PROCESSOR)
  set(KESTRIM_ARCH "${CMAKE_SYSTEM_PROCESSOR}")
else()
  set(KESTRIM_ARCH "x86_64")
endif()
