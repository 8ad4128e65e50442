// An Intel HEX file as the HEX converter reads it, the firmware file it
// makes of it, and that file's image written back as Intel HEX.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/atomic_file.h"
#include "device/protocol.h"
#include "firmware/hex_converter.h"
#include "firmware/hex_writer.h"
#include "firmware/hhx_file.h"
#include "firmware/intel_hex.h"
#include "fuzz_support.h"

namespace {

using namespace zr80::firmware;
using zr80::fuzz::require;

std::uint16_t stored(std::uint16_t word, std::int32_t a) {
    return a % 2 != 0 ? static_cast<std::uint16_t>(word & 0xFF) : word;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const HexParse parse = parseIntelHex(text);
    // The text is read a line at a time; the lines cut beforehand must give
    // the same parse.
    const HexParse fromLines = parseHexLines(zr80::splitLines(text));
    require(fromLines.ok == parse.ok && fromLines.error == parse.error &&
                fromLines.log == parse.log && fromLines.dropped == parse.dropped &&
                fromLines.words == parse.words,
            "a text and its lines parse alike");
    if (!parse.ok) {
        require(parse.words.empty(), "a failed parse gives no words");
        require(!parse.error.empty(), "a failed parse says why");
        return 0;
    }
    require(parse.words.size() == zr80::protocol::kFlashSize, "one word per image address");
    require(parse.lastDataWord >= -1 && parse.lastDataWord <= kImageLastWord,
            "the last data word lies in the image");
    require(parse.lastDataWord < 0
                ? parse.endAddress == -1
                : parse.endAddress == (parse.lastDataWord / kBlockWords + 1) * kBlockWords - 1,
            "the end address closes the last data word's block");

    // The firmware file of it loads and gives the device the same words.
    const HexConversion conversion =
        convertHexToHhx(text, defaultHhxSettings({5, 3, 2024}), static_cast<std::uint64_t>(size));
    require(conversion.ok() && !conversion.lines.empty(), "a parsed file converts");
    const HhxLoad load = loadHhx(hhxText(conversion.lines));
    require(load.ok(), "a converted file loads");
    // Written back as HEX, the loaded image reads the same.
    const HexParse back = parseIntelHex(intelHexOfImage(load.image));
    require(back.ok, "the image written back as HEX parses");
    // A file that leaves nothing for the firmware file is refused above.
    require(parse.endAddress >= kFirmwareFirstWord && load.image.hasData(),
            "a parsed file has words for the firmware file");
    require(load.image.imageBottom == kFirmwareFirstWord &&
                load.image.imageTop == std::min(parse.endAddress, kImageLastWord),
            "a converted file covers the blocks up to the last data word");
    for (std::int32_t a = kFirmwareFirstWord; a <= load.image.imageTop; ++a) {
        const auto at = static_cast<std::size_t>(a);
        require(load.image.words[at] == stored(parse.words[at], a),
                "a converted file keeps every word");
    }
    require(back.lastDataWord == load.image.imageTop, "the HEX written back ends at imageTop");
    for (std::int32_t a = load.image.imageBottom; a <= load.image.imageTop; ++a) {
        const auto at = static_cast<std::size_t>(a);
        require(back.words[at] == load.image.words[at], "the HEX written back keeps every word");
    }
    return 0;
}
