# Run by cpack once the files are staged, before it packs them (CPACK_PRE_BUILD_SCRIPTS): strips
# the program as Debian's dh_strip does, of its symbols and of the compiler's notes.
set(program ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PLUMMET_PROGRAM})
execute_process(COMMAND ${CPACK_PLUMMET_STRIP} --remove-section=.comment --remove-section=.note
                        ${program}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot strip ${program}")
endif()
