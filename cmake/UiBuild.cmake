# Builds the UI with Vite into this build tree (ui-dist/); the shell embeds
# that output (shell/platform). Each build directory has its own output, so
# several builds of one checkout never overwrite each other's UI.

set(KESTRIM_UI_DIR "${PROJECT_SOURCE_DIR}/ui")

# The build settings the UI receives. Add further VITE_* values here.
set(KESTRIM_UI_BUILD_ENV
  "VITE_API_URL=${KESTRIM_API_URL}"
  "VITE_SUPABASE_URL=${KESTRIM_AUTH_URL}"
  "VITE_SUPABASE_ANON_KEY=${KESTRIM_AUTH_KEY}"
  "VITE_LEGACY_URL=${KESTRIM_LEGACY_URL}"
  "VITE_API_MOCK=0")
# The UI keeps its own date-based version (boot/config.ts); the shell's
# version reaches the X-Client header through app_info instead.

if(NOT KESTRIM_BUILD_UI)
  # Embed an existing build (ui/dist) without running npm.
  set(KESTRIM_UI_DIST_DIR "${KESTRIM_UI_DIR}/dist")
  set(KESTRIM_UI_STAMP "")
  return()
endif()

find_program(KESTRIM_NPM npm REQUIRED)
set(KESTRIM_UI_DIST_DIR "${CMAKE_BINARY_DIR}/ui-dist")
set(KESTRIM_UI_STAMP "${CMAKE_BINARY_DIR}/ui-build.stamp")

# Every file under ui/ except installed packages and build or test output,
# so that any change to the UI rebuilds it. node_modules is left out of the
# walk itself: globbing it would make every build slow.
file(GLOB _ui_entries CONFIGURE_DEPENDS LIST_DIRECTORIES true "${KESTRIM_UI_DIR}/*")
set(KESTRIM_UI_SOURCES "")
foreach(_entry IN LISTS _ui_entries)
  get_filename_component(_name "${_entry}" NAME)
  if(_name MATCHES "^(node_modules|dist.*|test-results|playwright-report|\\..*)$")
    continue()
  endif()
  if(IS_DIRECTORY "${_entry}")
    file(GLOB_RECURSE _files CONFIGURE_DEPENDS "${_entry}/*")
    list(APPEND KESTRIM_UI_SOURCES ${_files})
  else()
    list(APPEND KESTRIM_UI_SOURCES "${_entry}")
  endif()
endforeach()

add_custom_command(
  OUTPUT "${KESTRIM_UI_STAMP}"
  COMMAND ${CMAKE_COMMAND} -E env ${KESTRIM_UI_BUILD_ENV} "KESTRIM_UI_OUT_DIR=${KESTRIM_UI_DIST_DIR}"
          "${KESTRIM_NPM}" run --silent build
  COMMAND ${CMAKE_COMMAND} -E touch "${KESTRIM_UI_STAMP}"
  WORKING_DIRECTORY "${KESTRIM_UI_DIR}"
  DEPENDS ${KESTRIM_UI_SOURCES}
  COMMENT "Building the UI (vite build)"
  VERBATIM)
add_custom_target(kestrim_ui_build DEPENDS "${KESTRIM_UI_STAMP}")
