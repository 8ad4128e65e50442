// A configuration file (.hth) as "load file" takes it.
#include "hth_load.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return zr80::fuzz::loadHthInput(data, size, false);
}
