# Precompiled headers, where measuring showed they pay: a precompiled
# header costs seconds to build and is read by every file of its target,
# so it pays only for a target of many files that all include the header.
# (CLI11 and Qt do not: the time of a CLI11 file is spent generating its
# code, not parsing it, and the Qt targets have too few files.)

# GoogleTest and the standard headers every test file uses.
function(kv_precompile_gtest target)
  target_precompile_headers(${target} PRIVATE
    <gtest/gtest.h> <string> <vector> <memory> <filesystem> <functional> <cstdint>)
endfunction()

# The Qt headers that most of the windows' files and their tests include,
# precompiled once per build tree and shared by every Qt Widgets target:
# parsing them took about 2.5 CPU-seconds in each of those files. A
# precompiled header serves only code compiled with the same settings: its
# host target has the windows' optimisation (see the top-level
# CMakeLists.txt), Qt's -fPIC and QT_NO_KEYWORDS, which every user defines.
# Only where the windows are built without optimisation (the AddressSanitizer
# tree): optimised, GCC 12 reports its false -Warray-bounds findings inside
# the standard headers of a precompiled header, which it keeps quiet for
# headers included the usual way.
set(KV_QT_PRECOMPILED
  <QAbstractButton> <QApplication> <QDialog> <QDir> <QFile> <QFileInfo> <QHBoxLayout> <QKeyEvent>
  <QLabel> <QLineEdit> <QMessageBox> <QPainter> <QPushButton> <QScreen> <QStandardPaths> <QString>
  <QStringList> <QTabWidget> <QTimer> <QTreeView> <QUrl> <QVBoxLayout> <QWidget>
  <string> <vector> <memory> <functional> <cstdint>)

function(kv_qt_precompiled_host)
  if(TARGET kv_qt_pch)
    return()
  endif()
  set(source ${PROJECT_BINARY_DIR}/kv_qt_pch.cpp)
  if(NOT EXISTS ${source})
    file(WRITE ${source} "// Builds the shared precompiled Qt header; holds no code.\n")
  endif()
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
  add_library(kv_qt_pch OBJECT ${source})
  set_target_properties(kv_qt_pch PROPERTIES AUTOMOC OFF)
  target_compile_options(kv_qt_pch PRIVATE -O0)
  target_compile_definitions(kv_qt_pch PRIVATE QT_NO_KEYWORDS)
  target_link_libraries(kv_qt_pch PRIVATE Qt6::Widgets)
  target_precompile_headers(kv_qt_pch PRIVATE ${KV_QT_PRECOMPILED})
endfunction()

function(kv_precompile_qt)
  if(NOT KV_FRONT_ENDS_UNOPTIMISED)
    return()
  endif()
  kv_qt_precompiled_host()
  foreach(target IN LISTS ARGN)
    target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
    target_precompile_headers(${target} REUSE_FROM kv_qt_pch)
  endforeach()
endfunction()
