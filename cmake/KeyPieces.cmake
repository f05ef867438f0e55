# Turns a key that the library carries (a build setting) into pieces from which the
# library joins it at run time, so that the key never stands in a row in the library:
# the TEA codec key (codec/codec_key.cpp) and the SM4 key text of doencryptSelf
# (credentials/credential_store.cpp).
#
#   vemo_generate_key_pieces(
#     NAMESPACE vemo::codec::pieces        # of the generated constants
#     KEY_HEX 5A17...                      # the key's bytes as hex digits
#     KEY_PIECES 1 1 ... 2                 # the pieces' lengths in key order; they add up to the key
#     FILLERS 2 1 4 ...                    # optional: lengths of filler pieces, in the order used
#     OUTPUT <header>)
#
# The generated header holds one constant pool and where each piece lies in it
# (vemo::KeyPiece, base/key_pieces.h): kKeySize, kKeyPieces in key order and, with
# FILLERS, kFillers, pieces of other bytes that a join may interleave with the key's. The
# pieces sit in the pool in a shuffled order, every one behind a spacer byte, so no two
# key pieces touch. Being a single array, the pool keeps this layout whatever order the
# compiler and the linker give to separate objects. Spacers, fillers and the order all
# come from hashes of the key and the namespace, so they change with the key.

function(vemo_generate_key_pieces)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAMESPACE;KEY_HEX;OUTPUT" "KEY_PIECES;FILLERS")
  string(TOLOWER "${arg_KEY_HEX}" key)
  set(salt "${arg_NAMESPACE}")
  string(LENGTH "${key}" key_digits)
  math(EXPR key_size "${key_digits} / 2")

  # A stream of bytes (as two-digit hex) derived from the key: enough for the fillers and
  # one spacer per piece, with room to spare.
  list(LENGTH arg_KEY_PIECES key_piece_count)
  set(stream_bytes ${key_piece_count})
  foreach(length IN LISTS arg_FILLERS)
    math(EXPR stream_bytes "${stream_bytes} + ${length} + 1")
  endforeach()
  math(EXPR stream_digits_needed "${stream_bytes} * 2 + 2")
  set(stream "")
  set(n 0)
  string(LENGTH "${stream}" stream_digits)
  while(stream_digits LESS stream_digits_needed)
    string(SHA256 h "libvemoCpp ${salt} pieces ${n} ${key}")
    string(APPEND stream "${h}")
    math(EXPR n "${n} + 1")
    string(LENGTH "${stream}" stream_digits)
  endwhile()
  set(stream_pos 0)
  macro(_next_stream_byte out)
    string(SUBSTRING "${stream}" ${stream_pos} 2 ${out})
    math(EXPR stream_pos "${stream_pos} + 2")
  endmacro()

  # Every piece as "<id>=<hex bytes>": k0, k1, ... for the key, f0, f1, ... for the fillers.
  set(pieces "")
  set(at 0)
  set(k 0)
  foreach(length IN LISTS arg_KEY_PIECES)
    math(EXPR digits "${length} * 2")
    string(SUBSTRING "${key}" ${at} ${digits} bytes)
    list(APPEND pieces "k${k}=${bytes}")
    math(EXPR at "${at} + ${digits}")
    math(EXPR k "${k} + 1")
  endforeach()
  if(NOT at EQUAL key_digits)
    message(FATAL_ERROR "KEY_PIECES of ${arg_NAMESPACE} do not add up to its ${key_size}-byte key")
  endif()
  set(f 0)
  foreach(length IN LISTS arg_FILLERS)
    set(bytes "")
    foreach(unused RANGE 1 ${length})
      _next_stream_byte(byte)
      string(APPEND bytes "${byte}")
    endforeach()
    list(APPEND pieces "f${f}=${bytes}")
    math(EXPR f "${f} + 1")
  endforeach()

  # Shuffle: sort by a hash of key and piece id.
  set(keyed "")
  foreach(piece IN LISTS pieces)
    string(REGEX REPLACE "=.*" "" id "${piece}")
    string(SHA256 h "libvemoCpp ${salt} order ${id} ${key}")
    string(SUBSTRING "${h}" 0 16 h)
    list(APPEND keyed "${h}|${piece}")
  endforeach()
  list(SORT keyed)

  # Lay out the pool: a spacer byte, then the piece, for every piece.
  set(pool "")
  set(offset 0)
  foreach(entry IN LISTS keyed)
    string(REGEX REPLACE "^[^|]*\\|" "" piece "${entry}")
    string(REGEX REPLACE "=.*" "" id "${piece}")
    string(REGEX REPLACE ".*=" "" bytes "${piece}")
    _next_stream_byte(spacer)
    list(APPEND pool "0x${spacer}")
    math(EXPR offset "${offset} + 1")
    set(offset_${id} ${offset})
    string(LENGTH "${bytes}" digits)
    math(EXPR length "${digits} / 2")
    set(length_${id} ${length})
    math(EXPR last_digit "${digits} - 2")
    foreach(at RANGE 0 ${last_digit} 2)
      string(SUBSTRING "${bytes}" ${at} 2 byte)
      list(APPEND pool "0x${byte}")
    endforeach()
    math(EXPR offset "${offset} + ${length}")
  endforeach()
  _next_stream_byte(spacer)
  list(APPEND pool "0x${spacer}")
  if(offset GREATER 255)
    message(FATAL_ERROR "the pool of ${arg_NAMESPACE} is too large for one-byte offsets")
  endif()

  list(JOIN pool ", " pool_text)
  set(key_text "")
  math(EXPR last_key "${k} - 1")
  foreach(i RANGE 0 ${last_key})
    string(APPEND key_text "    {${offset_k${i}}, ${length_k${i}}},\n")
  endforeach()
  set(filler_text "")
  if(f GREATER 0)
    math(EXPR last_filler "${f} - 1")
    set(filler_lines "")
    foreach(i RANGE 0 ${last_filler})
      string(APPEND filler_lines "    {${offset_f${i}}, ${length_f${i}}},\n")
    endforeach()
    set(filler_text "
// Filler pieces, in the order the join uses them.
static const vemo::KeyPiece kFillers[${f}] = {
${filler_lines}};
")
  endif()

  file(CONFIGURE OUTPUT "${arg_OUTPUT}" CONTENT
"// Generated by the build from a key setting (cmake/KeyPieces.cmake); do not edit, do not
// include anywhere but the key's join.
#pragma once

#include <cstddef>

#include \"base/key_pieces.h\"

namespace @arg_NAMESPACE@ {

inline constexpr size_t kKeySize = @key_size@;

// Key pieces and fillers, shuffled, each behind a spacer byte.
static const unsigned char kPool[] = {@pool_text@};

// Where the key's pieces lie in the pool, in key order.
static const vemo::KeyPiece kKeyPieces[@k@] = {
@key_text@};
@filler_text@
}  // namespace @arg_NAMESPACE@
" @ONLY)
endfunction()
