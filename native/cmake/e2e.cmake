# Every end-to-end test: the real program on a throw-away desktop (scripts/desktop-session: Xvfb,
# a window manager, a compositing manager and a standalone tray unless told otherwise), driven by
# a script of tests/e2e/. Label `e2e`. Each runs the real program, some real browsers, on real
# timings: two of them side by side on a machine of two cores starve each other, so there one
# desktop test runs at a time; a machine of eight cores or more has room for two (each test
# takes one of the desktop locks, in turn). Those whose animations run on the real clock run
# alone (RUN_SERIAL): a neighbour's browsers would slow the cat to a crawl (the animation kit
# stretches late frames).
if(PURRWICK_CORE_ONLY)
  return()
endif()

cmake_host_system_information(RESULT PURRWICK_CORES QUERY NUMBER_OF_LOGICAL_CORES)
set(PURRWICK_DESKTOP_LOCKS desktop)
if(PURRWICK_CORES GREATER_EQUAL 8)
  list(APPEND PURRWICK_DESKTOP_LOCKS desktop_2)
endif()
set(PURRWICK_NEXT_DESKTOP_LOCK 0)
# purrwick_desktop_lock(TEST): the test takes the next desktop lock in turn.
function(purrwick_desktop_lock test)
  list(LENGTH PURRWICK_DESKTOP_LOCKS count)
  list(GET PURRWICK_DESKTOP_LOCKS ${PURRWICK_NEXT_DESKTOP_LOCK} lock)
  set_tests_properties(${test} PROPERTIES RESOURCE_LOCK ${lock})
  math(EXPR next "(${PURRWICK_NEXT_DESKTOP_LOCK} + 1) % ${count}")
  set(PURRWICK_NEXT_DESKTOP_LOCK ${next} PARENT_SCOPE)
endfunction()

# Tools of the scripts (and of bench/idle.sh): real browsers started through the platform
# tests' browser harness, and a frame grabber that films the intervention's swipe.
add_executable(browser_tool tests/e2e/browser_tool.cpp)
target_include_directories(browser_tool PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests
                                                ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(browser_tool PRIVATE Threads::Threads)
pkg_check_modules(PURRWICK_GRABBER_X REQUIRED IMPORTED_TARGET x11)
add_executable(frame_grabber tests/e2e/frame_grabber.cpp)
target_link_libraries(frame_grabber PRIVATE PkgConfig::PURRWICK_GRABBER_X)
# A keyboard for headless mutter, which offers no virtual-keyboard protocol: its remote-desktop
# service's keys (sway's scripts use wtype).
pkg_check_modules(PURRWICK_KEYBOARD_GIO REQUIRED IMPORTED_TARGET gio-2.0)
add_executable(remote_keyboard tests/e2e/remote_keyboard.cpp)
target_link_libraries(remote_keyboard PRIVATE PkgConfig::PURRWICK_KEYBOARD_GIO
                                              PkgConfig::PURRWICK_GRABBER_X)

# purrwick_e2e(NAME SCRIPT [TIMEOUT s] [SERIAL] [SESSION desktop-session options...]
#              [ARGS script arguments after the program...] [ENVIRONMENT VAR=value...])
function(purrwick_e2e name script)
  cmake_parse_arguments(ARG "SERIAL" "TIMEOUT" "SESSION;ARGS;ENVIRONMENT" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_test(NAME ${name}
           COMMAND ${PURRWICK_REPO_ROOT}/scripts/desktop-session ${ARG_SESSION} --
                   ${PURRWICK_REPO_ROOT}/tests/e2e/${script} $<TARGET_FILE:purrwick> ${ARG_ARGS})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS e2e)
  if(ARG_SERIAL)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
  else()
    purrwick_desktop_lock(${name})
    set(PURRWICK_NEXT_DESKTOP_LOCK ${PURRWICK_NEXT_DESKTOP_LOCK} PARENT_SCOPE)
  endif()
  if(ARG_ENVIRONMENT)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
endfunction()

# The host: windows, overlay, hit-box, tray. Once more without a compositing manager, and once
# with the version check of WebKit's backing-store tap failed on purpose: the overlay's view
# composited on a WebKit the tap would serve (without a compositing manager the overlay draws
# neither way, so once is enough).
purrwick_e2e(e2e_host host.sh)
purrwick_e2e(e2e_host_no_compositor host.sh SESSION --no-compositor ARGS --no-compositor)
purrwick_e2e(e2e_host_unproven_webkit host.sh ENVIRONMENT PURRWICK_WEBKIT_UNPROVEN=1)

# The settings window with a real Chromium and a tray.
purrwick_e2e(e2e_settings settings.sh TIMEOUT 600 ARGS $<TARGET_FILE:browser_tool>)

# The note and chat popup, and the chat through the command bridge.
purrwick_e2e(e2e_note note.sh TIMEOUT 600)
purrwick_e2e(e2e_chat chat.sh TIMEOUT 600)

# The intervention's whole road, filmed; the overlay's daily life (a reminder's card, a focus
# session, following the pointer).
purrwick_e2e(e2e_road road.sh SERIAL
             ARGS $<TARGET_FILE:browser_tool> $<TARGET_FILE:frame_grabber>)
purrwick_e2e(e2e_daily daily.sh SERIAL TIMEOUT 420)

# A spent page that comes back meets the cat again, in Chromium and Firefox, and the cat's own
# note popup sets nothing off.
purrwick_e2e(e2e_reopen reopen.sh SERIAL TIMEOUT 600 ARGS $<TARGET_FILE:browser_tool>)

# The program as a process of the desktop: one per user and display, and its tray menu on the
# screen.
purrwick_e2e(e2e_instance instance.sh TIMEOUT 420)
purrwick_e2e(e2e_tray tray.sh)
# A session's end: signals and a display gone, with changes kept over a full disk (as root:
# each config folder is a tmpfs of its own).
purrwick_e2e(e2e_quit quit.sh)

# Other desktops. i3, whose bar reserves its place by a strut alone. GNOME's compositor and
# sway, each headless with XWayland, as a throw-away user of their own (scripts/wayland-session,
# which makes one when run as root; a machine where none can be made skips them).
purrwick_e2e(e2e_i3 i3.sh SESSION --no-wm)
# Under sway, swaybar with its tray along the bottom.
foreach(compositor mutter sway)
  set(session_options)
  if(compositor STREQUAL sway)
    set(session_options --bar)
  endif()
  add_test(NAME e2e_wayland_${compositor}
           COMMAND ${PURRWICK_REPO_ROOT}/scripts/wayland-session ${compositor} ${session_options} --
                   ${PURRWICK_REPO_ROOT}/tests/e2e/wayland.sh $<TARGET_FILE:purrwick>
                   $<TARGET_FILE:browser_tool>)
  set_tests_properties(e2e_wayland_${compositor} PROPERTIES TIMEOUT 300 LABELS e2e
                       SKIP_RETURN_CODE 77)
  purrwick_desktop_lock(e2e_wayland_${compositor})
endforeach()

# Native Wayland browsers under both compositors: Chromium and Firefox ESR known only through
# accessibility, their watched tab met and closed by its own button (a keyboard for the seat:
# wtype under sway, the remote-desktop service under mutter).
foreach(compositor mutter sway)
  add_test(NAME e2e_wayland_browsers_${compositor}
           COMMAND ${PURRWICK_REPO_ROOT}/scripts/wayland-session ${compositor} --
                   ${PURRWICK_REPO_ROOT}/tests/e2e/wayland_browsers.sh $<TARGET_FILE:purrwick>
                   $<TARGET_FILE:browser_tool> $<TARGET_FILE:remote_keyboard>)
  set_tests_properties(e2e_wayland_browsers_${compositor} PROPERTIES TIMEOUT 300 LABELS e2e
                       SKIP_RETURN_CODE 77)
  purrwick_desktop_lock(e2e_wayland_browsers_${compositor})
endforeach()
