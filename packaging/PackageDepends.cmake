# Read by cpack before it makes the Debian package: the Depends from dpkg-shlibdeps over the
# built plug-ins and programs (velgate_package_elf_files), as CPack's own shared-library
# scan would compute them, but without the ldconfig calls that scan adds to postinst and postrm.
if(NOT CPACK_GENERATOR STREQUAL DEB)
  return()
endif()
# dpkg-shlibdeps wants a debian/control file in the folder it runs in.
set(velgate_shlibdeps_dir ${CPACK_PACKAGE_DIRECTORY}/shlibdeps)
file(REMOVE_RECURSE ${velgate_shlibdeps_dir})
file(WRITE ${velgate_shlibdeps_dir}/debian/control "")
execute_process(COMMAND dpkg-shlibdeps --ignore-missing-info -O ${velgate_package_elf_files}
  WORKING_DIRECTORY ${velgate_shlibdeps_dir}
  OUTPUT_VARIABLE velgate_shlibdeps RESULT_VARIABLE velgate_shlibdeps_result ERROR_VARIABLE velgate_shlibdeps_error
  OUTPUT_STRIP_TRAILING_WHITESPACE)
file(REMOVE_RECURSE ${velgate_shlibdeps_dir})
if(NOT velgate_shlibdeps_result EQUAL 0 OR NOT velgate_shlibdeps MATCHES "^shlibs:Depends=")
  message(FATAL_ERROR "dpkg-shlibdeps failed: ${velgate_shlibdeps_error}")
endif()
string(REGEX REPLACE "^shlibs:Depends=" "" CPACK_DEBIAN_PACKAGE_DEPENDS "${velgate_shlibdeps}")
