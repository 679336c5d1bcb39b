# KORVEN_VECTOR: how the scan classifies the log's bytes (src/analysis/bit_maps*).
#   native    the vector formulation with the target's own gather step, bit_maps_native.cc
#             compiled for the target's vector unit where it is beyond the baseline (AVX2 on
#             x86-64, the vector facility on s390x, NEON on 32-bit ARM) and used where the
#             processor has it;
#   portable  the formulation with the gather of generic vectors only, as a target without its
#             own step but with that unit builds it: at the unit's width where the processor has
#             it (32 bytes with AVX2), else at the baseline's;
#   portable-baseline  the same always at the baseline's width (16 bytes: SSE2 on x86-64);
#   off       the scalar classification, the reference of the differential tests.
# Every build holds all forms for the tests; the option picks the one a scan uses.
set(KORVEN_VECTOR native CACHE STRING
    "The scan's byte classification: native, portable, portable-baseline or off")
set_property(CACHE KORVEN_VECTOR PROPERTY STRINGS native portable portable-baseline off)
if(NOT KORVEN_VECTOR MATCHES "^(native|portable|portable-baseline|off)$")
  message(FATAL_ERROR
          "KORVEN_VECTOR is native, portable, portable-baseline or off, not '${KORVEN_VECTOR}'")
endif()
string(TOUPPER "${KORVEN_VECTOR}" korven_vector_upper)
string(REPLACE "-" "_" korven_vector_upper "${korven_vector_upper}")
target_compile_definitions(korven_analysis PRIVATE KORVEN_VECTOR_${korven_vector_upper})

string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" korven_processor)
set(korven_native_unit "")
if(korven_processor MATCHES "^(x86_64|amd64)$")
  set(korven_native_unit -mavx2)
elseif(korven_processor MATCHES "^s390x$")
  set(korven_native_unit -march=z13)
elseif(korven_processor MATCHES "^arm" AND NOT korven_processor MATCHES "^arm64")
  set(korven_native_unit -mfpu=neon)
endif()
if(korven_native_unit)
  set_source_files_properties(${CMAKE_SOURCE_DIR}/src/analysis/bit_maps_native.cc PROPERTIES
                              COMPILE_OPTIONS "${korven_native_unit}"
                              COMPILE_DEFINITIONS KORVEN_NATIVE_UNIT)
endif()
