# The GFNI paths' object files hold the instructions their paths are for: gfni-avx2's
# GF2P8AFFINEQB and GF2P8AFFINEINVQB on 256-bit registers and nothing of AVX-512;
# gfni-avx512's on 512-bit registers, with VPTERNLOGD and VPROLD.
#   cmake -DOBJECTS=<vemo_core's objects, ;-separated> -DOBJDUMP=<objdump> -P check_sm4_instructions.cmake
function(disassembly source out)
  foreach(object IN LISTS OBJECTS)
    if(object MATCHES "/${source}\\.(o|obj)$")
      execute_process(COMMAND "${OBJDUMP}" -d --no-show-raw-insn "${object}" OUTPUT_VARIABLE text RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR "${OBJDUMP} failed on ${object}")
      endif()
      set(${out} "${text}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "no object file of ${source} among ${OBJECTS}")
endfunction()

function(expect text pattern what)
  if(NOT text MATCHES "${pattern}")
    message(FATAL_ERROR "${what}: no instruction matches ${pattern}")
  endif()
endfunction()

disassembly(sm4_gfni_avx2.cpp avx2)
expect("${avx2}" "vgf2p8affineqb[ \t]+\\$0x[0-9a-f]+,[ ]*%ymm" "gfni-avx2")
expect("${avx2}" "vgf2p8affineinvqb[ \t]+\\$0x[0-9a-f]+,[ ]*%ymm" "gfni-avx2")
if(avx2 MATCHES "%zmm|%k[0-7]|vpternlog|vprold")
  message(FATAL_ERROR "gfni-avx2 uses AVX-512: ${CMAKE_MATCH_0}")
endif()

disassembly(sm4_gfni_avx512.cpp avx512)
expect("${avx512}" "vgf2p8affineqb[ \t]+\\$0x[0-9a-f]+,[ ]*%zmm" "gfni-avx512")
expect("${avx512}" "vgf2p8affineinvqb[ \t]+\\$0x[0-9a-f]+,[ ]*%zmm" "gfni-avx512")
expect("${avx512}" "vpternlogd[ \t]+\\$0x96,[^\n]*%zmm" "gfni-avx512")
expect("${avx512}" "vprold[ \t]+\\$0x[0-9a-f]+,[^\n]*%zmm" "gfni-avx512")
expect("${avx512}" "valignq[ \t]+\\$0x6,[ ]*%zmm" "gfni-avx512's CBC decryption")
message(STATUS "the GFNI paths' code uses their instructions")
