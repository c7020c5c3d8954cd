# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a source outside src/platform/ and src/app/ includes an adapter's
# header, the assembled real platform or a host library's header, or names a
# /proc path. Run with -DTOLVANE_SOURCE=<the source tree>.
set(adapters "(x11|linux|qt|sim|ini|gst)")
set(host_libraries "(xcb|X11|gst|cdio)")
set(pattern
  "#[[:space:]]*include[[:space:]]*[<\"]([^>\"]*/)?(platform/${adapters}|app)/"
  "#[[:space:]]*include[[:space:]]*<${host_libraries}/"
  "\"/proc/")
list(JOIN pattern "|" pattern)

execute_process(
  COMMAND grep -rnE --include=*.h --include=*.cpp --exclude-dir=platform --exclude-dir=app
    "${pattern}" src
  WORKING_DIRECTORY ${TOLVANE_SOURCE}
  OUTPUT_VARIABLE reaching
  RESULT_VARIABLE status)
if(status EQUAL 0)
  message(FATAL_ERROR "Only src/platform/ and src/app/ may reach the host; "
    "the rest talks to the ports:\n${reaching}")
elseif(NOT status EQUAL 1)
  message(FATAL_ERROR "grep failed with status ${status}")
endif()
