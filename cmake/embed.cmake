# Writes a C++ source that holds INPUT as a 4-byte-aligned byte array named SYMBOL, with its size in
# SYMBOL##Size. TEXT=ON appends a NUL so the array can be used as a C string.
file(READ "${INPUT}" content HEX)
if(TEXT)
  string(APPEND content "00")
endif()
string(LENGTH "${content}" hexLength)
math(EXPR byteCount "${hexLength} / 2")
if(TEXT)
  # Character literals keep bytes above 0x7f from narrowing errors.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${content}")
  set(type "char")
else()
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${content}")
  set(type "unsigned char")
endif()
string(REGEX REPLACE "(([^,]*,){16})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}" "// Generated from ${INPUT}; do not edit.\n#include <cstddef>\nextern \"C\" {\nalignas(4) extern const ${type} ${SYMBOL}[] = {\n${bytes}\n};\nextern const size_t ${SYMBOL}Size = ${byteCount};\n}\n")
