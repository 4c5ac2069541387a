# The Windows build's tests (included from tests/CMakeLists.txt), run under Wine in a fresh
# prefix of the build folder: the unit tests, the program file's imports and resources and the
# zip, headless captures byte for byte against the native Linux program's, and the real window
# in Xvfb. The native program, close_window and scaled_picture come from a native build, named by
# PLUMMET_NATIVE_BUILD (scripts/windows-test.sh passes it); without one the comparisons and the
# window test are left out.
set(wine_prefix ${PROJECT_BINARY_DIR}/wineprefix)
set(wine ${CMAKE_CURRENT_SOURCE_DIR}/wine.sh ${wine_prefix})
set_property(TARGET plummet_tests PROPERTY CROSSCOMPILING_EMULATOR ${wine})

add_test(NAME wine_prefix COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/wine_prefix.sh setup ${wine_prefix})
add_test(NAME wine_server_stop
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/wine_prefix.sh stop ${wine_prefix})
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine TIMEOUT 400 LABELS wine)
set_tests_properties(wine_server_stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60 LABELS wine)

add_test(NAME wine_unit_tests COMMAND plummet_tests)
add_test(NAME windows_program_file
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows_program_checks.sh $<TARGET_FILE:plummet>
                 ${PROJECT_BINARY_DIR}/plummet-${PROJECT_VERSION}-windows-x86_64.zip
                 ${PROJECT_VERSION} ${wine_prefix})
set(wine_tests wine_unit_tests windows_program_file)

set(PLUMMET_NATIVE_BUILD "" CACHE PATH "A native build folder with plummet and close_window")
set(native_plummet ${PLUMMET_NATIVE_BUILD}/plummet)
if(EXISTS ${native_plummet})
    foreach(script ${PROJECT_SOURCE_DIR}/docs/pictures/demo.txt
                   ${CMAKE_CURRENT_SOURCE_DIR}/scripts/flood_across_midnight.txt)
        get_filename_component(name ${script} NAME_WE)
        add_test(NAME wine_capture_${name}
                 COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/wine_capture.sh ${wine_prefix}
                         $<TARGET_FILE:plummet> ${native_plummet} ${script})
        list(APPEND wine_tests wine_capture_${name})
    endforeach()
    add_test(NAME wine_window
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/wine_window.sh ${wine_prefix}
                     $<TARGET_FILE:plummet> ${PLUMMET_NATIVE_BUILD}/tests/close_window)
    set_tests_properties(wine_window PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)
    # A replay held at a frame, its screenshots at several sizes against the capture scaled by
    # the tests' own formulas (the native build's scaled_picture).
    add_test(NAME wine_picture
             COMMAND ${PROJECT_SOURCE_DIR}/tests/window_picture.sh wine ${wine_prefix}
                     $<TARGET_FILE:plummet> ${PLUMMET_NATIVE_BUILD}/tests/scaled_picture)
    set_tests_properties(wine_picture PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)
    list(APPEND wine_tests wine_window wine_picture)
else()
    message(STATUS "No native build in PLUMMET_NATIVE_BUILD: the Wine captures and window test are left out")
endif()
set_tests_properties(${wine_tests} PROPERTIES FIXTURES_REQUIRED wine LABELS wine)
set_tests_properties(wine_unit_tests windows_program_file PROPERTIES TIMEOUT 600)
