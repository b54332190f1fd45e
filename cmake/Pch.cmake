# Precompiled headers: the standard, Qt and test headers most files include, compiled
# once per kind and reused by every target of that kind (REUSE_FROM).
# quorvane_use_pch(TARGET core|widgets|support|tests [OWN]); a tests target must also be
# compiled with QUORVANE_TEST_COMPILE_OPTIONS.
option(QUORVANE_PCH "Precompile the headers most files include" ON)

set(QUORVANE_PCH_core
    <algorithm> <atomic> <chrono> <functional> <memory> <mutex> <optional> <string> <thread>
    <vector> <QtCore/QByteArray> <QtCore/QCoreApplication> <QtCore/QDir> <QtCore/QFile>
    <QtCore/QFileInfo> <QtCore/QList> <QtCore/QObject> <QtCore/QPointer> <QtCore/QString>
    <QtCore/QStringList> <QtCore/QTimer>)
set(QUORVANE_PCH_widgets ${QUORVANE_PCH_core} <QtGui/QColor> <QtGui/QImage> <QtGui/QPainter>
    <QtGui/QPainterPath> <QtWidgets/QApplication> <QtWidgets/QWidget>)
set(QUORVANE_PCH_support ${QUORVANE_PCH_widgets} <QtCore/QTemporaryDir> <QtCore/QProcess>
    <gtest/gtest.h> <gmock/gmock.h>)
set(QUORVANE_PCH_tests ${QUORVANE_PCH_support})
set(QUORVANE_PCH_LIBS_core Qt6::Core)
set(QUORVANE_PCH_DEFS_core QT_CORE_LIB)
set(QUORVANE_PCH_DEFS_widgets QT_CORE_LIB QT_GUI_LIB QT_WIDGETS_LIB)
set(QUORVANE_PCH_DEFS_support QT_CORE_LIB QT_GUI_LIB QT_WIDGETS_LIB)
set(QUORVANE_PCH_DEFS_tests QT_CORE_LIB QT_GUI_LIB QT_WIDGETS_LIB)
set(QUORVANE_PCH_LIBS_widgets Qt6::Widgets)
set(QUORVANE_PCH_LIBS_support Qt6::Widgets GTest::gtest GTest::gmock)
set(QUORVANE_PCH_LIBS_tests ${QUORVANE_PCH_LIBS_support})
# Test programs are compiled without optimisation and with line tables only: their own
# code is quick to run and most of their build time went into optimising gtest bodies.
# The code they test keeps the build type's flags.
set(QUORVANE_TEST_COMPILE_OPTIONS -O0 -g1)
set(QUORVANE_PCH_OPTIONS_tests ${QUORVANE_TEST_COMPILE_OPTIONS})

function(quorvane_use_pch target kind)
  if(NOT QUORVANE_PCH OR QUORVANE_FUZZ)
    return()
  endif()
  # A target whose definitions differ from the shared set (libpulse's -D_REENTRANT) would
  # have the shared headers refused; it compiles its own.
  if(ARGN STREQUAL "OWN")
    target_precompile_headers(${target} PRIVATE ${QUORVANE_PCH_${kind}})
    return()
  endif()
  set(pch quorvane_pch_${kind})
  if(NOT TARGET ${pch})
    file(WRITE ${CMAKE_BINARY_DIR}/pch/${kind}.cpp "// precompiled headers only\n")
    add_library(${pch} OBJECT ${CMAKE_BINARY_DIR}/pch/${kind}.cpp)
    target_link_libraries(${pch} PRIVATE ${QUORVANE_PCH_LIBS_${kind}})
    target_precompile_headers(${pch} PRIVATE ${QUORVANE_PCH_${kind}})
    target_compile_options(${pch} PRIVATE ${QUORVANE_PCH_OPTIONS_${kind}})
    set_target_properties(${pch} PROPERTIES AUTOMOC OFF)
  endif()
  target_precompile_headers(${target} REUSE_FROM ${pch})
  # GCC refuses a precompiled header made with a macro the user lacks, and Qt's modules
  # each define one (QT_WIDGETS_LIB...): the user gets the same ones.
  target_compile_definitions(${target} PRIVATE ${QUORVANE_PCH_DEFS_${kind}})
endfunction()
