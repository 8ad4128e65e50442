// The start settings (start.ini) as the start-up reads them: the
// configuration file's lines plus the main window's place and size.
#include "hth_load.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return zr80::fuzz::loadHthInput(data, size, true);
}
