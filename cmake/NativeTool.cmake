# velgate_native_tool(<name> SOURCES <files...> [INCLUDE_DIRS <folders...>] [LIBS <names...>]
#                     [REUSE <static libraries...>])
#
# A generator the build runs (the Turtle writer, a page writer) is built for the machine
# doing the build, not for the architecture the build targets: a cross build (the 32-bit x86
# build on x86_64) then runs none of its own programs, and completes on kernels that cannot
# run them. Gives the executable target <name>_native, to be used as
#
#   add_custom_command(OUTPUT ... COMMAND <name>_native <arguments...> DEPENDS <name>_native)
#
# A native build makes it an ordinary executable with the build's own flags. A cross build
# compiles it with the build machine's C++ compiler (VELGATE_NATIVE_CXX, found on PATH), C++20
# with -Wall -Wextra (and -Werror under VELGATE_WERROR), one object per source, whose header
# dependencies are tracked as the build's own are. LIBS are the build machine's libraries by
# name ("z" for zlib), linked as -l<name>. A cross build compiles them without optimisation:
# they run once, and what they write does not depend on it.
#
# REUSE names static libraries of this build that already compile some of the SOURCES: a
# native build links those libraries rather than compiling the same files a second time; a
# cross build compiles every source for the build machine, as above.
function(velgate_native_tool name)
  cmake_parse_arguments(N "" "" "SOURCES;INCLUDE_DIRS;LIBS;REUSE" ${ARGN})
  if(NOT N_SOURCES)
    message(FATAL_ERROR "velgate_native_tool(${name}): no SOURCES")
  endif()
  set(warnings -Wall -Wextra)
  if(VELGATE_WERROR)
    list(APPEND warnings -Werror)
  endif()
  set(target ${name}_native)

  if(NOT CMAKE_CROSSCOMPILING)
    set(compiled "")
    foreach(lib ${N_REUSE})
      get_target_property(lib_dir ${lib} SOURCE_DIR)
      get_target_property(lib_sources ${lib} SOURCES)
      foreach(source ${lib_sources})
        get_filename_component(source ${source} ABSOLUTE BASE_DIR ${lib_dir})
        list(APPEND compiled ${source})
      endforeach()
    endforeach()
    set(own_sources "")
    foreach(source ${N_SOURCES})
      get_filename_component(source ${source} ABSOLUTE)
      if(NOT source IN_LIST compiled)
        list(APPEND own_sources ${source})
      endif()
    endforeach()
    add_executable(${target} ${own_sources})
    target_include_directories(${target} PRIVATE ${N_INCLUDE_DIRS})
    target_compile_options(${target} PRIVATE ${warnings})
    target_link_libraries(${target} PRIVATE ${N_REUSE} ${N_LIBS})
    return()
  endif()

  find_program(VELGATE_NATIVE_CXX NAMES c++ g++ clang++ NO_CMAKE_FIND_ROOT_PATH
    DOC "The build machine's C++ compiler, for the programs the build runs")
  if(NOT VELGATE_NATIVE_CXX)
    message(FATAL_ERROR "no C++ compiler for the build machine: set VELGATE_NATIVE_CXX")
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}.dir)
  set(program ${dir}/${name})
  set(flags -std=c++20 -O0 ${warnings})
  foreach(include ${N_INCLUDE_DIRS})
    list(APPEND flags -I${include})
  endforeach()
  set(libs "")
  foreach(lib ${N_LIBS})
    list(APPEND libs -l${lib})
  endforeach()
  set(objects "")
  foreach(source ${N_SOURCES})
    get_filename_component(source ${source} ABSOLUTE)
    get_filename_component(stem ${source} NAME)
    set(object ${dir}/${stem}.o)
    add_custom_command(OUTPUT ${object}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${VELGATE_NATIVE_CXX} ${flags} -MD -MF ${object}.d -c ${source} -o ${object}
      DEPENDS ${source}
      DEPFILE ${object}.d
      COMMENT "Compiling ${stem} for the build machine"
      VERBATIM)
    list(APPEND objects ${object})
  endforeach()
  add_custom_command(OUTPUT ${program}
    COMMAND ${VELGATE_NATIVE_CXX} ${objects} -o ${program} ${libs}
    DEPENDS ${objects}
    COMMENT "Linking ${target} for the build machine"
    VERBATIM)
  add_custom_target(${target}_build DEPENDS ${program})
  add_executable(${target} IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${program})
  add_dependencies(${target} ${target}_build)
endfunction()
