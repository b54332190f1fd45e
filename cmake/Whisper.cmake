# whisper.cpp, which runs the catalog's whisper models in the program itself.
#
# QUORVANE_WHISPER chooses where it comes from:
#   bundled  the source scripts/fetch-whisper unpacks (QUORVANE_WHISPER_SOURCE_DIR; a
#            packager may point it at another whisper.cpp source), built once as static
#            libraries with the CPU back end for any x86-64 and shared by every build tree
#            (QUORVANE_WHISPER_BUILD_DIR): the sanitizer and fuzz trees link it, they never
#            build it again;
#   system   an installed whisper.cpp (its CMake package, `find_package(whisper)`);
#   OFF      none: whisper models run through an outside whisper-cli, as Parakeet and
#            Voxtral do.
# Defines quorvane_whisper_library (an interface target, empty with OFF),
# QUORVANE_WHISPER_ENABLED, QUORVANE_WHISPER_LICENSE (the text installed with the documentation)
# and, for bundled builds, the imported program quorvane_whisper_cli (whisper-cli of the
# same source, for the tests and benchmarks).
set(QUORVANE_WHISPER bundled CACHE STRING "whisper.cpp in the program: bundled, system or OFF")
set_property(CACHE QUORVANE_WHISPER PROPERTY STRINGS bundled system OFF)
set(QUORVANE_WHISPER_SOURCE_DIR ${PROJECT_SOURCE_DIR}/third_party/whisper.cpp-1.9.1
    CACHE PATH "whisper.cpp source folder of the bundled build")
set(QUORVANE_WHISPER_BUILD_DIR ${QUORVANE_WHISPER_SOURCE_DIR}-build
    CACHE PATH "where the bundled whisper.cpp is built, shared by the build trees")

add_library(quorvane_whisper_library INTERFACE)
set(QUORVANE_WHISPER_ENABLED OFF)
set(QUORVANE_WHISPER_LICENSE "")

if(QUORVANE_WHISPER STREQUAL "bundled")
  set(src ${QUORVANE_WHISPER_SOURCE_DIR})
  set(bin ${QUORVANE_WHISPER_BUILD_DIR})
  if(NOT EXISTS ${src}/include/whisper.h OR NOT EXISTS ${src}/ggml/include/ggml.h)
    message(FATAL_ERROR
      "No whisper.cpp source in ${src}: run `bash scripts/setup` (it fetches the pinned "
      "source), or configure with -DQUORVANE_WHISPER_SOURCE_DIR=<whisper.cpp source>, "
      "-DQUORVANE_WHISPER=system or -DQUORVANE_WHISPER=OFF.")
  endif()
  include(ExternalProject)
  cmake_host_system_information(RESULT quorvane_cores QUERY NUMBER_OF_LOGICAL_CORES)
  set(libs ${bin}/src/libwhisper.a ${bin}/ggml/src/libggml.a ${bin}/ggml/src/libggml-cpu.a
           ${bin}/ggml/src/libggml-base.a)
  set(launcher)
  if(CMAKE_CXX_COMPILER_LAUNCHER)
    set(launcher -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER}
                 -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER})
  endif()
  # The same compiler and flags from every tree (no sanitizer or fuzzer flags), so the one
  # build serves them all. CPU back end only; no instruction set beyond x86-64's baseline,
  # so the program runs on any x86-64; ggml's own thread pool instead of OpenMP.
  ExternalProject_Add(whisper_cpp
    SOURCE_DIR ${src}
    BINARY_DIR ${bin}
    CMAKE_ARGS -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=cc
               -DCMAKE_CXX_COMPILER=c++ ${launcher}
               -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON
               -DWHISPER_BUILD_TESTS=OFF -DWHISPER_BUILD_EXAMPLES=ON
               -DWHISPER_BUILD_SERVER=OFF -DWHISPER_SDL2=OFF -DWHISPER_CURL=OFF
               -DWHISPER_ALL_WARNINGS=OFF -DGGML_ALL_WARNINGS=OFF
               -DGGML_NATIVE=OFF -DGGML_SSE42=OFF -DGGML_AVX=OFF -DGGML_AVX2=OFF
               -DGGML_FMA=OFF -DGGML_F16C=OFF -DGGML_BMI2=OFF -DGGML_AVX512=OFF
               -DGGML_OPENMP=OFF -DGGML_BLAS=OFF -DGGML_CCACHE=OFF -DGGML_LLAMAFILE=OFF
               # The source sits inside our clone: our commits must not count as its
               # version, or every one of them would rebuild it.
               -DGIT_EXE=/bin/false -DGIT_EXECUTABLE=/bin/false
    # Trees building at once take turns.
    BUILD_COMMAND flock ${bin}.lock ${CMAKE_COMMAND} --build ${bin} --target whisper-cli
                  -j ${quorvane_cores}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${libs} ${bin}/bin/whisper-cli
    EXCLUDE_FROM_ALL ON
    LOG_CONFIGURE ON LOG_BUILD ON LOG_OUTPUT_ON_FAILURE ON)
  target_include_directories(quorvane_whisper_library SYSTEM INTERFACE
    ${src}/include ${src}/ggml/include)
  target_link_libraries(quorvane_whisper_library INTERFACE ${libs} Threads::Threads
                        ${CMAKE_DL_LIBS} m)
  add_dependencies(quorvane_whisper_library whisper_cpp)
  add_executable(quorvane_whisper_cli IMPORTED GLOBAL)
  set_target_properties(quorvane_whisper_cli PROPERTIES IMPORTED_LOCATION ${bin}/bin/whisper-cli)
  add_dependencies(quorvane_whisper_cli whisper_cpp)
  set(QUORVANE_WHISPER_ENABLED ON)
  set(QUORVANE_WHISPER_LICENSE ${src}/LICENSE)
elseif(QUORVANE_WHISPER STREQUAL "system")
  find_package(whisper REQUIRED CONFIG)
  target_link_libraries(quorvane_whisper_library INTERFACE whisper)
  set(QUORVANE_WHISPER_ENABLED ON)
elseif(QUORVANE_WHISPER)
  message(FATAL_ERROR "QUORVANE_WHISPER is bundled, system or OFF, not ${QUORVANE_WHISPER}")
endif()
