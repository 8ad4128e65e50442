# The firmware file and the HEX converter, part of zr80core.
set(ZR80_FIRMWARE_SOURCES
  firmware/hhx_file.cpp
  firmware/intel_hex.cpp
  firmware/hex_converter.cpp
  firmware/hex_writer.cpp
)
