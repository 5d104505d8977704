# Shared settings for every library and program of the tree.
function(qorvel_target target)
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${target} PRIVATE QT_NO_FOREACH)
endfunction()

# Headers that nearly every translation unit includes, compiled once.
set(QORVEL_PCH_HEADERS <QtCore/QString> <QtCore/QByteArray> <QtCore/QList> <QtCore/QHash>
    <QtCore/QVariant> <QtCore/QDateTime> <QtCore/QObject> <vector> <string> <memory> <mutex>
    <cstdint> <cstring>)

# The file name the loader knows a library by (its soname), for a library a program opens when it
# first needs it (Platform/SharedLibrary.h) instead of at its start.
function(qorvel_soname var library)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${library} OUTPUT_VARIABLE _dump RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0 OR NOT _dump MATCHES "SONAME +([^ \n]+)")
    message(FATAL_ERROR "cannot read the soname of ${library}")
  endif()
  set(${var} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()
