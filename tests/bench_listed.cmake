# Checks that doc/bench.md lists every script: each program of bench/ (its
# .sh, .py and .cpp files, in every folder) and of the makers in tools/ is
# named there by its path, and every such path it names is there. Run as
#   cmake -DSOURCE_DIR=<tree> -P bench_listed.cmake
# It names every script left out and every name that points nowhere.

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<tree> -P bench_listed.cmake")
endif()
set(doc_name doc/bench.md)
if(NOT EXISTS ${SOURCE_DIR}/${doc_name})
  message(FATAL_ERROR "no ${doc_name} in ${SOURCE_DIR}")
endif()
file(READ ${SOURCE_DIR}/${doc_name} doc)

file(GLOB_RECURSE scripts RELATIVE ${SOURCE_DIR}
     ${SOURCE_DIR}/bench/*.sh ${SOURCE_DIR}/bench/*.py ${SOURCE_DIR}/bench/*.cpp)
file(GLOB makers RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/tools/*.sh ${SOURCE_DIR}/tools/*.py ${SOURCE_DIR}/tools/*.cpp)
list(APPEND scripts ${makers})
list(SORT scripts)

set(faults 0)
foreach(script IN LISTS scripts)
  # Named as `path` or `path arguments...`.
  string(FIND "${doc}" "`${script}`" plain)
  string(FIND "${doc}" "`${script} " with_arguments)
  if(plain EQUAL -1 AND with_arguments EQUAL -1)
    message("${script}: not listed in ${doc_name}")
    math(EXPR faults "${faults} + 1")
  endif()
endforeach()

string(REGEX MATCHALL "`(bench|tools)/[A-Za-z0-9_./-]+\\.(sh|py|cpp)[` ]" named "${doc}")
set(paths "")
foreach(name IN LISTS named)
  string(REGEX REPLACE "^`(.*)[` ]$" "\\1" path "${name}")
  list(APPEND paths ${path})
endforeach()
list(REMOVE_DUPLICATES paths)
foreach(path IN LISTS paths)
  if(NOT EXISTS ${SOURCE_DIR}/${path})
    message("${doc_name} names ${path}, which is not there")
    math(EXPR faults "${faults} + 1")
  endif()
endforeach()

if(faults GREATER 0)
  message(FATAL_ERROR "${faults} fault(s) between the scripts and ${doc_name}")
endif()
list(LENGTH scripts count)
message("${doc_name} lists all ${count} scripts of bench/ and tools/")
