# The SDL window backend's tests (included from tests/CMakeLists.txt, with plummet_tests made and
# ${plummet} the program): its key translation without a window, and the real program in its
# window under Xvfb: end to end, recorded and replayed, a virtual gamepad, the window's
# behaviour and the faults thrown at it.
if(NOT TARGET plummet_sdl)
    return()
endif()
set(tests_dir ${PROJECT_SOURCE_DIR}/tests)
find_package(SDL2 REQUIRED)
target_sources(plummet_tests PRIVATE ${tests_dir}/sdl_keys_tests.cpp ${tests_dir}/pad_watch_tests.cpp)
target_link_libraries(plummet_tests PRIVATE plummet_sdl SDL2::SDL2)
add_test(NAME window_end_to_end COMMAND ${tests_dir}/window_end_to_end.sh ${plummet})
set_tests_properties(window_end_to_end PROPERTIES LABELS window TIMEOUT 180)
# The same through SDL's renderer, the path taken where the window has no 32-bit framebuffer.
# (The others take the program's own X11 picture, as the game does under Xvfb.)
add_test(NAME window_end_to_end_renderer COMMAND ${tests_dir}/window_end_to_end.sh ${plummet})
set_tests_properties(window_end_to_end_renderer PROPERTIES LABELS window TIMEOUT 180
                                                           ENVIRONMENT PLUMMET_SDL_RENDERER=1)
# Window runs recorded and captured against the headless replays of their recordings.
add_test(NAME window_replay COMMAND ${tests_dir}/window_replay.sh ${plummet})
set_tests_properties(window_replay PROPERTIES LABELS window TIMEOUT 600)
# A replay held at a frame, its screenshots at several sizes against the capture scaled by the
# tests' own formulas.
add_test(NAME window_picture
         COMMAND ${tests_dir}/window_picture.sh linux ${plummet} $<TARGET_FILE:scaled_picture>)
set_tests_properties(window_picture PROPERTIES LABELS window TIMEOUT 300)
# The same pictures through SDL's renderer, which scales on the CPU alike, and through SDL's
# framebuffer, the path taken where the program's own X11 picture is not.
add_test(NAME window_picture_renderer
         COMMAND ${tests_dir}/window_picture.sh linux ${plummet} $<TARGET_FILE:scaled_picture>)
set_tests_properties(window_picture_renderer PROPERTIES LABELS window TIMEOUT 300
                                                        ENVIRONMENT PLUMMET_SDL_RENDERER=1)
add_test(NAME window_picture_framebuffer
         COMMAND ${tests_dir}/window_picture.sh linux ${plummet} $<TARGET_FILE:scaled_picture>)
set_tests_properties(window_picture_framebuffer PROPERTIES LABELS window TIMEOUT 300
                                                           ENVIRONMENT PLUMMET_SDL_FRAMEBUFFER=1)
# A virtual gamepad of SDL's driving the real program in its window.
add_test(NAME window_gamepad COMMAND ${tests_dir}/window_gamepad.sh ${plummet})
set_tests_properties(window_gamepad PROPERTIES LABELS window TIMEOUT 180)
# Faults thrown at the real program in its window under Xvfb (window_faults.sh), one test per
# group so that ctest runs the groups side by side; each starts an X server of its own.
find_package(X11 REQUIRED)
add_executable(close_window ${tests_dir}/close_window.cpp)
target_link_libraries(close_window PRIVATE X11::X11)
add_executable(drop_file ${tests_dir}/drop_file.cpp)
target_link_libraries(drop_file PRIVATE X11::X11)
set(FAULTS_close close@picture close@aircraft close@descent close@crash)
set(FAULTS_sigterm sigterm@picture sigterm@aircraft sigterm@descent sigterm@crash)
set(FAULTS_sigint sigint@picture sigint@aircraft sigint@descent sigint@crash)
set(FAULTS_sighup sighup@picture sighup@descent sighup@crash)
set(FAULTS_landing_close close@landing)
set(FAULTS_landing_sigterm sigterm@landing)
set(FAULTS_landing_sigint sigint@landing)
set(FAULTS_desktop xkill@descent destroy@descent)
set(FAULTS_end close@end sigterm@end)
set(FAULTS_streams no-display no-display-terminal no-display-stdout-closed stdout-closed
                   streams-closed)
set(FAULTS_flood flood@title flood@descent)
# In the sanitizer build SDL leaves one buffer of libdbus allocated at its end; nothing of the
# program's own is excused.
set(window_environment "")
if(PLUMMET_SANITIZE)
    # Without its table of the suppressions used, which would read as the program's own output.
    set(window_environment LSAN_OPTIONS=suppressions=${tests_dir}/lsan.supp:print_suppressions=0)
    set_tests_properties(window_end_to_end window_replay window_gamepad window_picture PROPERTIES
                         ENVIRONMENT "${window_environment}")
    set_tests_properties(window_picture_framebuffer PROPERTIES
                         ENVIRONMENT "PLUMMET_SDL_FRAMEBUFFER=1;${window_environment}")
    # SDL's renderer loads Mesa's GL driver, which is unloaded before the leak check, so what it
    # keeps has no library name to excuse: these runs check no leaks. The program's own
    # leaks are checked by the other window runs, whose code past the picture is the same.
    set_tests_properties(window_end_to_end_renderer window_picture_renderer PROPERTIES
                         ENVIRONMENT "PLUMMET_SDL_RENDERER=1;ASAN_OPTIONS=detect_leaks=0")
endif()
# The window's title, Esc in a replay, the kept jumps listed and watched, files dropped on it.
add_test(NAME window_ux COMMAND ${tests_dir}/window_ux.sh ${plummet}
                                $<TARGET_FILE:drop_file>)
set_tests_properties(window_ux PROPERTIES LABELS window TIMEOUT 300
                     ENVIRONMENT "${window_environment}")
foreach(group close sigterm sigint sighup landing_close landing_sigterm landing_sigint desktop end
              streams flood)
    add_test(NAME window_faults_${group}
             COMMAND ${tests_dir}/window_faults.sh ${plummet}
                     $<TARGET_FILE:close_window> ${FAULTS_${group}})
    set_tests_properties(window_faults_${group} PROPERTIES LABELS window TIMEOUT 300
                         ENVIRONMENT "${window_environment}")
endforeach()
# The title's flood may play up to five runs, each replayed headless with a capture.
set_tests_properties(window_faults_flood PROPERTIES TIMEOUT 600)

