// The answers of a device on the USB port, as a session's connection and
// transfers take them: the link's checks (counter, check value), the header
// of every answer (kind, run mode, versions) and what each exchange makes of
// the answers' data. Connection and transfers are made for every input, over
// the configuration of the freshly started session of the process.
//
// Input: byte 0 picks the exchange, byte 1 holds flags, bytes 2 and 3 are
// its parameters, the rest are the device's answers, 64 bytes each, handed
// out one per request in order; when they run out the device stays silent.
// Flag bit 0 seals every answer as a sound device would (the request's
// counter and a valid check value), so that the fuzzer gets past the link's
// checks and into what the answers carry.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "device/message.h"
#include "fuzz_support.h"
#include "model/layout.h"
#include "session/session.h"
#include "support/fake_bus.h"

namespace {

using namespace zr80;
using namespace zr80::protocol;
using testing_support::FakeBus;

constexpr std::size_t kHeaderBytes = 4;
constexpr const char* kDevicePath = "/dev/hidraw0";

enum Exchange : std::uint8_t {
    kSearchOnly,
    kSwitchApp,
    kReadInput,
    kSetOutput,
    kReadConfiguration,
    kWriteConfiguration,
    kReadCalibration,
    kWriteCalibration,
    kFirmwareUpdate,
    kExchangeCount,
};

// A firmware of one block that fits the device that answered, as a loaded
// file gives it: 8 bits at odd addresses.
device::FirmwareToWrite smallFirmware(int deviceKind) {
    device::FirmwareToWrite f;
    f.words.assign(kFlashSize, 0);
    for (std::size_t a = 0; a < f.words.size(); ++a)
        f.words[a] = static_cast<std::uint16_t>(a % 2 != 0 ? (a * 7u) & 0xFFu : a * 7u);
    f.imageBottom = 0x400;
    f.imageTop = 0x7FF;
    f.hhxDeviceCode = deviceKind;
    return f;
}

void run(device::Connection& connection, device::Transfers& transfers, FakeBus& bus,
         Exchange exchange, std::uint8_t p1, std::uint8_t p2) {
    // The search at start-up opens the device and asks for its system data.
    if (!connection.USBenumerate()) return;
    switch (exchange) {
        case kSearchOnly:
        case kExchangeCount:
            break;
        case kSwitchApp:
            connection.link().switchApp();
            break;
        case kReadInput:
            connection.link().readINPUT();
            break;
        case kSetOutput:
            connection.link().setOUTPUT(p1, p2 % 4, static_cast<std::uint16_t>(p1 << 8 | p2));
            break;
        case kReadConfiguration:
            transfers.readConfiguration();
            break;
        case kWriteConfiguration:
            transfers.writeConfiguration();
            break;
        case kReadCalibration:
            transfers.readFlash(kCalibrationPage, device::kCalValueCount);
            break;
        case kWriteCalibration:
            for (std::size_t k = 0; k < transfers.calValues().size(); ++k)
                transfers.setCalValue(k, static_cast<int>(k * p1 + p2));
            transfers.writeCalibrationPage(kCalibrationPage);
            break;
        case kFirmwareUpdate:
            transfers.startFirmwareUpdate(smallFirmware(connection.deviceKind()));
            if (transfers.waitingForBootloader()) {
                // The device resets into its boot loader and comes back.
                bus.events.push_back({HidEvent::Kind::removal, kDevicePath});
                bus.events.push_back({HidEvent::Kind::arrival, kDevicePath});
                connection.processHidEvents();
            }
            transfers.bootloaderWaitExpired();
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeaderBytes) return 0;
    const auto exchange = static_cast<Exchange>(data[0] % kExchangeCount);
    const bool seal = (data[1] & 1) != 0;

    std::vector<device::Message> answers;
    for (std::size_t at = kHeaderBytes; at < size; at += device::Message{}.size()) {
        device::Message m{};
        std::copy_n(data + at, std::min(m.size(), size - at), m.begin());
        answers.push_back(m);
    }

    FakeBus bus;
    bus.add(kDevicePath, testing_support::zr80Interface());
    std::size_t next = 0;
    bus.responder = [&](const device::Message& request) {
        std::vector<device::Report> out;
        if (next == answers.size()) return out;
        device::Message answer = answers[next++];
        if (seal) {
            answer[kPosCounter] = request[kPosCounter];
            device::putCheckValue(answer);
        }
        out.push_back(device::toReport(answer));
        return out;
    };

    fuzz::FreshSession& fresh = fuzz::processSession();
    Session& session = fresh.restart();
    fuzz::QuietPorts& ports = fresh.ports();
    device::Connection connection(bus, ports);
    // The version an application names goes into the tree, as in the session.
    connection.setApplicationVersionHook([&session](int version) {
        if (!session.cfg.inTree(kNodeFirmwareVersion)) return;
        session.cfg.nodeValues[kNodeFirmwareVersion].value = version;
        session.cfg.setData(kNodeFirmwareVersion);
    });
    device::Transfers transfers(connection, session.cfg, ports, ports, ports);
    run(connection, transfers, bus, exchange, data[2], data[3]);
    return 0;
}
