# Run by CPack on its staging folder before it packs it: the folders CPack
# itself makes there (./usr) follow the packager's umask, and dpkg makes a
# folder the package brings (/usr/lib/lv2 on a system without one) with the
# mode it has in the package. Folders 0755, files 0644, programs 0755.
execute_process(COMMAND chmod -R u=rwX,go=rX "${CPACK_TEMPORARY_DIRECTORY}" RESULT_VARIABLE velourinDroits)
if(NOT velourinDroits EQUAL 0)
  message(FATAL_ERROR "chmod of the package's files failed: ${velourinDroits}")
endif()
