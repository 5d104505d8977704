# Shared settings for every library and program of the tree.
function(qorvel_target target)
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${target} PRIVATE QT_NO_FOREACH)
endfunction()

# Headers that nearly every translation unit includes, compiled once.
set(QORVEL_PCH_HEADERS <QtCore/QString> <QtCore/QByteArray> <QtCore/QList> <QtCore/QHash>
    <QtCore/QVariant> <QtCore/QDateTime> <QtCore/QObject> <vector> <string> <memory> <mutex>
    <cstdint> <cstring>)
