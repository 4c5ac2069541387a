# The Windows program (included from app/CMakeLists.txt): its icon, made from data/plummet.svg
# at build time, the version resource and the manifest compiled into plummet.exe, and the zip
# for players with plummet.exe and a short text.
enable_language(RC)
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(ICOTOOL icotool REQUIRED)
set(windows_data ${PROJECT_SOURCE_DIR}/data/windows)
set(icon_dir ${CMAKE_CURRENT_BINARY_DIR}/icon)
set(icon ${icon_dir}/plummet.ico)
set(icon_pngs "")
# The usual sizes of Windows' icons; 256 is kept as PNG inside the .ico, the rest as bitmaps.
foreach(size 16 20 24 32 40 48 64 256)
    list(APPEND icon_pngs ${icon_dir}/plummet-${size}.png)
    add_custom_command(
        OUTPUT ${icon_dir}/plummet-${size}.png
        COMMAND ${CMAKE_COMMAND} -E make_directory ${icon_dir}
        COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --format png
                --output ${icon_dir}/plummet-${size}.png ${PROJECT_SOURCE_DIR}/data/plummet.svg
        DEPENDS ${PROJECT_SOURCE_DIR}/data/plummet.svg
        COMMENT "Rendering the ${size} x ${size} icon")
endforeach()
list(FILTER icon_pngs EXCLUDE REGEX "-256[.]png$")
add_custom_command(
    OUTPUT ${icon}
    COMMAND ${ICOTOOL} --create --output ${icon} ${icon_pngs} --raw=${icon_dir}/plummet-256.png
    DEPENDS ${icon_pngs} ${icon_dir}/plummet-256.png
    COMMENT "Making plummet.ico")

set(PLUMMET_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
configure_file(${windows_data}/plummet.exe.manifest.in
               ${CMAKE_CURRENT_BINARY_DIR}/plummet.exe.manifest @ONLY)
configure_file(${windows_data}/plummet.rc.in ${CMAKE_CURRENT_BINARY_DIR}/plummet.rc @ONLY)
configure_file(${windows_data}/README.txt ${CMAKE_CURRENT_BINARY_DIR}/README.txt @ONLY
               NEWLINE_STYLE CRLF)
target_sources(plummet PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/plummet.rc)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/plummet.rc PROPERTIES OBJECT_DEPENDS
    "${icon};${CMAKE_CURRENT_BINARY_DIR}/plummet.exe.manifest")

# The zip: plummet.exe and README.txt in a folder plummet-VERSION-windows-x86_64, packed the same
# from the same files (tools/pack_zip.sh).
set(zip_name plummet-${PROJECT_VERSION}-windows-x86_64)
set(zip ${PROJECT_BINARY_DIR}/${zip_name}.zip)
add_custom_command(
    OUTPUT ${zip}
    COMMAND ${PROJECT_SOURCE_DIR}/tools/pack_zip.sh ${zip} ${zip_name} $<TARGET_FILE:plummet>
            ${CMAKE_CURRENT_BINARY_DIR}/README.txt
    DEPENDS plummet ${CMAKE_CURRENT_BINARY_DIR}/README.txt ${PROJECT_SOURCE_DIR}/tools/pack_zip.sh
    COMMENT "Packing ${zip_name}.zip")
add_custom_target(plummet_zip ALL DEPENDS ${zip})

# A release's program carries no symbols (a third of its size).
target_link_options(plummet PRIVATE $<$<CONFIG:Release>:-s>)
