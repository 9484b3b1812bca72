# The engine as one static library per layer folder, each linking only the
# layer below it (CONTRIBUTING.md lists the ranks): code that calls up into a
# higher layer does not link. `kvcore` gathers them for the programs. The
# main build and the fuzz build both make their engine here.
#
#   kv_add_engine_layers(ROOT [WITHOUT_SHELLEXT])
#
# defines the targets and sets KV_ENGINE_LAYERS to their names, lowest first,
# for callers that add options of their own (the fuzz build's sanitizers).

function(kv_engine_layer name root folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${root}/${folder}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${root})
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

macro(kv_add_engine_layers root)
  cmake_parse_arguments(KV_LAYERS "WITHOUT_SHELLEXT" "" "" ${ARGN})
  find_package(Threads REQUIRED)
  find_package(ZLIB REQUIRED)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)

  kv_engine_layer(kv_platform ${root} platform Threads::Threads)
  kv_engine_layer(kv_shared ${root} shared)
  kv_engine_layer(kv_cipher ${root} engine/cipher kv_platform kv_shared)
  kv_engine_layer(kv_modes ${root} engine/modes kv_cipher)
  kv_engine_layer(kv_job ${root} engine/job kv_modes)
  kv_engine_layer(kv_settings ${root} engine/settings kv_job)
  kv_engine_layer(kv_keys ${root} engine/keys kv_settings PkgConfig::UUID)
  kv_engine_layer(kv_ops ${root} engine/ops kv_keys ZLIB::ZLIB)
  kv_engine_layer(kv_dialogs ${root} engine/dialogs kv_ops)
  kv_engine_layer(kv_proc ${root} engine/proc kv_dialogs)
  set(KV_ENGINE_LAYERS kv_platform kv_shared kv_cipher kv_modes kv_job kv_settings kv_keys kv_ops kv_dialogs kv_proc)
  set(kv_top kv_proc)
  if(NOT KV_LAYERS_WITHOUT_SHELLEXT)
    kv_engine_layer(kv_shellext ${root} engine/shellext kv_proc)
    list(APPEND KV_ENGINE_LAYERS kv_shellext)
    set(kv_top kv_shellext)
  endif()

  # The AVX2 cipher kernels are chosen at run time; only their own files may
  # contain AVX2 instructions.
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
    set_source_files_properties(${root}/engine/cipher/idea_avx2.cpp ${root}/engine/cipher/gost_avx2.cpp
      ${root}/engine/cipher/rc5_avx2.cpp
      TARGET_DIRECTORY kv_cipher PROPERTIES COMPILE_OPTIONS -mavx2)
  endif()

  # The ciphers' batch kernels are round code (KV_ROUND_CODE in
  # engine/cipher/block_bytes.h): ThreadSanitizer leaves them unchecked.
  if(KV_SANITIZE MATCHES "thread")
    file(GLOB kernels ${root}/engine/cipher/*_many.cpp ${root}/engine/cipher/*_avx2.cpp)
    set_property(SOURCE ${kernels} TARGET_DIRECTORY kv_cipher APPEND PROPERTY COMPILE_OPTIONS -fno-sanitize=thread)
  endif()

  add_library(kvcore INTERFACE)
  target_link_libraries(kvcore INTERFACE ${kv_top})
endmacro()
