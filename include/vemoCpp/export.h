/* Marks a declaration as part of libvemoCpp.so's dynamic surface. The library is built
 * with hidden visibility, and the version script (src/libvemoCpp.map.txt) exports exactly
 * the names it lists; a name must be both marked here and listed there to be exported.
 * For callers the mark is harmless. Usable from C and C++. */
#ifndef VEMOCPP_EXPORT_H
#define VEMOCPP_EXPORT_H

#define VEMO_EXPORT __attribute__((visibility("default")))

#endif /* VEMOCPP_EXPORT_H */
