// Device table mirroring and the defaults of a new system.
#include "model/configuration.h"

namespace zr80 {

void Configuration::readPattern() {
    for (int d = 0; d < kMaxDevices; ++d) {
        const int a = kAddrPatternStart + 4 * d;
        pattern[d][1] = cfgImage[a] & 0xFF;
        pattern[d][2] = (cfgImage[a] >> 8) & 0xFF;
        pattern[d][3] = cfgImage[a + 1] & 0xFF;
        pattern[d][4] = cfgImage[a + 2] & 0xFF;
        pattern[d][5] = (cfgImage[a + 2] >> 8) & 0xFF;
        pattern[d][6] = cfgImage[a + 3] & 0xFF;
    }
}

void Configuration::writePattern() {
    for (int d = 0; d < kMaxDevices; ++d) {
        const int a = kAddrPatternStart + 4 * d;
        const auto& p = pattern[d];
        cfgImage[a] = (p[1] & 0xFF) | ((p[2] & 0xFF) << 8);
        cfgImage[a + 1] = p[3] & 0xFF;
        cfgImage[a + 2] = (p[4] & 0xFF) | ((p[5] & 0xFF) << 8);
        cfgImage[a + 3] = p[6] & 0xFF;
    }
    // Every device block carries a copy of the device table.
    for (int d = 0; d < kMaxDevices; ++d) {
        const int b = deviceBase(d);
        for (int a = kAddrPatternStart; a <= kAddrPatternEnd; ++a)
            cfgImage[b + a] = cfgImage[a];
    }
}

void Configuration::setModuleDefaults(int d, int m) {
    if (d < 0 || d >= kMaxDevices || m < 0 || m >= kSlotsPerDevice) return;
    auto& img = cfgImage;
    const int M = slotAddress(d, m);
    img[M + 2] = 339;
    img[M + 4] = 226;
    img[M + 6] = 10000;
    img[M + 8] = 1000;
    img[M + 9] = 5;
    img[M + 11] = 0;
    img[M + 12] = 0;
    img[M + 14] = 0;
    for (int w = 0; w < 4; ++w) {
        img[M + 16 + 6 * w] = 0;
        img[M + 17 + 6 * w] = 0;
    }
    // The Master's outputs follow Slave1, a Slave's follow the Master.
    const std::int32_t partnerSource = d == 0 ? 6 : 5;
    for (int w = 0; w < 4; ++w) {
        img[M + 41 + 10 * w] = partnerSource;
        img[M + 43 + 10 * w] = w;
        img[M + 45 + 10 * w] = 4;
        img[M + 47 + 10 * w] = 4;
    }
    if (m == 0) {
        // The base module's fourth output reports the general error status.
        img[M + 41 + 30] = 1;
        img[M + 43 + 30] = 0;
        img[M + 45 + 30] = 5;
        img[M + 47 + 30] = 6;
    }
    for (int c = 0; c < 4; ++c) {
        const int K = M + 80 + 10 * c;
        for (int t = 0; t < 4; ++t) {
            img[K + 2 * t] = partnerSource * 256 + t;
            if (t < 3) img[K + 2 * t + 1] = 1;  // unused term, operator OR; K+7 keeps its content
        }
    }
}

void Configuration::setRSDefaults(int d) {
    if (d < 0 || d >= kMaxDevices) return;
    const int M = slotAddress(d, 1);
    cfgImage[M + 25] = 1;  // 9600 baud
    cfgImage[M + 27] = 103;
    cfgImage[M + 29] = 0;
    cfgImage[M + 31] = 0;
}

void Configuration::resetPattern() {
    for (int d = 0; d < kMaxDevices; ++d) {
        pattern[d].fill(0);
        pattern[d][0] = d * 6;
    }
    pattern[0][1] = 1;
    pattern[0][2] = kModule4in4out;
    pattern[1][1] = 1;
    pattern[1][2] = kModule4in4out;
    writePattern();
}

void Configuration::newSystemDefaults() {
    windowCaption = kWindowCaption;
    hthFileName = kDefaultFileName;
    anzahlGeraete = 0;
    resetPattern();
    configCompatible = true;
    for (int d = 0; d < kMaxDevices; ++d)
        setModuleDefaults(d, 0);
    statusChanged();
}

}  // namespace zr80
