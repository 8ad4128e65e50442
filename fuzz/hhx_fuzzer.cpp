// A firmware file (.hhx) as the firmware tab loads it, over an image that an
// earlier load left behind.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/atomic_file.h"
#include "firmware/hhx_file.h"
#include "fuzz_support.h"
#include "model/str_to_int.h"

namespace {

using namespace zr80::firmware;
using zr80::fuzz::require;

// The image of an earlier load: every word differs from its neighbours, so
// that a word the load should not have touched shows.
const FirmwareImage& earlierImage() {
    static const FirmwareImage image = [] {
        FirmwareImage i;
        for (std::size_t a = 0; a < i.words.size(); ++a)
            i.words[a] = static_cast<std::uint16_t>(a * 40503u + 17u);
        i.imageBottom = kFirmwareFirstWord;
        i.imageTop = kImageLastWord;
        i.hhxDeviceCode = 1;
        i.checksum = 0x123456;
        i.header.typ = " earlier";
        return i;
    }();
    return image;
}

// The device keeps 8 bits at odd addresses.
std::uint16_t stored(const FirmwareImage& image, std::int32_t a) {
    const std::uint16_t w = image.words[static_cast<std::size_t>(a)];
    return a % 2 != 0 ? static_cast<std::uint16_t>(w & 0xFF) : w;
}

// Writes the loaded words as the converter does, from the first firmware word
// to the end of the last block that holds data, and loads that file again:
// the same words and device code must come back.
void requireRewrittenFileLoadsAlike(const FirmwareImage& image, std::size_t seed) {
    const std::int32_t end = (image.imageTop / kBlockWords + 1) * kBlockWords - 1;
    const std::string_view dev = image.header.dev;
    const std::size_t dot = dev.find('.');
    HhxFileSettings settings;
    settings.typ = image.header.typ;
    settings.codeH = std::string(dev.substr(0, dot));
    settings.codeL = std::string(dev.substr(dot + 1));
    settings.date = "05.03.2024";
    const HhxLoad again = loadHhx(hhxText(buildHhxLines(image.words, end, settings, seed)));
    require(again.ok(), "a rewritten firmware file loads");
    require(again.image.hhxDeviceCode == image.hhxDeviceCode,
            "a rewritten firmware file keeps its device code");
    require(again.image.imageBottom == kFirmwareFirstWord &&
                again.image.imageTop == std::min(end, kImageLastWord),
            "a rewritten firmware file covers its blocks");
    for (std::int32_t a = kFirmwareFirstWord; a <= again.image.imageTop; ++a)
        require(stored(again.image, a) == stored(image, a),
                "a rewritten firmware file keeps every word");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const FirmwareImage& base = earlierImage();
    const HhxLoad load = loadHhx(text, base);
    // The text is read a line at a time; the lines cut beforehand must give
    // the same load.
    const HhxLoad fromLines = parseHhxLines(zr80::splitLines(text), base);
    require(fromLines.fault == load.fault && fromLines.line == load.line &&
                fromLines.detail == load.detail && fromLines.image.words == load.image.words &&
                fromLines.image.header.typ == load.image.header.typ &&
                fromLines.image.checksum == load.image.checksum,
            "a text and its lines load alike");
    if (!load.ok()) {
        require(load.image.words == base.words && load.image.imageBottom == base.imageBottom &&
                    load.image.imageTop == base.imageTop && load.image.checksum == base.checksum,
                "a failed load leaves the image as it was");
        return 0;
    }
    const FirmwareImage& image = load.image;
    require(image.words.size() == base.words.size(), "a load keeps the image's size");
    if (!image.hasData()) return 0;
    require(image.imageBottom >= 0 && image.imageTop <= kImageLastWord,
            "the loaded range lies in the image");
    // Words below the firmware (the boot loader's) are never written by the
    // converter, so only files with firmware words can be written again.
    if (image.imageTop >= kFirmwareFirstWord) requireRewrittenFileLoadsAlike(image, size);
    return 0;
}
