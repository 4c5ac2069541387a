# The browser build, included by CMakeLists.txt under emcmake (scripts/web-build.sh): the game
# and the run-time services with the browser backend, as plummet.js + plummet.wasm.
# The glyphs come from a font_data.cpp that a native make_font wrote, since make_font must run
# on the build machine.
set(PLUMMET_WEB_FONT_DATA "" CACHE FILEPATH "font_data.cpp written by a native make_font")
if(NOT EXISTS "${PLUMMET_WEB_FONT_DATA}")
    message(FATAL_ERROR "PLUMMET_WEB_FONT_DATA must name the font_data.cpp of a native make_font")
endif()

# The same game and services as the native core, without its native-only parts (the command
# line, PNG capture, headless and script backends); globbed so that new files come along.
file(GLOB web_sources CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/runtime/*.cpp ${CMAKE_SOURCE_DIR}/game/*.cpp)
list(FILTER web_sources EXCLUDE REGEX "/game/(main|capture)\\.cpp$")

add_executable(plummet_web ${web_sources} ${PLUMMET_WEB_FONT_DATA}
    ${CMAKE_SOURCE_DIR}/platform/web_platform.cpp ${CMAKE_SOURCE_DIR}/platform/web_keys.cpp)
target_include_directories(plummet_web PRIVATE ${CMAKE_SOURCE_DIR})
# What emscripten's libc++ (13) lacks of C++20: std::bit_cast.
target_include_directories(plummet_web SYSTEM PRIVATE ${CMAKE_SOURCE_DIR}/web/compat)
set_target_properties(plummet_web PROPERTIES OUTPUT_NAME plummet SUFFIX .js)
# end_program unwinds by a C++ exception. Binaryen's Asyncify cannot transform wasm exception
# instructions, so the exceptions are emscripten's JavaScript-based ones.
set(web_exceptions -sDISABLE_EXCEPTION_CATCHING=0)
# -O3 rather than -Oz: its inlining leaves Asyncify fewer functions to instrument, so the wasm
# comes out smaller as well as faster (56 against 61 KiB).
target_compile_options(plummet_web PRIVATE -O3 ${web_exceptions})
target_link_options(plummet_web PRIVATE -O3 ${web_exceptions}
    --no-entry
    -sENVIRONMENT=web
    -sFILESYSTEM=0
    -sASYNCIFY=1
    -sASYNCIFY_STACK_SIZE=16384
    -sMALLOC=emmalloc
    -sINITIAL_MEMORY=4194304
    -sTOTAL_STACK=262144
    -sINCOMING_MODULE_JS_API=[canvas,onRuntimeInitialized,onRunEnded,onAbort]
    -sDYNAMIC_EXECUTION=0)
